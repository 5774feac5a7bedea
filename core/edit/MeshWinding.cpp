/*
 * Turns faces over by reordering their corners, for the whole mesh, for the selected triangles, or
 * for what connects with a seed triangle. The seeded form floods the mesh's own selection and
 * hands over to the selected form. Normals are negated along with the corners, and each form ends
 * with a structure notice that says which data changed and which still holds.
 */
#include <kpGeom/core/MeshWinding.h>

#include "AdjacencyCheck.h"
#include "SequenceWriter.h"

#include <kpGeom/core/MeshSelect.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace kpGeom {

namespace {

// Exchanging two corners reverses the cyclic order: (4, 7, 9) becomes (7, 4, 9).
void turnOver(MeshTriangle& triangle)
{
    std::swap(triangle[0], triangle[1]);
}

void negate(MeshNormal& normal)
{
    normal = {-normal.x, -normal.y, -normal.z};
}

void negateAll(MeshNormal* normals, int count)
{
    for (int i = 0; i < count; ++i)
        negate(normals[i]);
}

} // namespace

void meshReverseWinding(CompactMesh& mesh, bool reverseNormals)
{
    const int numTriangles = mesh.getNumTriangles();
    debugChannel().print("meshReverseWinding: %d triangles\n", numTriangles);
    kpOS::StopWatch watch;

    for (int t = 0; t < numTriangles; ++t)
        turnOver(mesh.getTriangles()[t]);
    // Strips and loops need different turning: a strip alternates its winding from triangle to
    // triangle, while a fan or polygon hangs on its first corner.
    MeshSequence strips = turnedStrips(mesh.getTriStrips());
    mesh.getTriStrips().swap(strips);
    MeshSequence fans = turnedLoops(mesh.getTriFans());
    mesh.getTriFans().swap(fans);
    // Polygons describe the same faces; left alone they would face the old way, and a mesh of polygons alone
    // would not turn at all.
    const bool hasPolygons = !mesh.getPolys().empty();
    if (hasPolygons) {
        MeshSequence polygons = turnedLoops(mesh.getPolys());
        mesh.getPolys().swap(polygons);
    }
    if (reverseNormals && mesh.getNormals())
        negateAll(mesh.getNormals(), mesh.getNumVertices());
    // Triangle normals follow the winding, so they are negated even when the caller keeps the
    // vertex normals.
    if (mesh.getTriangleNormals())
        negateAll(mesh.getTriangleNormals(), numTriangles);

    MeshModification notice(mesh, MeshModification::structureChanged);
    // Vertex normals that were kept are declared valid, so that the structure change does not
    // count against them.
    if (reverseNormals)
        notice.normalsModified();
    else
        notice.normalsValid();
    notice.triangleNormalsModified().uvsValid().stripsAndFansModified();
    if (hasPolygons)
        notice.polysModified();
    mesh.modified(notice);
    debugChannel().print("  remapped triangle indices: %f s\n", watch.stop());
}

void meshReverseSelectedWinding(CompactMesh& mesh)
{
    const BitVector& selected = mesh.getSelectedTriangles();
    debugChannel().print("meshReverseSelectedWinding: %d triangles\n", selected.size());
    kpOS::StopWatch watch;

    MeshNormal* normals = mesh.getNormals();
    MeshNormal* triangleNormals = mesh.getTriangleNormals();
    // Remembers the vertices already handled: two selected triangles that share a vertex would
    // otherwise negate its normal twice and leave it as it was.
    BitVector negated(mesh.getNumVertices());
    bool turned = false;
    for (const int t : selected.indices()) {
        // The selection may have more bits than the mesh has triangles; indices ascend, so the
        // rest can be skipped.
        if (t >= mesh.getNumTriangles())
            break;
        MeshTriangle& triangle = mesh.getTriangles()[t];
        turnOver(triangle);
        turned = true;
        for (int corner = 0; normals && corner < 3; ++corner)
            if (!negated.test(triangle[corner])) {
                negate(normals[triangle[corner]]);
                negated.setBit(triangle[corner]);
            }
        if (triangleNormals)
            negate(triangleNormals[t]);
    }
    // Strips and fans are looked at only if a triangle was really turned, and marked in the notice
    // only if some were dropped.
    const bool stripsDropped = turned && dropStaleStripsAndFans(mesh) > 0;

    MeshModification notice(mesh, MeshModification::structureChanged);
    notice.normalsModified().triangleNormalsModified().uvsValid();
    if (stripsDropped)
        notice.stripsAndFansModified();
    mesh.modified(notice);
    debugChannel().print("  mesh reverse selected winding: %f s\n", watch.stop());
}

void meshReverseWinding(CompactMesh& mesh, const MeshAdjTris& adjTris, int seed)
{
    if (seed < 0 || seed >= mesh.getNumTriangles())
        throw std::invalid_argument("meshReverseWinding: the seed " + std::to_string(seed) +
            " is not a triangle of a mesh of " + std::to_string(mesh.getNumTriangles()) + " triangles");
    requireAdjacencyOf(mesh, adjTris, "meshReverseWinding");
    MeshSelect select(mesh, adjTris);
    // The getter fits the selection to the mesh first, so the seed's bit is in range. The
    // adjacency stays usable after the turn, because triangles keep the same three vertices.
    select.getSelectedTriangles().setBit(seed);
    select.selectTrianglesRecursive(false);
    meshReverseSelectedWinding(mesh);
}

} // namespace kpGeom
