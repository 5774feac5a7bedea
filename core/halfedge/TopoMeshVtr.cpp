/*
 * Numbers the vertices, edges and faces of a mesh and answers index and valence queries from
 * tables. The resize steps for vertices and for edges and faces fill maps from handle to index;
 * `finishEdgeMap` then inverts them, and `resizeEdgeFaces` has to come after it.
 * `resizeVertexEdgesAndFaces` reads the mesh directly and needs none of the others. A query whose
 * table is not filled, or whose argument is unknown, gives -1, a null handle or 0. The mesh is
 * held by pointer and has to outlive its use here.
 */
#include <kpGeom/core/TopoMeshVtr.h>

#include <map>
#include <vector>

namespace kpGeom {

namespace {

template <class Key> int indexOf(const std::map<Key, int>& indices, Key key)
{
    const auto found = indices.find(key);
    return found != indices.end() ? found->second : -1;
}

// Takes any index, including the -1 that `indexOf` gives for an unknown handle.
template <class T> T at(const std::vector<T>& values, int index, T outside = T())
{
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? values[static_cast<std::size_t>(index)]
                                                                         : outside;
}

// The entities of each map at their indices.
template <class Key> std::vector<Key> byIndex(const std::map<Key, int>& indices)
{
    // Needs the indices to run from 0 to size - 1 without gaps, as a counter over a fresh map
    // gives them; a larger one would write past the end.
    std::vector<Key> entities(indices.size());
    for (const auto& [entity, index] : indices)
        entities[static_cast<std::size_t>(index)] = entity;
    return entities;
}

} // namespace

// The vertex and face counts are taken at construction, while the maps and tables stay empty until
// the filling steps run.
class TopoMeshVtr::Impl : public kp::ImplBase {
public:
    explicit Impl(const TopoMesh& topoMesh)
        : mesh(&topoMesh), numFaces(topoMesh.numFaces()), numVertices(topoMesh.numVertices())
    {
    }

