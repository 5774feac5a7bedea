#include <kpGeom/core/MeshMerge.h>

#include <kp/Vector.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/KDTree.h>
#include <kpMesh/MeshModification.h>
#include <kpOS/StopWatch.h>

#include <cassert>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Each mesh is inserted in this many interleaved stripes.
constexpr int numStripes = 100;
// Shares of the progress: inserting a vertex weighs 3, mapping it 2.
constexpr double insertionShare = 3.0 / 5.0;
constexpr double mappingShare = 2.0 / 5.0;

// One mesh as the merge visits it: its vertices where the placement puts them.
class PlacedMesh {
public:
    PlacedMesh(const CompactMesh& mesh, const kpLinear::AffineMatrixFlt& matrix)
        : mesh_(&mesh),
          matrix_(matrix),
          identity_(kpLinear::equivalent(matrix, kpLinear::AffineMatrixFlt::Identity, kpLinear::epsilonTolFlt))
    {
    }

    const CompactMesh& mesh() const { return *mesh_; }
    int numVertices() const { return mesh_->getNumVertices(); }

    MeshVertex vertex(int i) const
    {
        const MeshVertex& v = mesh_->getVertices()[i];
        if (identity_)
            return v;
        const kpLinear::PointFlt p = kpLinear::PointFlt(v.x, v.y, v.z) * matrix_;
        return {p.x, p.y, p.z};
    }

private:
    const CompactMesh* mesh_;
    kpLinear::AffineMatrixFlt matrix_;
    bool identity_;
};

// The kept vertices, and a k-d tree over them that finds the first kept vertex near a point.
class WeldedVertices {
public:
    WeldedVertices(int capacity, float tolerance) : kept_(capacity), tree_(capacity), tolerance_(tolerance) { }

    int count() const { return count_; }
    const MeshVertex* data() const { return kept_.data(); }

    /// The smallest kept vertex within the tolerance of p on every axis, or -1.
    int find(const MeshVertex& p) const
    {
        return tree_.search(kept_.data(), BoundingBox(kpLinear::PointFlt(p.x, p.y, p.z), tolerance_));
    }

    int keep(const MeshVertex& p)
    {
        kept_[count_] = p;
        tree_.insert(kept_.data(), count_);
        return count_++;
    }

private:
    // Sized for every input vertex at once, so that the tree's array never moves.
    kp::vector<MeshVertex> kept_;
    KDTree tree_;
    float tolerance_;
    int count_ = 0;
};

// Keeps every vertex of the mesh that finds no kept vertex near it, stripe by stripe; `map` receives the kept
// ones' numbers and -1 for the others.
void insertVertices(const PlacedMesh& mesh, WeldedVertices& welded, kp::vector<int>& map, kpUtil::Progress& progress)
{
    const int n = mesh.numVertices();
    map.assign(n, -1);
    for (int stripe = 0; stripe < numStripes; ++stripe) {
        for (int i = stripe; i < n; i += numStripes) {
            const MeshVertex p = mesh.vertex(i);
            if (welded.find(p) < 0)
                map[i] = welded.keep(p);
        }
        progress.set(double(stripe + 1) / numStripes);
    }
}

// Maps every vertex to the first kept vertex near it. Only a vertex that is not finite finds none; it was kept
// as itself.
void mapVertices(const PlacedMesh& mesh, const WeldedVertices& welded, kp::vector<int>& map, kpUtil::Progress& progress)
{
    const int n = mesh.numVertices();
    const int step = n / numStripes;
    for (int i = 0; i < n; ++i) {
        const int found = welded.find(mesh.vertex(i));
        if (found >= 0)
            map[i] = found;
        assert(map[i] >= 0);
        if (step != 0 && (i + 1) % step == 0)
            progress.set(double(i + 1) / n);
    }
}

} // namespace

class MeshMergeImpl : public kp::ImplBase {
public:
    MeshMergeImpl(CompactMesh& destination, const kp::list<MeshPlacement>& sources, float tolerance)
        : destination_(&destination), sources_(&sources), tolerance_(tolerance)
    {
    }

