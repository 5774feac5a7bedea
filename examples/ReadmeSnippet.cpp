// Reads a mesh, repairs it, closes its holes and writes it: ReadmeSnippet in.obj out.obj
#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpGeom/surface/HoleFill.h>

using namespace kpGeom;

int main(int argc, char** argv)
{
    CompactMesh mesh;
    if (argc != 3 || !meshReadObj(mesh, argv[1], false, ObjFileUnitsType::Centimeters))
        return 1;
    meshTriangulate(mesh); // a mesh of triangles already is left as it is
    MeshRepair(mesh).repairAll();

    SimpleMeshCache cache; // adjacency and boundary loops, dropped when the mesh changes
    const auto boundaries = cache.getBoundaries(mesh);
    kp::list<int> holes;
    for (int k = 0; k < boundaries->size(); ++k)
        holes.push_back(k);
    kpUtil::Progress progress;
    meshHoleFill(
        mesh, *cache.getAdjTris(mesh), *cache.getAdjVertices(mesh), *boundaries, holes, HoleQuality::Fair, progress);

    return meshWriteObj(mesh, argv[2], ObjFileUnitsType::Centimeters) ? 0 : 1;
}