    const TopoMesh* mesh;
    int numFaces;
    int numVertices;
    std::map<TopoMeshVertex, int> vertexIndices;
    std::map<TopoMeshEdge, int> edgeIndices;
    std::map<TopoMeshFace, int> faceIndices;
    std::vector<TopoMeshVertex> vertices;
    std::vector<TopoMeshEdge> edges;
    std::vector<TopoMeshFace> faces;
    std::vector<int> facesPerEdge;
    std::vector<int> edgesPerVertex;
    std::vector<int> facesPerVertex;
    std::vector<int> cornersPerFace;
};

TopoMeshVtr::TopoMeshVtr(const TopoMesh& mesh) : impl_(new Impl(mesh)) { }
TopoMeshVtr::TopoMeshVtr(const TopoMeshVtr& other) = default;
TopoMeshVtr::TopoMeshVtr(TopoMeshVtr&& other) noexcept = default;
TopoMeshVtr& TopoMeshVtr::operator=(const TopoMeshVtr& other) = default;
TopoMeshVtr& TopoMeshVtr::operator=(TopoMeshVtr&& other) noexcept = default;
TopoMeshVtr::~TopoMeshVtr() = default;

void TopoMeshVtr::reset(const TopoMesh& mesh)
{
    // A new Impl drops all indices and tables, so the filling steps have to run again for the new
    // mesh.
    impl_ = kp::ImplHolder<Impl>(new Impl(mesh));
}

void TopoMeshVtr::resizeVerts()
{
    // The index is the position in the mesh's vertex list. `resizeVertexEdgesAndFaces` counts
    // along the same list, so its tables agree with these indices.
    int k = 0;
    for (const TopoMeshVertex v : impl_->mesh->vertices())
        impl_->vertexIndices[v] = k++;
}

void TopoMeshVtr::resizeEdgesAndFaces()
{
    int edge = 0;
    // One half-edge stands for each edge: the only one on a boundary, else the lesser of the two
    // twins. Two triangles sharing an edge have six half-edges but get five indices.
    for (const TopoMeshEdge e : impl_->mesh->edges())
        if (!e.twin() || e < e.twin())
            impl_->edgeIndices[e] = edge++;
    impl_->cornersPerFace.assign(static_cast<std::size_t>(impl_->numFaces), 0);
    int face = 0;
    for (const TopoMeshFace f : impl_->mesh->faces()) {
        impl_->faceIndices[f] = face;
        // Sized by the count taken when the object was made: a mesh that grew since is written no further.
        if (static_cast<std::size_t>(face) < impl_->cornersPerFace.size())
            impl_->cornersPerFace[static_cast<std::size_t>(face)] = f.numVertices();
        ++face;
    }
}

void TopoMeshVtr::finishEdgeMap()
{
    // The maps are ordered by handle, so reading them in sequence would not give index order.
    impl_->vertices = byIndex(impl_->vertexIndices);
    impl_->edges = byIndex(impl_->edgeIndices);
    impl_->faces = byIndex(impl_->faceIndices);
}

void TopoMeshVtr::resizeEdgeFaces()
{
    // The edges by index are there only after `finishEdgeMap`; until then nothing is recorded.
    impl_->facesPerEdge.resize(impl_->edges.size());
    // A half-edge with a twin has a face on both sides, one without only its own.
    for (std::size_t i = 0; i < impl_->edges.size(); ++i)
        impl_->facesPerEdge[i] = impl_->edges[i].twin() ? 2 : 1;
}

void TopoMeshVtr::resizeVertexEdgesAndFaces()
{
    const auto count = static_cast<std::size_t>(impl_->numVertices);
    impl_->edgesPerVertex.assign(count, 0);
    impl_->facesPerVertex.assign(count, 0);
    std::size_t k = 0;
    for (const TopoMeshVertex v : impl_->mesh->vertices()) {
        // As for the faces: nothing is written past the count taken when the object was made.
        if (k == count)
            break;
        int edges = 0;
        int faces = 0;
        // Stays null for a vertex without outgoing half-edges, which then counts 0 edges and 0
        // faces.
        TopoMeshEdge last;
        for (const TopoMeshEdge e : v.outgoing(true)) {
            ++edges;
            faces += e.face() ? 1 : 0;
            last = e;
        }
        // On a boundary the fan ends at an incoming half-edge without twin: one more edge than outgoing ones.
        if (last && !last.prev().twin())
            ++edges;
        // At a corner of a lone triangle there is one outgoing half-edge and its predecessor has
        // no twin, giving 2 edges and 1 face. An interior vertex with six outgoing half-edges gets
        // 6 and 6.
        impl_->edgesPerVertex[k] = edges;
        impl_->facesPerVertex[k] = faces;
        ++k;
    }
}

int TopoMeshVtr::getNumVerts() const
{
    return impl_->numVertices;
}

int TopoMeshVtr::getNumFaces() const
{
    return impl_->numFaces;
}

int TopoMeshVtr::getNumEdges() const
{
    // Counts the indexed edges, so it is 0 until `resizeEdgesAndFaces` has run, whereas the vertex
    // and face counts are there from construction.
    return static_cast<int>(impl_->edgeIndices.size());
}

int TopoMeshVtr::getVertIndex(TopoMeshVertex v) const
{
    return indexOf(impl_->vertexIndices, v);
}

int TopoMeshVtr::getEdgeIndex(TopoMeshEdge e) const
{
    // Only the half-edge chosen to stand for its edge is found; its twin gives -1.
    return indexOf(impl_->edgeIndices, e);
}

int TopoMeshVtr::getFaceIndex(TopoMeshFace f) const
{
    return indexOf(impl_->faceIndices, f);
}

TopoMeshVertex TopoMeshVtr::getVertex(int index) const
{
    // Null until `finishEdgeMap` has run, even when `getVertIndex` already answers.
    return at(impl_->vertices, index);
}

TopoMeshEdge TopoMeshVtr::getEdge(int index) const
{
    return at(impl_->edges, index);
}

TopoMeshFace TopoMeshVtr::getFace(int index) const
{
    return at(impl_->faces, index);
}

int TopoMeshVtr::getNumVertEdges(int vertex) const
{
    // Zero can mean a vertex without edges, an index out of range or a table not yet filled.
    return at(impl_->edgesPerVertex, vertex, 0);
}

int TopoMeshVtr::getNumVertFaces(int vertex) const
{
    return at(impl_->facesPerVertex, vertex, 0);
}

int TopoMeshVtr::getNumFaceVerts(int face) const
{
    return at(impl_->cornersPerFace, face, 0);
}

int TopoMeshVtr::getNumEdgeFaces(int edge) const
{
    return at(impl_->facesPerEdge, edge, 0);
}

const TopoMesh& TopoMeshVtr::getTopoMesh() const
{
    return *impl_->mesh;
}

} // namespace kpGeom
