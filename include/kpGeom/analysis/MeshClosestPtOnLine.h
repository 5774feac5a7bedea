#pragma once

#include <kp/Export.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshCoord.h>
#include <kpMesh/MeshSequence.h>

#include <memory>

// Snapping points to lines drawn along the edges of a triangle mesh.

namespace kpGeom {

class ClosestPtOnLineImpl;

/// The point of a set of lines on a mesh nearest a query point. Each sequence of `lines` is a polyline of vertex
/// indices (not closed back to its first point); a pair of consecutive points counts as a segment when a
/// triangle of the mesh has them as an edge. The mesh and its adjacency must outlive the object unchanged; the
/// sequences are read only by the constructor.
///
/// The constructor indexes the segments in an octree of their own, linear in the line points and n log n
/// overall. Queries keep their state in the call: any number of threads may query one object.
class KPGEOM_API MeshClosestPtOnLine {
public:
    /// @throws std::invalid_argument if a line point is not a vertex of `mesh`, or `adjTris` does not have one
    ///         set per vertex
    MeshClosestPtOnLine(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshSequence& lines);
    /// Shares `other`'s index without owning it: `other` must outlive the copy.
    MeshClosestPtOnLine(const MeshClosestPtOnLine& other);
    MeshClosestPtOnLine& operator=(const MeshClosestPtOnLine&) = delete;
    ~MeshClosestPtOnLine();

    /// The coordinate, on the mesh, of the point of the segments nearest p: weights 1 − s and s on the segment's
    /// ends at the point's parameter s, 0 on the third corner, on the first triangle around the first end that
    /// also holds the second. Of equally near segments, the one listed first. Triangle -1 when there is no
    /// segment.
    MeshCoord operator()(const kpLinear::Point& p) const;

private:
    std::unique_ptr<ClosestPtOnLineImpl> ownImpl_;
    const ClosestPtOnLineImpl* impl_;
};

} // namespace kpGeom
