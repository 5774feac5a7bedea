// A sample host: repairs a damaged mesh, fills its holes, decimates it, flattens it to texture coordinates and
// writes it as OBJ, printing what each step did.
//
//     RepairAndFlatten                    a generated sphere with holes, doubled and flipped triangles
//     RepairAndFlatten in.obj [out.obj]   a mesh file; the result goes to out.obj (default: flattened.obj)

#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/core/SurfacePrimitives.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpGeom/surface/CutSurface.h>
#include <kpGeom/surface/HoleFill.h>
#include <kpGeom/surface/MeshReduce.h>
#include <kpGeom/surface/ReparameterizeMesh.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/AppOutput.h>
#include <kpUtil/Progress.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

// A progress line, rewritten in place when the percentage or the caption changes, and cleared at the end.
class ProgressLine {
public:
    ProgressLine()
    {
        progress_.setCallback([this](double fraction, const char* caption) {
            const int percent = static_cast<int>(fraction * 100);
            if (percent == percent_ && caption_ == (caption ? caption : ""))
                return;
            percent_ = percent;
            caption_ = caption ? caption : "";
            std::printf("\r  %-40s %3d%%", caption_.c_str(), percent_);
            std::fflush(stdout);
        });
    }
    ~ProgressLine() { std::printf("\r%48s\r", ""); }

    kpUtil::Progress& operator*() { return progress_; }

private:
    kpUtil::Progress progress_;
    int percent_ = -1;
    std::string caption_;
};

// A sphere with three holes cut out, every 25th of the remaining triangles doubled and every 40th flipped.
CompactMesh damagedSphere()
{
    CompactMesh mesh;
    constructSphere(kpLinear::Point(0, 0, 0), 10.0f, 16, mesh);
    kp::vector<int> inHoles;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const kpLinear::Point p = mesh.getVertices()[mesh.getTriangles()[t][0]].asPoint();
        if (p.z > 8.5 || p.x > 9.0 || (p.y < -7.0 && p.z < -4.0))
            inHoles.push_back(t);
    }
    SimpleMeshCache cache;
    MeshDeleteSelected {mesh}(*cache.getAdjTris(mesh), inHoles);

    const int kept = mesh.getNumTriangles();
    const int doubled = (kept + 24) / 25;
    mesh.resizeTriangleArray(kept + doubled);
    MeshTriangle* triangles = mesh.getTriangles();
    for (int k = 0; k < doubled; ++k)
        triangles[kept + k] = triangles[25 * k];
    // Not triangle 0: orienting keeps the winding of the first triangle, which should face outward.
    for (int t = 20; t < kept; t += 40)
        std::swap(triangles[t][1], triangles[t][2]);
    return mesh;
}

int boundaryLoops(const CompactMesh& mesh)
{
    SimpleMeshCache cache;
    return cache.getBoundaries(mesh)->size();
}

// Repairs, then drops the vertices that no triangle uses, as scans often have: cutting to a disk starts at
// vertex 0 and leaves the mesh as it is when that vertex has no triangle.
void repair(CompactMesh& mesh)
{
    const int triangles = mesh.getNumTriangles();
    bool clean = false;
    MeshRepair(mesh).repairAll(&clean);

    std::vector<int> newIndex(mesh.getNumVertices(), -1);
    for (int corner : mesh.triangleIndices())
        newIndex[corner] = 0;
    int used = 0;
    for (int& index : newIndex)
        if (index == 0)
            index = used++;
    const int unused = mesh.getNumVertices() - used;
    if (unused > 0) {
        renumberVertices(mesh, newIndex, used);
        MeshModification notice(mesh, MeshModification::structureChanged);
        mesh.modified(notice);
    }
    std::printf("repair: %d triangles and %d unused vertices deleted, %s\n", triangles - mesh.getNumTriangles(), unused,
        clean ? "the mesh is clean" : "some faults remain");
}

void fillHoles(CompactMesh& mesh)
{
    // The adjacency and the loops describe the mesh as it is now; the cache drops them when it changes.
    SimpleMeshCache cache;
    const auto boundaries = cache.getBoundaries(mesh);
    kp::list<int> holes;
    for (int k = 0; k < boundaries->size(); ++k)
        holes.push_back(k);
    const int triangles = mesh.getNumTriangles();
    int filled = 0;
    {
        ProgressLine progress;
        filled = meshHoleFill(mesh, *cache.getAdjTris(mesh), *cache.getAdjVertices(mesh), *boundaries, holes,
            HoleQuality::Fair, *progress);
    }
    std::printf("fill: %d of %d holes closed with %d triangles\n", filled, boundaries->size(),
        mesh.getNumTriangles() - triangles);
}

void decimate(CompactMesh& mesh, double fraction)
{
    const int vertices = mesh.getNumVertices();
    kp::vector<kpLinear::Point> removed;
    {
        ProgressLine progress;
        meshReduceToFraction(mesh, fraction, *progress, removed);
    }
    // The fill's new vertices have no normals of their own, and the surface has changed.
    meshComputeNormals(mesh);
    std::printf("decimate: %d -> %d vertices, %d triangles\n", vertices, mesh.getNumVertices(), mesh.getNumTriangles());
}

bool flatten(CompactMesh& mesh)
{
    // Flattening would cut a closed mesh on a copy of its own; cut here, it becomes a real seam of the result.
    if (boundaryLoops(mesh) == 0) {
        const int vertices = mesh.getNumVertices();
        cutSurface().makeDisk(mesh);
        std::printf("cut: opened to a disk, %d seam vertices added\n", mesh.getNumVertices() - vertices);
    }
    bool flattened = false;
    {
        ProgressLine progress;
        flattened = reparameterizeMesh(mesh).flatten(*progress);
    }
    std::printf("flatten: %s\n", flattened ? "texture coordinates written" : "failed, the mesh keeps no UVs");
    return flattened;
}

} // namespace

int main(int argc, char** argv)
{
    // The library's messages for the user; the informative ones are left out to keep the progress line readable.
    kpOS::AppOutput::getInstance().setSink([](kpOS::AppOutput::Kind kind, const char* text) {
        if (kind == kpOS::AppOutput::Kind::Error)
            std::fprintf(stderr, "\nkpGeom: %s\n", text);
    });

    CompactMesh mesh;
    if (argc > 1) {
        if (!meshReadObj(mesh, argv[1], false, ObjFileUnitsType::Centimeters)) {
            std::fprintf(stderr, "%s: cannot read a mesh from this file\n", argv[1]);
            return 1;
        }
        meshTriangulate(mesh); // faces of more than three corners come in as polygons
    } else {
        mesh = damagedSphere();
    }
    std::printf("input: %d vertices, %d triangles, %d boundary loops\n", mesh.getNumVertices(), mesh.getNumTriangles(),
        boundaryLoops(mesh));

    repair(mesh);
    fillHoles(mesh);
    decimate(mesh, 0.25);
    const bool flattened = flatten(mesh);

    const char* outFile = argc > 2 ? argv[2] : "flattened.obj";
    if (!meshWriteObj(mesh, outFile, ObjFileUnitsType::Centimeters)) {
        std::fprintf(stderr, "%s: cannot write the mesh\n", outFile);
        return 1;
    }
    std::printf("wrote %s: %d vertices, %d triangles\n", outFile, mesh.getNumVertices(), mesh.getNumTriangles());
    return flattened ? 0 : 1;
}
