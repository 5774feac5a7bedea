// A sample host: repairs a damaged mesh, fills its holes, decimates it, flattens it to texture coordinates and
// writes it as OBJ, printing what each step did.
//
//     RepairAndFlatten                    a generated sphere with holes, doubled and flipped triangles
//     RepairAndFlatten in.obj [out.obj]   a mesh file; the result goes to out.obj (default: flattened.obj)
//     RepairAndFlatten --steps DIR ...    the same, keeping the mesh after each step in DIR as well
//
// A closed mesh is cut open along a seam of the host's own before it is flattened, so that its layout is one
// disk that does not overlap itself.

#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/analysis/MeshShortestPath.h>
#include <kpGeom/core/MeshBoundingBox.h>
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
#include <kpOS/AppOutput.h>
#include <kpUtil/Progress.h>

#include <algorithm>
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

void repair(CompactMesh& mesh)
{
    const int triangles = mesh.getNumTriangles();
    bool clean = false;
    MeshRepair(mesh).repairAll(&clean);
    std::printf("repair: %d triangles deleted, %s\n", triangles - mesh.getNumTriangles(),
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

// Cuts a closed mesh open along a seam: the shortest path of edges between the two vertices farthest apart along
// the longest side of its box. Cut along that one path, a closed surface of genus 0 becomes a disk whose boundary
// is the seam seen from both sides; left to the flattening, the cut would be a tree through every vertex.
void cutSeam(CompactMesh& mesh)
{
    if (mesh.getNumTriangles() == 0)
        return;
    double low[3];
    double high[3];
    meshBoundingBox(mesh, low, high);
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (high[k] - low[k] > high[axis] - low[axis])
            axis = k;
    const MeshVertex* vertices = mesh.getVertices();
    int from = mesh.triangleIndices()[0];
    int to = from;
    for (int v : mesh.triangleIndices()) {
        if (vertices[v][axis] < vertices[from][axis])
            from = v;
        if (vertices[v][axis] > vertices[to][axis])
            to = v;
    }
    SimpleMeshCache cache;
    Array<int> path;
    meshShortestPathBetweenVertices(mesh, *cache.getAdjVertices(mesh), from, to, path);
    if (path.size() < 2) {
        std::printf("seam: no path of edges joins the ends of the mesh, which is in pieces; not cut\n");
        return;
    }
    itinerary seam;
    for (int k = 0; k + 1 < path.size(); ++k)
        seam.push_back(itineraryItem(-1, -1, path[k], path[k + 1]));
    const int before = mesh.getNumVertices();
    cutSurface().processSingleCurveCut(seam, mesh.getTriangles(), *cache.getAdjTris(mesh), mesh, cache);
    MeshModification notice(mesh, MeshModification::structureChanged);
    mesh.modified(notice);
    std::printf("seam: cut open along %d edges, %d vertices added\n", seam.size(), mesh.getNumVertices() - before);

    // A disk has Euler characteristic 1; each handle of the surface takes 2 from it.
    std::vector<char> used(mesh.getNumVertices(), 0);
    for (int v : mesh.triangleIndices())
        used[v] = 1;
    int boundaryEdges = 0;
    const auto loops = cache.getBoundaries(mesh);
    for (int k = 0; k < loops->size(); ++k)
        boundaryEdges += (*loops)[k].size();
    const int edges = (3 * mesh.getNumTriangles() + boundaryEdges) / 2;
    const int chi = static_cast<int>(std::count(used.begin(), used.end(), 1)) - edges + mesh.getNumTriangles();
    if (chi < 1)
        std::printf("seam: the surface has genus %d; flattening cuts its handles open along a tree of its own, so "
                    "expect a layout that overlaps itself\n",
            (1 - chi) / 2);
}

// The triangles whose texture coordinates run against their winding or span no area; a layout that is of use for
// textures has none.
int turnedOver(const CompactMesh& mesh)
{
    const MeshUV* uvs = mesh.getUVs();
    int count = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        const MeshUV a = uvs[tri[0]], b = uvs[tri[1]], c = uvs[tri[2]];
        const double area = (double(b.u) - a.u) * (double(c.v) - a.v) - (double(b.v) - a.v) * (double(c.u) - a.u);
        count += !(area > 0);
    }
    return count;
}

bool flatten(CompactMesh& mesh)
{
    if (boundaryLoops(mesh) == 0)
        cutSeam(mesh);
    bool flattened = false;
    {
        ProgressLine progress;
        reparameterizeMesh flattening(mesh);
        // Flattening welds coincident vertices on its copy, which would close the seam again; so the welding is
        // undone where it changes the boundary loops.
        flattening.enableMeshCompact(false);
        flattened = flattening.flatten(*progress);
    }
    if (flattened)
        std::printf("flatten: texture coordinates written, %d of %d UV triangles turned over\n", turnedOver(mesh),
            mesh.getNumTriangles());
    else
        std::printf("flatten: failed, the mesh keeps no UVs\n");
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

    std::string stepsFolder;
    if (argc > 2 && std::string(argv[1]) == "--steps") {
        stepsFolder = argv[2];
        argc -= 2;
        argv += 2;
    }
    auto keep = [&](const CompactMesh& mesh, const char* step) {
        const std::string file = stepsFolder + "/" + step + ".obj";
        if (!stepsFolder.empty() && !meshWriteObj(mesh, file.c_str(), ObjFileUnitsType::Centimeters))
            std::fprintf(stderr, "%s: cannot write the mesh\n", file.c_str());
    };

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
    keep(mesh, "1-input");

    repair(mesh);
    keep(mesh, "2-repaired");
    fillHoles(mesh);
    keep(mesh, "3-filled");
    decimate(mesh, 0.25);
    keep(mesh, "4-decimated");
    const bool flattened = flatten(mesh);
    keep(mesh, "5-flattened");

    const char* outFile = argc > 2 ? argv[2] : "flattened.obj";
    if (!meshWriteObj(mesh, outFile, ObjFileUnitsType::Centimeters)) {
        std::fprintf(stderr, "%s: cannot write the mesh\n", outFile);
        return 1;
    }
    std::printf("wrote %s: %d vertices, %d triangles\n", outFile, mesh.getNumVertices(), mesh.getNumTriangles());
    return flattened ? 0 : 1;
}
