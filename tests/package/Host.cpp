// Builds a closed mesh through the public headers alone and checks what the library says of it.

#include <kpGeom/analysis/MeshCharacteristics.h>
#include <kpMesh/CompactMesh.h>

#include <cstdio>

// Fills a mesh with a tetrahedron, runs two topology checks on it and reports the joint result as
// text and exit code.
int main()
{
    kpGeom::CompactMesh mesh;
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Winding matters: faces sharing an edge run it in opposite directions, as 0 to 2 in the first
    // face and 2 to 0 in the third.
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    mesh.resizeVertexArray(4);
    for (int v = 0; v < 4; ++v)
        mesh.getVertices()[v] = kpGeom::MeshVertex {corners[v][0], corners[v][1], corners[v][2]};
    mesh.resizeTriangleArray(4);
    for (int t = 0; t < 4; ++t)
        mesh.getTriangles()[t] = kpGeom::MeshTriangle {faces[t][0], faces[t][1], faces[t][2]};
    kpGeom::MeshCharacteristics characteristics(mesh);
    // The orientation check is skipped when the manifold check fails.
    const bool closed = characteristics.checkManifold() && characteristics.checkOriented();
    std::printf("%d vertices, %d triangles, %s\n", mesh.getNumVertices(), mesh.getNumTriangles(),
        closed ? "manifold and oriented" : "not manifold and oriented");
    return closed ? 0 : 1;
}