    void merge(kpUtil::Progress& progress);

private:
    kp::vector<PlacedMesh> placedMeshes() const;
    WeldedVertices mergeVertices(
        const kp::vector<PlacedMesh>& meshes, kp::vector<kp::vector<int>>& maps, kpUtil::Progress& progress) const;

    CompactMesh* destination_;
    const kp::list<MeshPlacement>* sources_;
    float tolerance_;
};

// The destination where it is, then every source that has a mesh, in list order.
kp::vector<PlacedMesh> MeshMergeImpl::placedMeshes() const
{
    kp::vector<PlacedMesh> meshes;
    meshes.push_back(PlacedMesh(*destination_, kpLinear::AffineMatrixFlt::Identity));
    for (const MeshPlacement& source : *sources_)
        if (source.mesh)
            meshes.push_back(PlacedMesh(*source.mesh, source.transform));
    return meshes;
}

WeldedVertices MeshMergeImpl::mergeVertices(
    const kp::vector<PlacedMesh>& meshes, kp::vector<kp::vector<int>>& maps, kpUtil::Progress& progress) const
{
    int total = 0;
    for (const PlacedMesh& mesh : meshes)
        total += mesh.numVertices();
    WeldedVertices welded(total, tolerance_);
    const double perVertex = total > 0 ? 1.0 / total : 0.0;
    kpUtil::Progress pass;
    kpOS::StopWatch watch;

    maps.resize(meshes.size());
    for (int m = 0; m < meshes.size(); ++m) {
        progress.subPhase(meshes[m].numVertices() * insertionShare * perVertex, pass);
        insertVertices(meshes[m], welded, maps[m], pass);
        debugChannel().print(
            m == 0 ? "    mergeVertices: inserted dest: %g s\n" : "    mergeVertices:  insert a src: %g s\n",
            watch.clear());
    }
    for (int m = 0; m < meshes.size(); ++m) {
        progress.subPhase(meshes[m].numVertices() * mappingShare * perVertex, pass);
        mapVertices(meshes[m], welded, maps[m], pass);
        debugChannel().print(
            m == 0 ? "    mergeVertices:  remapped dest: %g s\n" : "    mergeVertices:  remapped a src: %g s\n",
            watch.clear());
    }
    return welded;
}

void MeshMergeImpl::merge(kpUtil::Progress& progress)
{
    kpOS::StopWatch watch;
    debugChannel().print("MeshMerge:  %d source meshes\n", sources_->size());
    const kp::vector<PlacedMesh> meshes = placedMeshes();
    kp::vector<kp::vector<int>> maps;
    const WeldedVertices welded = mergeVertices(meshes, maps, progress);
    debugChannel().print("  mergeVertices: %f s\n", watch.clear());

    kp::vector<MeshTriangle> triangles;
    for (int m = 0; m < meshes.size(); ++m) {
        const CompactMesh& mesh = meshes[m].mesh();
        for (int t = 0; t < mesh.getNumTriangles(); ++t) {
            const MeshTriangle& corners = mesh.getTriangles()[t];
            triangles.push_back({{maps[m][corners[0]], maps[m][corners[1]], maps[m][corners[2]]}});
        }
    }
    // Built aside, since the destination may be one of the sources, and swapped in: it keeps its listeners and
    // nothing else.
    CompactMesh merged(welded.count(), reinterpret_cast<const float*>(welded.data()));
    merged.copyTriangles(triangles.size(), triangles.data());
    destination_->swap(merged);
    debugChannel().print("  mergeTriangles: %f s\n", watch.clear());

    MeshModification notice(*destination_, MeshModification::structureChanged);
    destination_->modified(notice);
}

MeshMerge::MeshMerge(CompactMesh& destination, const kp::list<MeshPlacement>& sources, float tolerance)
{
    if (!(tolerance >= 0))
        throw std::invalid_argument("MeshMerge: the tolerance " + std::to_string(tolerance) + " is not at least 0");
    impl_.reset(new MeshMergeImpl(destination, sources, tolerance));
}

MeshMerge::~MeshMerge() = default;

void MeshMerge::merge(kpUtil::Progress& progress)
{
    impl_->merge(progress);
}

} // namespace kpGeom
