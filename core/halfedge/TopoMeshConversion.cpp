/*
 * Turns a half-edge mesh, or a chosen set of its faces or edges, into a newly allocated
 * CompactMesh that the caller owns. Each conversion first writes the vertex positions while
 * handing out consecutive indices, then looks those indices up to write triangles, lines or quads,
 * so the numbering has to be complete before the connectivity. Faces become triangle fans, except
 * in the quad conversion, which keeps them whole and also returns maps from its indices and
 * vertices back to the half-edge mesh.
 */
#include "FaceFan.h"
#include "VertexNumbering.h"

#include <kpGeom/core/TopoMeshConversion.h>

#include <algorithm>
#include <memory>

namespace kpGeom {

namespace {

// Writes the fans of the faces, in the range's order, as the mesh's triangles.
template <class Faces, class Number> void writeFans(const Faces& faces, CompactMesh& out, const Number& number)
{
    // The array is sized once, from the fan sizes, because writeFan fills it through a raw
    // pointer. Its return value advances that pointer, so it has to agree with fanSize for each
    // face.
    int count = 0;
    for (const TopoMeshFace f : faces)
        count += fanSize(f);
    out.resizeTriangleArray(count);
    MeshTriangle* triangle = out.getTriangles();
    for (const TopoMeshFace f : faces)
        triangle += writeFan(f, triangle, number);
}

// The given vertices as a new mesh, vertex k the k-th in the set's order, and their numbering. A subset is
// numbered by a sorted map, which costs what the subset costs rather than a table of the whole mesh.
struct SubsetMesh {
    std::unique_ptr<CompactMesh> mesh;
    ArrayMap<TopoMeshVertex, int> numbers;

    explicit SubsetMesh(const kp::unordered_set<TopoMeshVertex>& vertices)
        : mesh(std::make_unique<CompactMesh>(vertices.size()))
    {
        numbers.reserve(vertices.size());
        MeshVertex* positions = mesh->getVertices();
        int k = 0;
        for (const TopoMeshVertex v : vertices) {
            positions[k].set(v.point());
            numbers.append(v, k++);
        }
        // Vertices were appended in the set's order, not in key order, so the map is sorted before
        // the first lookup.
        numbers.sort();
    }

    int operator()(TopoMeshVertex v) const { return numbers.lookup(v); }
};

} // namespace

CompactMesh* meshConvertRep(TopoMesh& mesh)
{
    auto result = std::make_unique<CompactMesh>(mesh.numVertices());
    VertexNumbering number(mesh);
    MeshVertex* positions = result->getVertices();
    int k = 0;
    for (const TopoMeshVertex v : mesh.vertices()) {
        number.set(v, k);
        positions[k++].set(v.point());
    }
    writeFans(mesh.faces(), *result, number);
    return result.release();
}

CompactMesh* meshConvertRep(
    TopoMesh&, kp::map<TopoMeshVertex, kpLinear::Normal>& normals, const kp::unordered_set<TopoMeshFace>& faces)
{
    kp::unordered_set<TopoMeshVertex> corners;
    for (const TopoMeshFace f : faces)
        for (const TopoMeshEdge e : f.edges())
            corners.insert(e.vertex());
    SubsetMesh subset(corners);
    if (!normals.empty()) {
        MeshNormal* out = subset.mesh->allocNormalArray();
        int k = 0;
        // Walks the same unchanged set that SubsetMesh numbered, so k matches the vertex indices;
        // a corner without an entry gets a default vector.
        for (const TopoMeshVertex v : corners) {
            const auto found = normals.find(v);
            out[k++].set(found != normals.end() ? found->second.vector() : kpLinear::Vector {});
        }
    }
    writeFans(faces, *subset.mesh, subset);
    return subset.mesh.release();
}

CompactMesh* meshConvertRep(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces)
{
    // With an empty map the overload allocates no normal array.
    kp::map<TopoMeshVertex, kpLinear::Normal> noNormals;
    return meshConvertRep(mesh, noNormals, faces);
}

CompactMesh* meshConvertRep(TopoMesh&, const kp::unordered_set<TopoMeshEdge>& edges)
{
    kp::unordered_set<TopoMeshVertex> ends;
    for (const TopoMeshEdge e : edges)
        ends.insert({e.vertex(), e.endVertex()});
    SubsetMesh subset(ends);
    subset.mesh->resizeLineArray(edges.size());
    MeshLine* lines = subset.mesh->getLines();
    int k = 0;
    // A set holding both a half-edge and its twin gives two lines, one in each direction.
    for (const TopoMeshEdge e : edges)
        lines[k++] = MeshLine {{subset(e.vertex()), subset(e.endVertex())}};
    return subset.mesh.release();
}

CompactMesh* meshConvertRepQuad(
    const TopoMesh& mesh, kp::unordered_map<int, TopoMeshFace>& faceMap, ArrayMap<TopoMeshVertex, int>& vertexMap)
{
    // Checked before either map is touched, so a null result leaves the caller's maps as they
    // were.
    for (const TopoMeshFace f : mesh.faces())
        if (f.numVertices() != 4)
            return nullptr;

    auto result = std::make_unique<CompactMesh>(mesh.numVertices());
    vertexMap.clear();
    vertexMap.reserve(mesh.numVertices());
    MeshVertex* positions = result->getVertices();
    int k = 0;
    for (const TopoMeshVertex v : mesh.vertices()) {
        positions[k].set(v.point());
        vertexMap.append(v, k++);
    }
    vertexMap.sort();

    const int numFaces = mesh.numFaces();
    result->resizePolyArrays(4 * numFaces, numFaces);
    MeshSequence& polys = result->getPolys();
    Array<int>& lengths = polys.writeLengths();
    std::fill(lengths.begin(), lengths.end(), 4);
    Array<int>& points = polys.writePoints();
    faceMap.clear();
    int face = 0;
    for (const TopoMeshFace f : mesh.faces()) {
        // Four points per polygon place polygon 2 at entries 8 to 11.
        int corner = 4 * face;
        for (const TopoMeshEdge e : f.edges())
            points[corner++] = vertexMap.lookup(e.vertex());
        faceMap.insert({face++, f});
    }
    return result.release();
}

} // namespace kpGeom
