/*
 * Turns a parsed OBJ file into either an indexed CompactMesh or a half-edge TopoMesh. Both paths
 * parse into an ObjContent first and touch the caller's mesh only once nothing more can make them
 * return false. The indexed path builds a separate mesh, optionally adds one texture coordinate
 * per vertex, and swaps it in at the end. The half-edge path may first split vertices so that its
 * edges can be twinned, then allocates vertices, faces and twins in that order.
 */
#include <kpGeom/io/ObjStreamReader.h>

#include "ObjMeshBuild.h"
#include "ObjStreamParser.h"
#include "text/MeshReplace.h"

#include <kpGeom/analysis/MeshVerify.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <cstdint>

namespace kpGeom {

namespace {

// Direction matters: (1, 2) gives 0x0000000100000002 and (2, 1) gives 0x0000000200000001. The
// inner cast to 32 bits keeps a negative index from spreading its sign into the other half.
std::uint64_t edgeKey(int from, int to)
{
    return (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to);
}

// True when some edge is used by three faces or twice in one direction, so that a half-edge mesh cannot twin
// it. n log n in the corners.
bool hasUntwinnableEdges(const kp::vector<std::span<int>>& faces, int numCorners)
{
    kp::vector<std::uint64_t> directed;
    kp::vector<std::uint64_t> undirected;
    directed.reserve(numCorners);
    undirected.reserve(numCorners);
    for (const std::span<int> face : faces)
        for (std::size_t i = 0; i < face.size(); ++i) {
            const int a = face[i];
            // The modulo closes the loop, pairing the last corner with the first.
            const int b = face[(i + 1) % face.size()];
            directed.push_back(edgeKey(a, b));
            undirected.push_back(edgeKey(std::min(a, b), std::max(a, b)));
        }
    std::sort(directed.begin(), directed.end());
    if (std::adjacent_find(directed.begin(), directed.end()) != directed.end())
        return true;
    std::sort(undirected.begin(), undirected.end());
    // After sorting, equal keys are neighbours, so a third use shows as a match two places back:
    // 5, 5, 7 passes, 5, 5, 5 does not.
    for (int i = 2; i < undirected.size(); ++i)
        if (undirected[i] == undirected[i - 2])
            return true;
    return false;
}

// Moves faces whose edges a half-edge mesh could not twin onto copies of the edges' vertices, and rewrites the
// content's vertex indices and positions. The faces must visit each of their vertices once. False when an edge
// still cannot be twinned.
bool unweldForHalfEdges(ObjContent& content)
{
    kp::vector<int> indices;
    for (int f = 0; f < content.numFaces(); ++f)
        for (const ObjCorner& c : content.face(f))
            indices.push_back(c.vertex);
    // The spans point into indices, so that vector must not grow from here on; changes made
    // through them land in it.
    kp::vector<std::span<int>> faces;
    faces.reserve(content.numFaces());
    int offset = 0;
    for (int f = 0; f < content.numFaces(); ++f) {
        faces.push_back(std::span<int>(indices.data() + offset, static_cast<std::size_t>(content.cornerCount(f))));
        offset += content.cornerCount(f);
    }
    kp::vector<VertexData> points;
    points.reserve(content.vertices.size());
    for (const MeshVertex& v : content.vertices)
        points.push_back({v.x, v.y, v.z});
    unweldNonManifoldEdges(points, faces);
    if (hasUntwinnableEdges(faces, indices.size()))
        return false;
    // Unwelding may have added points, so the vertex array takes the new count before the
    // positions are copied back.
    content.vertices.resize(points.size());
    for (int i = 0; i < points.size(); ++i)
        content.vertices[i].set(kpLinear::Point(points[i].x, points[i].y, points[i].z));
    // Walks the corners in the order they were gathered, which is what matches each index to its
    // corner.
    offset = 0;
    for (int f = 0; f < content.numFaces(); ++f)
        for (ObjCorner& c : content.face(f))
            c.vertex = indices[offset++];
    return true;
}

bool readTopoMesh(TopoMesh& mesh, const kpOS::Filename& file, bool skipCheck, ObjFileUnitsType units)
{
    ObjContent content(units, false);
    if (!parseObj(file, content))
        return false;
    // Runs even with skipCheck, which turns off only the unwelding and its edge test.
    content.keepHalfEdgeFaces();
    if (!skipCheck && !unweldForHalfEdges(content))
        return false;
    // Entry i is the mesh's handle for content vertex i, so corner indices look it up directly.
    kp::vector<TopoMeshVertex> handles;
    handles.reserve(content.vertices.size());
    for (const MeshVertex& v : content.vertices)
        handles.push_back(mesh.allocVertex(v.asPoint()));
    kp::vector<TopoMeshVertex> corners;
    for (int f = 0; f < content.numFaces(); ++f) {
        corners.clear();
        for (const ObjCorner& c : content.face(f))
            corners.push_back(handles[c.vertex]);
        mesh.allocFace(corners);
    }
    meshTwin(mesh);
    TopoMeshModification notice(mesh, 1);
    mesh.modified(notice);
    return true;
}

// Each vertex takes the texture coordinate of the first corner that gives one for it; a vertex that no corner
// gives one takes the coordinate at its own position in the file, when there is one.
void fillTextureCoords(const ObjContent& content, CompactMesh& mesh)
{
    MeshUV* uvs = mesh.allocUVArray();
    const int n = mesh.getNumVertices();
    kp::vector<bool> given(n, false);
    for (int f = 0; f < content.numFaces(); ++f)
        for (const ObjCorner& c : content.face(f))
            if (c.texture >= 0 && !given[c.vertex]) {
                given[c.vertex] = true;
                uvs[c.vertex] = content.textureCoords[c.texture];
            }
    // The bound covers both arrays. With 4 vertices, 3 coordinates and only vertex 0 given one by
    // a corner, vertices 1 and 2 take coordinates 1 and 2, and vertex 3 stays as allocated.
    for (int v = 0; v < std::min(n, int(content.textureCoords.size())); ++v)
        if (!given[v])
            uvs[v] = content.textureCoords[v];
}

} // namespace

// The subset reader builds its mesh here too. Vertex and face order follow the content, so
// triangle f is face f.
CompactMesh objMesh(const ObjContent& content)
{
    // Relies on MeshVertex being laid out as the plain floats the constructor reads.
    CompactMesh mesh(content.vertices.size(), reinterpret_cast<const float*>(content.vertices.data()));
    // One larger face sends the whole mesh down the polygon path, triangles included: a quad and a
    // triangle give lengths 4, 3 and seven points.
    if (content.maxCornerCount() <= 3) {
        kp::vector<MeshTriangle> triangles;
        triangles.reserve(content.numFaces());
        for (int f = 0; f < content.numFaces(); ++f) {
            const std::span<const ObjCorner> c = content.face(f);
            // Needs three corners in every face.
            triangles.push_back({{c[0].vertex, c[1].vertex, c[2].vertex}});
        }
        mesh.copyTriangles(triangles.size(), triangles.data());
        return mesh;
    }
    MeshSequence& polys = mesh.getPolys();
    Array<int>& lengths = polys.writeLengths();
    lengths.setSize(content.numFaces());
    int numPoints = 0;
    for (int f = 0; f < content.numFaces(); ++f) {
        lengths[f] = content.cornerCount(f);
        numPoints += lengths[f];
    }
    Array<int>& points = polys.writePoints();
    points.setSize(numPoints);
    int next = 0;
    for (int f = 0; f < content.numFaces(); ++f)
        for (const ObjCorner& c : content.face(f))
            points[next++] = c.vertex;
    return mesh;
}

bool meshReadObj(CompactMesh& mesh, const kpOS::Filename& file, bool uvs, ObjFileUnitsType units)
{
    ObjContent content(units, false);
    // A file without vertices or faces counts as a failure here, whereas readTopoMesh has no such
    // test.
    if (!parseObj(file, content) || content.vertices.empty() || content.numFaces() == 0)
        return false;
    CompactMesh built = objMesh(content);
    if (uvs)
        fillTextureCoords(content, built);
    replaceMesh(mesh, built);
    return true;
}

bool meshReadObj(TopoMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units)
{
    return readTopoMesh(mesh, file, true, units);
}

bool meshReadObj(TopoMesh& mesh, const kpOS::Filename& file, bool skipCheck, ObjFileUnitsType units)
{
    return readTopoMesh(mesh, file, skipCheck, units);
}

} // namespace kpGeom
