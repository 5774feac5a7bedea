#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpUtil/Progress.h>

// Decimation: removing interior vertices of a triangle mesh, flattest neighbourhoods first, and closing each
// hole with triangles of the vertex's neighbours.
//
// Both entries work in iterations. Each measures every vertex's flatness (the largest distance of it and its
// neighbours from the plane fitted to them), queues flat interior vertices of which no two are neighbours, and
// removes them in batches of at most 65536. A vertex goes by flipping its spokes away until three are left, so
// that its hole is a triangle, then the new edges are relaxed towards larger angles, each flip only where its two
// triangles do not fold over. A vertex whose spokes cannot be flipped so, whose new triangles would include one
// without area or one that turns back on a neighbour by more than 154 degrees, or whose removal the entry
// refuses, stays, with every value it had. So no removal leaves a fold where there was none, and a closed component
// keeps a volume: it stops at a tetrahedron at the least. Boundary vertices, and vertices where the surface is not
// a single closed fan, never go. A batch is merged only when at least two thirds of it could go, else it is tried again
// without the vertices that failed.
//
// The mesh stays whole: the surviving vertices keep their channels (normals, texture coordinates and the rest),
// triangles outside the changed region keep theirs, and new triangles have zero triangle normals. Vertices are
// renumbered. The run ends when the entry has what it wants, when an iteration removes less than 1% of the
// vertices, when nothing more can be queued, or at a cancellation, seen after each batch (and every 100 removals
// for `meshReduceToFraction`): what was merged by then stays. The progress rises to 1 unless cancelled.
//
// About linear in the mesh per iteration, plus an index sort; the number of iterations grows with the logarithm of
// the reduction. Runs on the calling thread, apart from a two-thread sort and the closest-point pass of
// `meshReduceWithTolerance`, which use the shared pool.

namespace kpGeom {

/// Decimates `mesh` to (int)(vertex count × fraction) vertices, never fewer: an iteration queues no more vertices
/// than would reach the target, so the run ends at it, or above it where no more can go. A fraction of 1 or more
/// changes nothing; one of 0 or less removes all that can go.
///
/// `removed` gets the positions of the removed vertices appended, in removal order.
/// @throws std::invalid_argument if `fraction` is not a number; the mesh is then unchanged
KPGEOM_API void meshReduceToFraction(
    CompactMesh& mesh, double fraction, kpUtil::Progress& progress, kp::vector<kpLinear::Point>& removed);

/// Decimates `mesh` as far as it can while every removed position stays within `tolerance` of the surface: a
/// vertex goes only when it, and every position removed before near the triangles around it, lies within the
/// tolerance of the triangles that close its hole. Only vertices flatter than the tolerance are tried. A
/// tolerance of 0, or one that is not a number, removes nothing.
///
/// `removed` gets the positions of the removed vertices appended, in removal order.
///
/// @return the largest distance from a removed position to the surface, measured whenever positions were attached
///         to the nearest triangles after a batch (positions whose triangle survived keep it without a new
///         measurement)
KPGEOM_API double meshReduceWithTolerance(
    CompactMesh& mesh, double tolerance, kpUtil::Progress& progress, kp::vector<kpLinear::Point>& removed);

} // namespace kpGeom
