#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/TopoMesh.h>

#include <span>

// Guards of the half-edge representation: consistency checks of a half-edge mesh, and the unwelding of a polygon
// soup so that every edge of it can be twinned.

namespace kpGeom {

/// Consistency checks of a `TopoMesh`. Holds nothing.
class KPGEOM_API MeshVerify {
public:
    /// Which checks run; all by default.
    struct KPGEOM_API Info {
        /// No face corner has a zero angle: its two neighbours do not lie in the same direction from it.
        bool cornerAngles = true;
        /// No directed edge (start vertex, end vertex) occurs in two face loops, or twice in one.
        bool uniqueDirectedEdges = true;
        /// Every half-edge of a face's loop names that face, and the loop's vertices are distinct.
        bool faceLoops = true;
        /// A vertex that is a corner of several faces reaches all of them by walking around it.
        bool vertexFaceIncidence = true;
        /// The walk around every vertex meets as many half-edges as the vertex has face corners.
        bool vertexFans = true;
    };

    /// Runs the enabled checks in the order of `Info` and returns true when all pass; the first failing check
    /// ends the call with false. With no check enabled the mesh is not read. Each check is linear in the size of
    /// the mesh, up to a logarithmic factor. Allocation failures propagate.
    bool operator()(TopoMesh& mesh, const Info& info) const;
};

/// Checks nothing: an indexed mesh has no half-edge links to verify.
KPGEOM_API void meshVerify(const CompactMesh& mesh);

/// True when some vertex has more face corners than the walk around it meets: a vertex where fans that the
/// half-edge links do not join touch. A face loop also ends at a half-edge without a next. n log n.
KPGEOM_API bool hasNonManifoldVerts(kp::Reference<TopoMesh> mesh);

/// A vertex position of the polygon soup given to `unweldNonManifoldEdges`: x, y and z.
struct KPGEOM_API VertexData {
    double x = 0;
    double y = 0;
    double z = 0;
};

/// Makes every edge of a polygon soup usable by at most two faces in opposite directions, so that a half-edge mesh
/// can twin them all. `faces` holds each face's vertex indices in winding order. An edge used a third time, or a
/// second time in the direction of its first use, is moved by that face onto copies of its two end vertices: the
/// face's indices are rewritten in place, and each vertex is copied (appended to `vertices`) at most once per
/// call, every later offending edge at it reusing that copy. Faces and vertices that take no part keep their
/// indices. Expected linear.
///
/// Requires proper faces: at least two corners, distinct, each an index of `vertices`.
KPGEOM_API void unweldNonManifoldEdges(kp::vector<VertexData>& vertices, std::span<const std::span<int>> faces);

} // namespace kpGeom
