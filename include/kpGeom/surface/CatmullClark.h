#pragma once

#include <kp/Export.h>
#include <kp/Map.h>
#include <kp/UnorderedSet.h>
#include <kpLinear/Point.h>
#include <kpMesh/TopoMesh.h>

// Catmull-Clark subdivision of half-edge meshes: the whole mesh into a new one or in place, the neighbourhood of
// a selection, and the normals of the limit surface.
//
// One level turns every face of n corners into n quads, through a face point (the centroid), a point on each edge
// and a new place for each old vertex. An interior edge point is the mean of the edge's ends and the face points
// on both sides; an interior vertex of n faces goes to ((n − 3)·P + Q + 2·R) / n, Q being the mean of its face
// points and R that of its edge midpoints. The boundary is a curve of its own: a boundary edge point is the
// midpoint, a boundary vertex goes to 3/4·P + 1/8·(its two boundary neighbours), and a corner of one face stays.
// A vertex without faces stays where it is.
//
// The maps lead from entities of the result (keys) back to the entities of the input they come from (values).
// Over several levels they are composed, so an entity whose line of descent breaks (a vertex made at an edge point,
// say) has no entry. Each level costs a pass over the faces, the half-edges and the vertices, and the maps an
// ordered insert per entry.

namespace kpGeom {

using TopoMeshFaceMap = kp::map<TopoMeshFace, TopoMeshFace>;
using TopoMeshEdgeMap = kp::map<TopoMeshEdge, TopoMeshEdge>;
using TopoMeshVertexMap = kp::map<TopoMeshVertex, TopoMeshVertex>;

/// Subdivides `mesh` `levels` times into a new mesh, which the caller owns; `mesh` is not changed. Each level is
/// a new mesh whose twins are linked as `meshTwin` links them; the levels between are deleted.
/// An empty mesh gives an empty one.
///
/// @return null when `levels` is below 1
KPGEOM_API TopoMesh* computeSubdivMesh(const TopoMesh& mesh, int levels);

/// As above, and fills the maps: every quad to the face it lies in, the half-edges on the old edges to the
/// half-edge they lie on, and the vertices that descend from old vertices to those. Below 1 level the maps are
/// left as they are.
KPGEOM_API TopoMesh* computeSubdivMesh(
    const TopoMesh& mesh, int levels, TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap, TopoMeshVertexMap& vertexMap);

/// Subdivides `mesh` `levels` times in place, splitting its edges and faces: the old vertices stay (moved), and
/// the surface is the one `computeSubdivMesh` gives. Nothing happens below 1 level. No notice is sent.
KPGEOM_API void computeSubdivMeshInPlace(TopoMesh& mesh, int levels);

/// As above, and fills the maps, from the faces and half-edges of the result to the face or half-edge of the
/// input they lie in, and `inputVertices` with the vertices of the input (which are all still there). Everything
/// of the input maps to itself at 0 levels.
KPGEOM_API void computeSubdivMeshInPlace(TopoMesh& mesh, int levels, TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap,
    kp::unordered_set<TopoMeshVertex>& inputVertices);

/// Subdivides the neighbourhood of the selected entities into a new mesh, which the caller owns; their mesh is
/// not changed. The selected vertices, and the corners of the selected half-edges and faces, are the centre: the
/// faces around them are copied and subdivided, and quads are made only around the copy's interior vertices, so
/// one level covers the faces around the centre (none around a centre vertex on the boundary). Every further
/// level loses the outer ring of what the last one covered. Face and edge points that no quad uses stay as
/// vertices without faces.
///
/// @return null when `levels` is below 1
/// @throws std::invalid_argument if an entity is null or deleted
KPGEOM_API TopoMesh* computePartialSubdivMesh(const kp::unordered_set<TopoMeshEntity>& entities, int levels);

/// As above, and fills the maps, which lead to the entities of the mesh that the selection belongs to.
KPGEOM_API TopoMesh* computePartialSubdivMesh(const kp::unordered_set<TopoMeshEntity>& entities, int levels,
    TopoMeshFaceMap& faceMap, TopoMeshEdgeMap& edgeMap, TopoMeshVertexMap& vertexMap);

/// Replaces `normals` by one unit normal per vertex of `mesh`: the normal of the limit surface of a quad mesh,
/// from the two tangent masks over the vertex's neighbours and opposite face corners. It faces the side the faces
/// wind around counter-clockwise. At a boundary vertex of one or two faces the masks give no direction (both
/// tangents are parallel), nor wherever their cross product vanishes: such a vertex gets the mean of its face
/// normals. A vertex without faces, or whose faces have no area either, gets no entry. Linear in the mesh.
KPGEOM_API void computeSubdivMeshNormals(const TopoMesh& mesh, kp::map<TopoMeshVertex, kpLinear::Normal>& normals);

} // namespace kpGeom
