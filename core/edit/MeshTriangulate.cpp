/*
 * Gives a mesh that has only polygons its triangles, by cutting each polygon into a fan around its
 * first corner, and can report which polygon each triangle came from. A mesh that already has
 * triangles, or has no polygons, is left alone, without a notice and with the caller's map
 * untouched.
 */
#include <kpGeom/core/MeshTriangulate.h>

#include <kp/Vector.h>
#include <kpMesh/MeshModification.h>

namespace kpGeom {

namespace {

// The triangles of the polygons, and for each the polygon it comes from. True when there was anything to do.
bool triangulate(CompactMesh& mesh, Remap* polygonOfTriangle)
{
    const MeshSequence& polygons = mesh.getPolys();
    if (mesh.getNumTriangles() > 0 || polygons.empty())
        return false;
    kp::vector<MeshTriangle> triangles;
    kp::vector<int> origins;
    int polygon = 0;
    for (const auto corners : polygons) {
        // Corners 0 to 4 give (0, 1, 2), (0, 2, 3) and (0, 3, 4). Comparing k + 1 with the size,
        // not k with size - 1, avoids unsigned wraparound for an empty polygon.
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            triangles.push_back({{corners[0], corners[k], corners[k + 1]}});
            origins.push_back(polygon);
        }
        // Counted even when a polygon yields no triangle: sizes 4, 2 and 3 give the origins 0, 0,
        // 2.
        ++polygon;
    }
    mesh.copyTriangles(triangles.size(), triangles.data());
    if (polygonOfTriangle) {
        polygonOfTriangle->resize(triangles.size(), polygons.size());
        for (int t = 0; t < origins.size(); ++t)
            polygonOfTriangle->set(t, origins[t]);
    }
    return true;
}

void triangulateAndTell(CompactMesh& mesh, Remap* polygonOfTriangle)
{
    if (!triangulate(mesh, polygonOfTriangle))
        return;
    MeshModification notice(mesh, MeshModification::structureChanged);
    mesh.modified(notice);
}

} // namespace

void meshTriangulate(CompactMesh& mesh)
{
    triangulateAndTell(mesh, nullptr);
}

void meshTriangulate(CompactMesh& mesh, Remap& polygonOfTriangle)
{
    triangulateAndTell(mesh, &polygonOfTriangle);
}

} // namespace kpGeom
