/*
 * Finds the edges where a mesh folds back on itself more sharply than a given angle, and measures
 * its strongest bend. Both work with the angle between the normals of neighbouring triangles,
 * which is 0 on a flat surface and pi on a complete fold, the reverse of the dihedral angle. The
 * edge search is divided among threads by triangle index, each with its own list, and the lists
 * are joined at the end.
 */
#include <kpGeom/analysis/MeshDihedralAngles.h>

#include <kpGeom/core/TriangleUtilities.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <array>

namespace kpGeom {

namespace {

constexpr double pi = 3.141592653589793;

// Rotates cyclically, which keeps the winding: (7,4,9) started at 9 becomes (9,7,4). The vertex a
// must be a corner, since the last position is assumed when the first two do not match.
std::array<int, 3> rotatedToStartAt(const MeshTriangle& tri, int a)
{
    const int k = tri[0] == a ? 0 : (tri[1] == a ? 1 : 2);
    return {tri[k], tri[(k + 1) % 3], tri[(k + 2) % 3]};
}

// The pool drives it in three steps: initialize makes a list per thread, compute fills them and
// finalize joins them. The constructor takes the address of the first vertex, so the mesh must
// have one.
class MeshFindAnglesLessThan : public kpUtil::ThreadedAlg {
public:
    MeshFindAnglesLessThan(
        const CompactMesh& mesh, const MeshAdjTris& adjTris, double limit, MeshDihedralAnglesResult& result)
        : mesh_(mesh), adjTris_(adjTris), coordinates_(&mesh.getVertices()->x), result_(result), limit_(limit)
    {
    }

    // With a list for each thread, compute can append without locking.
    void initialize(int numThreads) override { found_.assign(numThreads, {}); }

    void compute(int thread, int numThreads) override
    {
        const int n = mesh_.getNumTriangles();
        // One thread's range ends where the next begins, so each triangle is handled by one
        // thread.
        const int begin = getBeginIndex(thread, numThreads, n), end = getBeginIndex(thread + 1, numThreads, n);
        const MeshTriangle* triangles = mesh_.getTriangles();
        auto& found = found_[thread];
        found.reserve(3 * static_cast<std::size_t>(end - begin));
        for (int t = begin; t < end; ++t) {
            const auto nt = meshTriNormal(coordinates_, triangles[t].v);
            for (int k = 0; k < 3; ++k) {
                const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
                // Taking only u above t reports a pair once, from its lower triangle, and skips t
                // itself. For t = (4,7,9) and edge 4 to 7, the neighbour (7,4,2) rotates to
                // (4,2,7); its last corner is 7, so it runs the edge the other way and matches.
                for (const int u : adjTris_.triangles(a)) {
                    // Only the consistent neighbour across the edge, running it from b to a.
                    if (u <= t || rotatedToStartAt(triangles[u], a)[2] != b)
                        continue;
                    if (kpLinear::angle(nt, meshTriNormal(coordinates_, triangles[u].v)) >= limit_)
                        found.emplace_back(a, b);
                }
            }
        }
    }

    void finalize() override
    {
        // The first list is swapped in rather than copied. The others follow in thread order,
        // which keeps the edges ordered by their lower triangle.
        result_.edges.swap(found_[0]);
        for (int i = 1; i < found_.size(); ++i)
            result_.edges.insert(result_.edges.end(), found_[i].begin(), found_[i].end());
    }

private:
    const CompactMesh& mesh_;
    const MeshAdjTris& adjTris_;
    const float* coordinates_;
    MeshDihedralAnglesResult& result_;
    kp::vector<kp::vector<std::pair<int, int>>> found_;
    double limit_;
};

} // namespace

// Replaces output with the triangles that contain both ends of a listed edge, in either winding.
// The marks keep a triangle with several such edges from being listed more than once.
void MeshDihedralAnglesResult::getAdjacentTriangles(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, kp::vector<int>& output) const
{
    const MeshTriangle* triangles = mesh.getTriangles();
    BitVector marked(mesh.getNumTriangles());
    for (const auto& [a, b] : edges)
        for (const int t : adjTris.triangles(a))
            if (triangles[t][0] == b || triangles[t][1] == b || triangles[t][2] == b)
                marked.setBit(t);
    output.clear();
    output.reserve(marked.count());
    for (const int t : marked.indices())
        output.push_back(t);
}

void meshFindAnglesLessThan(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, double degrees, MeshDihedralAnglesResult& result)
{
    kpOS::StopWatch watch;
    result.edges.clear();
    // An empty mesh ends with an empty result and never reaches the constructor, which reads the
    // first vertex.
    if (mesh.getNumTriangles() > 0) {
        // Turns the dihedral limit in degrees into a limit between normals in radians. For 30
        // degrees that is 150 degrees, about 2.618: normals 160 degrees apart mean a dihedral
        // angle of 20, and the edge is reported.
        MeshFindAnglesLessThan search(mesh, adjTris, pi - (degrees / 180) * pi, result);
        kpUtil::ThreadPool::get().run(search);
    }
    debugChannel().print("   meshFindAnglesLessThan: %f s\n", watch.stop());
}

// Returns the largest angle between neighbouring normals in radians, or 0 if no two triangles
// share an edge. Unlike the edge search, it does not ask for opposite winding.
double meshMaxDihedralAngle(const CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    // Without vertices there is no element whose address could be taken.
    const float* coordinates = mesh.getNumVertices() > 0 ? &mesh.getVertices()->x : nullptr;
    double largest = 0.0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            // A cyclic rotation keeps the normal, so the stored triangle gives it.
            const int a = triangles[t][k], p = triangles[t][(k + 1) % 3], q = triangles[t][(k + 2) % 3];
            const auto nt = meshTriNormal(coordinates, triangles[t].v);
            for (const int u : adjTris.triangles(a)) {
                if (u <= t)
                    continue;
                const auto around = rotatedToStartAt(triangles[u], a);
                const int x = around[1], y = around[2];
                // Both triangles contain a, so one more common corner makes a shared edge. Such a
                // pair is met from both ends of the edge, which does not alter a maximum.
                if (p == x || p == y || q == x || q == y) {
                    const double bend = kpLinear::angle(nt, meshTriNormal(coordinates, triangles[u].v));
                    if (bend > largest)
                        largest = bend;
                }
            }
        }
    return largest;
}

} // namespace kpGeom
