#pragma once

// Curves for cutting a mesh in tests and benchmarks: the section of a mesh by a plane as sequences of surface
// coordinates, built from the vertices' signed distances alone, and independent checks of a mesh after it was cut.

#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>

#include <deque>
#include <string>

namespace kpTest {

using Coords = std::deque<kpGeom::MeshCoord>;
using CoordCurves = std::deque<Coords>;

/// A plane as a unit normal and an offset: the points p with dot(normal, p) = offset.
struct SectionPlane {
    kpLinear::Vector normal {0.0, 0.0, 1.0};
    double offset = 0.0;

    double distance(const kpLinear::Point& p) const;
};

/// The section of the mesh's triangles by the plane, chained into curves: one coordinate per crossed edge (at the
/// crossing) and per vertex on the plane (|distance| <= `onPlane`), consecutive coordinates on a common triangle. A
/// closed section repeats its first point at the end.
CoordCurves planeSection(const kpGeom::CompactMesh& mesh, const SectionPlane& plane, double onPlane = 0.0);

/// The straight curve from a to b across a flat mesh in the plane z = 0, as a coordinate wherever it enters a
/// triangle, leaves it, or passes a vertex: many coordinates, so that the cut sees every case of a curve on a flat
/// grid (through vertices, along edges) as it comes.
Coords straightCurve(const kpGeom::CompactMesh& mesh, const kpLinear::Point& a, const kpLinear::Point& b);

/// The number of components of triangles joined through shared vertices.
int components(const kpGeom::CompactMesh& mesh);

/// Empty when every side of a triangle is used at most once in each direction and by at most two triangles, and
/// the triangles around every vertex form one fan: a manifold, consistently oriented surface, with boundary.
std::string checkManifoldOriented(const kpGeom::CompactMesh& mesh);

} // namespace kpTest
