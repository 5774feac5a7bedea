#include <MeshCheck.h>
#include <MeshShapes.h>
#include <MeshedApart.h>
#include <PlaneSection.h>
#include <PoolSize.h>
#include <ScratchDir.h>

#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/analysis/MeshTriStrip.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshMerge.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/core/TopoMeshConversion.h>
#include <kpGeom/curves/MeshCut.h>
#include <kpGeom/curves/MeshStitch.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpGeom/surface/CatmullClark.h>
#include <kpGeom/surface/HoleFill.h>
#include <kpGeom/surface/MeshOffset.h>
#include <kpGeom/surface/MeshReduce.h>
#include <kpGeom/surface/MeshSmooth.h>
#include <kpGeom/surface/ReparameterizeMesh.h>
#include <kpMesh/MeshAttributes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The library as a host uses it: every OBJ file of the folder named by KPGEOM_CORPUS (generated shapes written as
// OBJ files when it is not set), read as it is and in metres (scaled by 100), goes through the chain of operations
// that a host runs on what its users load. After each step the mesh must be whole and the step's own promise must
// hold, checked here with the independent checkers of the test support; a file that the reader refuses is no
// failure. Every failure names the file and the step. The chain must also give the same arrays, bit for bit, on
// one thread and on eight, and in another process.

using namespace kpGeom;
using namespace kpTest;

namespace {

using Point = kpLinear::Point;

// ---- Independent measures ------------------------------------------------------------------------------------

Point positionOf(const CompactMesh& mesh, int v)
{
    const MeshVertex& p = mesh.getVertices()[v];
    return Point(p[0], p[1], p[2]);
}

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

struct Box {
    Point min {1e300, 1e300, 1e300};
    Point max {-1e300, -1e300, -1e300};

    void add(const Point& p)
    {
        min = Point(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = Point(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    bool empty() const { return min.x > max.x; }
    double diagonal() const { return empty() ? 0.0 : (max - min).length(); }
    Point centre() const { return Point(0.5 * (min.x + max.x), 0.5 * (min.y + max.y), 0.5 * (min.z + max.z)); }
    bool contains(const Point& p, double margin) const
    {
        return p.x >= min.x - margin && p.x <= max.x + margin && p.y >= min.y - margin && p.y <= max.y + margin &&
            p.z >= min.z - margin && p.z <= max.z + margin;
    }
    // How far a float position computed inside the box may lie from the point it stands for: half a unit in the
    // last place at the size of the coordinates, in each of three. A small part far from the origin (coordinates
    // near 43, cells 1/16 wide) is off a plane by 1.5e-6 through rounding alone.
    double rounding() const
    {
        if (empty())
            return 0.0;
        const double largest = std::max(
            {std::abs(min.x), std::abs(min.y), std::abs(min.z), std::abs(max.x), std::abs(max.y), std::abs(max.z)});
        return 3 * 0x1p-24 * largest;
    }
};

// A measure for a message, with the digits that tell it from another.
std::string numberText(double x)
{
    std::ostringstream out;
    out.precision(9);
    out << x;
    return out.str();
}

// The box of the finite vertices that triangles use.
Box usedBox(const CompactMesh& mesh)
{
    Box box;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const Point p = positionOf(mesh, mesh.getTriangles()[t][k]);
            if (finite(p))
                box.add(p);
        }
    return box;
}

// Sides of triangles that exactly one triangle has, as (from, to) in its winding.
std::vector<std::pair<int, int>> boundarySides(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.getTriangles()[t][k], b = mesh.getTriangles()[t][(k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::vector<std::pair<int, int>> sides;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.getTriangles()[t][k], b = mesh.getTriangles()[t][(k + 1) % 3];
            if (uses[{std::min(a, b), std::max(a, b)}] == 1)
                sides.emplace_back(a, b);
        }
    return sides;
}

using Position = std::array<float, 3>;

Position exactPosition(const CompactMesh& mesh, int v)
{
    const MeshVertex& p = mesh.getVertices()[v];
    return {p[0], p[1], p[2]};
}

double meanEdgeLength(const CompactMesh& mesh)
{
    double sum = 0;
    int count = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const double length =
                (positionOf(mesh, mesh.getTriangles()[t][k]) - positionOf(mesh, mesh.getTriangles()[t][(k + 1) % 3]))
                    .length();
            if (std::isfinite(length)) {
                sum += length;
                ++count;
            }
        }
    return count > 0 ? sum / count : 0.0;
}

std::set<Position> positionsOf(const CompactMesh& mesh)
{
    std::set<Position> positions;
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        positions.insert(exactPosition(mesh, v));
    return positions;
}

std::set<Position> boundaryPositions(const CompactMesh& mesh)
{
    std::set<Position> positions;
    for (auto [a, b] : boundarySides(mesh)) {
        positions.insert(exactPosition(mesh, a));
        positions.insert(exactPosition(mesh, b));
    }
    return positions;
}

// The distance from p to the closed triangle (a, b, c), by its regions.
double pointTriangleDistance(const Point& p, const Point& a, const Point& b, const Point& c)
{
    const kpLinear::Vector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = kpLinear::dot(ab, ap), d2 = kpLinear::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return (p - a).length();
    const kpLinear::Vector bp = p - b;
    const double d3 = kpLinear::dot(ab, bp), d4 = kpLinear::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return (p - b).length();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (p - (a + ab * (d1 / (d1 - d3)))).length();
    const kpLinear::Vector cp = p - c;
    const double d5 = kpLinear::dot(ab, cp), d6 = kpLinear::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return (p - c).length();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (p - (a + ac * (d2 / (d2 - d6)))).length();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).length();
    const double denominator = va + vb + vc;
    if (!(std::abs(denominator) > 0)) // no area: the nearest of its sides
        return std::min({(p - a).length(), (p - b).length(), (p - c).length()});
    return (p - (a + ab * (vb / denominator) + ac * (vc / denominator))).length();
}

double bruteForceDistance(const CompactMesh& mesh, const Point& p)
{
    double best = 1e300;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        best = std::min(best,
            pointTriangleDistance(p, positionOf(mesh, tri[0]), positionOf(mesh, tri[1]), positionOf(mesh, tri[2])));
    }
    return best;
}

// Which vertices each vertex shares a side of a triangle with, and which lie on a side that one triangle has.
struct Rings {
    std::vector<std::set<int>> neighbours;
    std::vector<bool> onBoundary;

    explicit Rings(const CompactMesh& mesh) : neighbours(mesh.getNumVertices()), onBoundary(mesh.getNumVertices())
    {
        for (int t = 0; t < mesh.getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int a = mesh.getTriangles()[t][k], b = mesh.getTriangles()[t][(k + 1) % 3];
                neighbours[a].insert(b);
                neighbours[b].insert(a);
            }
        for (auto [a, b] : boundarySides(mesh))
            onBoundary[a] = onBoundary[b] = true;
    }

    std::vector<int> interiorNeighbours(int u) const
    {
        std::vector<int> inside;
        for (int t : neighbours[u])
            if (!onBoundary[t])
                inside.push_back(t);
        return inside;
    }
};

// The bi-Laplacian of the umbrella operator at v as weights of the positions: the sum of the umbrellas at v's
// neighbours less their count times the umbrella at v, the umbrella at u being the sum of u's neighbours less their
// count times u, over the neighbours off the boundary only.
std::map<int, double> biLaplacianWeights(const Rings& rings, int v)
{
    std::map<int, double> weights;
    const auto addUmbrella = [&](int u, double scale) {
        const std::vector<int> inside = rings.interiorNeighbours(u);
        for (int t : inside)
            weights[t] += scale;
        weights[u] -= scale * static_cast<double>(inside.size());
    };
    const std::vector<int> ring = rings.interiorNeighbours(v);
    addUmbrella(v, -static_cast<double>(ring.size()));
    for (int u : ring)
        addUmbrella(u, 1.0);
    return weights;
}

// The positions of the `free` vertices at which the bi-Laplacian vanishes at each of them, every other vertex held:
// the smooth surface that filling promises over a hole with these vertices inside. A dense elimination with partial
// pivoting, for the handful of vertices of one hole.
std::vector<Point> fairedPositions(const CompactMesh& mesh, const Rings& rings, const std::vector<int>& free)
{
    const int m = static_cast<int>(free.size());
    std::map<int, int> unknown;
    for (int i = 0; i < m; ++i)
        unknown[free[i]] = i;
    // Row i: m coefficients, then the three right-hand sides.
    std::vector<std::vector<double>> rows(m, std::vector<double>(m + 3, 0.0));
    for (int i = 0; i < m; ++i)
        for (auto [u, weight] : biLaplacianWeights(rings, free[i])) {
            if (const auto found = unknown.find(u); found != unknown.end()) {
                rows[i][found->second] += weight;
                continue;
            }
            const Point p = positionOf(mesh, u);
            for (int c = 0; c < 3; ++c)
                rows[i][m + c] -= weight * p[c];
        }
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::abs(rows[r][col]) > std::abs(rows[pivot][col]))
                pivot = r;
        std::swap(rows[col], rows[pivot]);
        for (int r = col + 1; r < m; ++r) {
            const double factor = rows[r][col] / rows[col][col];
            for (int k = col; k < m + 3; ++k)
                rows[r][k] -= factor * rows[col][k];
        }
    }
    std::vector<Point> positions(m);
    for (int i = m - 1; i >= 0; --i)
        for (int c = 0; c < 3; ++c) {
            double sum = rows[i][m + c];
            for (int k = i + 1; k < m; ++k)
                sum -= rows[i][k] * positions[k][c];
            positions[i][c] = sum / rows[i][i];
        }
    return positions;
}

// The triangle with its smallest corner first, winding kept.
std::array<int, 3> canonical(int a, int b, int c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// A 64-bit FNV-1a hash of bytes, fed array by array.
class Hash {
public:
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
    }
    void add(int n) { add(&n, sizeof n); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 1469598103934665603ull;
};

void addSequence(Hash& hash, const MeshSequence& sequence)
{
    hash.add(sequence.size());
    hash.add(sequence.points().data(), sequence.points().size() * sizeof(int));
    hash.add(sequence.lengths().data(), sequence.lengths().size() * sizeof(int));
}

// Every array of the mesh: channels by name, triangles, triangle normals, lines and every sequence.
std::string digestOf(const CompactMesh& mesh)
{
    Hash hash;
    hash.add(mesh.getNumVertices());
    for (int c = 0; c < mesh.getNumAttributes(); ++c) {
        const MeshAttributes& channel = *mesh.getAttributes(c);
        const std::string name = channel.getName().c_str();
        hash.add(name.data(), name.size());
        hash.add(channel.asFloat(),
            sizeof(float) * static_cast<std::size_t>(channel.getNumElements()) * channel.getNumComponents());
    }
    hash.add(mesh.getNumTriangles());
    hash.add(mesh.getTriangles(), sizeof(MeshTriangle) * static_cast<std::size_t>(mesh.getNumTriangles()));
    if (mesh.hasTriangleNormals())
        hash.add(mesh.getTriangleNormals(), sizeof(MeshNormal) * static_cast<std::size_t>(mesh.getNumTriangles()));
    hash.add(mesh.getNumLines());
    hash.add(mesh.getLines(), sizeof(MeshLine) * static_cast<std::size_t>(mesh.getNumLines()));
    for (const MeshSequence* sequence :
        {&mesh.getLineStrips(), &mesh.getTriStrips(), &mesh.getTriFans(), &mesh.getPolys()})
        addSequence(hash, *sequence);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.value()));
    return text;
}

// What the topology of a mesh is, as the independent checkers see it.
// V - E + F over the vertices that triangles use.
int surfaceEuler(const CompactMesh& mesh)
{
    std::vector<char> used(mesh.getNumVertices(), 0);
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            used[mesh.getTriangles()[t][k]] = 1;
    return eulerCharacteristic(mesh) - static_cast<int>(std::count(used.begin(), used.end(), 0));
}

struct Shape {
    bool manifoldOriented = false;
    int euler = 0;
    int loops = 0;
    int components = 0;

    explicit Shape(const CompactMesh& mesh)
        : manifoldOriented(checkManifoldOriented(mesh).empty()),
          euler(surfaceEuler(mesh)),
          loops(boundaryLoops(mesh)),
          components(kpTest::components(mesh))
    {
    }
};

// ---- The chain ------------------------------------------------------------------------------------------------

struct Finding {
    std::string where;
    std::string problem;
};

// Runs the chain on one file at one scale, collecting findings and the digest of every step's result.
class Chain {
public:
    Chain(std::string file, ObjFileUnitsType units, std::vector<Finding>& findings)
        : file_(std::move(file)), units_(units), findings_(&findings)
    {
    }

    // The digest lines, one per step that ran.
    const std::string& digest() const { return digest_; }

    void run()
    {
        if (!step("read", [&] { return read(); }))
            return;
        step("stitch as read", [&] { return stitchAsRead(); });
        step("weld", [&] { return weld(); });
        step("repair", [&] { return repair(); });
        step("fill holes", [&] { return fillHoles(); });
        step("decimate to a fraction", [&] { return reduceToFraction(); });
        step("decimate within a tolerance", [&] { return reduceWithTolerance(); });
        step("fill a hole cut out", [&] { return fillCutOutHole(); });
        step("smooth", [&] { return smooth(); });
        step("offset", [&] { return offset(); });
        step("subdivide", [&] { return subdivide(); });
        step("flatten", [&] { return flatten(); });
        const bool cut = step("cut along a plane section", [&] { return cutAlongSection(); });
        step("stitch", [&] { return stitch(cut); });
        step("strips", [&] { return strips(); });
        step("write and read back", [&] { return writeAndReadBack(); });
    }

private:
    // Runs one step and checks that the mesh is whole after it; false when the chain cannot go on from it or the
    // step did nothing that the next steps rely on.
    bool step(const char* name, const std::function<bool()>& body)
    {
        step_ = name;
        const int trianglesBefore = mesh_.getNumTriangles();
        const double areaBefore = area(mesh_);
        bool done = false;
        try {
            done = body();
        } catch (const std::exception& e) {
            fail(std::string("threw: ") + e.what());
            return false;
        }
        if (const std::string problem = checkMesh(mesh_); !problem.empty())
            fail("mesh not whole: " + problem);
        // What a step leaves of a surface is told here, not three steps later.
        if (trianglesBefore > 0 && mesh_.getNumTriangles() == 0)
            fail("left no triangle of " + std::to_string(trianglesBefore));
        else if (areaBefore > 0 && !(area(mesh_) > 0))
            fail("left no area of " + numberText(areaBefore));
        digest_ += step_ + " " + digestOf(mesh_) + "\n";
        return done;
    }

    // Adds the result of a side branch to the digest of the step.
    void digestBranch(const CompactMesh& result) { digest_ += step_ + " branch " + digestOf(result) + "\n"; }

    void fail(const std::string& problem)
    {
        findings_->push_back({std::filesystem::path(file_).filename().string() +
                (units_ == ObjFileUnitsType::Meters ? " (x100)" : "") + ": " + step_,
            problem});
    }
    void expect(bool holds, const std::string& problem)
    {
        if (!holds)
            fail(problem);
    }

    // The extent of the surface; not for use in a loop over the mesh.
    double size() const { return std::max(usedBox(mesh_).diagonal(), 1e-30); }

    bool read()
    {
        if (!meshReadObj(mesh_, kpOS::Filename(file_.c_str()), true, units_)) {
            std::printf("%s: refused by the reader\n", file_.c_str());
            return false;
        }
        if (mesh_.getNumTriangles() == 0 && mesh_.getNumPolys() > 0)
            meshTriangulate(mesh_);
        return mesh_.getNumTriangles() > 0;
    }

    // Joins vertices that lie within a millionth of the model's size, as a host does with patches that meet.
    bool weld()
    {
        const int vertices = mesh_.getNumVertices(), triangles = mesh_.getNumTriangles();
        const std::set<Position> before = positionsOf(mesh_);
        const auto tolerance = static_cast<float>(1e-6 * size());
        kpUtil::Progress progress;
        MeshMerge(mesh_, {}, tolerance).merge(progress);
        expect(mesh_.getNumTriangles() == triangles, "the weld changed the triangle count");
        expect(mesh_.getNumVertices() <= vertices, "the weld added vertices");
        for (int v = 0; v < mesh_.getNumVertices(); ++v)
            if (!before.contains(exactPosition(mesh_, v))) {
                fail("a welded vertex is at no position of the input");
                break;
            }
        // The vertices kept lie apart, so welding again joins nothing.
        CompactMesh again(mesh_);
        MeshMerge(again, {}, tolerance).merge(progress);
        expect(again.getNumVertices() == mesh_.getNumVertices(), "a second weld joined more vertices");
        return true;
    }

    bool repair()
    {
        const int triangles = mesh_.getNumTriangles();
        bool repaired = false;
        MeshRepair(mesh_).repairAll(&repaired);
        expect(mesh_.getNumTriangles() <= triangles, "the repair added triangles");
        if (repaired) {
            const std::string problem = checkManifoldOriented(mesh_);
            expect(problem.empty(), "reported repaired but " + problem);
            for (int t = 0; t < mesh_.getNumTriangles(); ++t) {
                const MeshTriangle& tri = mesh_.getTriangles()[t];
                if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) {
                    fail("reported repaired but a triangle repeats a corner");
                    break;
                }
            }
        }
        return repaired;
    }

    bool fillHoles()
    {
        SimpleMeshCache cache;
        const auto boundaries = cache.getBoundaries(mesh_);
        if (boundaries->empty())
            return false;
        const Shape before(mesh_);
        const int vertices = mesh_.getNumVertices();
        // Every loop but the longest, which is taken for the border of an open surface (a terrain, a bust).
        int longest = 0;
        for (int k = 1; k < boundaries->size(); ++k)
            if (boundaries->getLength(k) > boundaries->getLength(longest))
                longest = k;
        Box loopBox;
        kp::list<int> holes;
        for (int k = 0; k < boundaries->size(); ++k)
            if (k != longest) {
                holes.push_back(k);
                for (int v : (*boundaries)[k])
                    loopBox.add(positionOf(mesh_, v));
            }
        if (holes.empty())
            return false;
        kpUtil::Progress progress;
        const int filled = meshHoleFill(mesh_, *cache.getAdjTris(mesh_), *cache.getAdjVertices(mesh_), *boundaries,
            holes, HoleQuality::Fair, progress);
        const Shape after(mesh_);
        expect(filled >= 0 && filled <= static_cast<int>(holes.size()), "filled " + std::to_string(filled) + " holes");
        if (before.manifoldOriented) {
            expect(after.manifoldOriented, "the surface is no longer manifold and oriented");
            expect(after.loops == before.loops - filled,
                std::to_string(before.loops) + " loops less " + std::to_string(filled) + " filled left " +
                    std::to_string(after.loops));
        }
        // A patch continues the surface around its hole: no new vertex strays far from the loops.
        const double margin = 0.5 * loopBox.diagonal();
        for (int v = vertices; v < mesh_.getNumVertices(); ++v)
            if (!loopBox.contains(positionOf(mesh_, v), margin)) {
                fail("a patch vertex lies far from every hole");
                break;
            }
        return filled > 0;
    }

    // A side branch: the two rings of triangles around a vertex are cut out of the surface and the hole is filled
    // again; the patch must lie near the surface that was cut out.
    bool fillCutOutHole()
    {
        const Shape before(mesh_);
        if (!before.manifoldOriented || mesh_.getNumTriangles() < 100)
            return false;
        std::vector<std::vector<int>> trianglesOf(mesh_.getNumVertices());
        for (int t = 0; t < mesh_.getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k)
                trianglesOf[mesh_.getTriangles()[t][k]].push_back(t);
        const int centre = mesh_.getTriangles()[mesh_.getNumTriangles() / 3][0];
        std::set<int> ring, cut;
        for (int t : trianglesOf[centre])
            for (int k = 0; k < 3; ++k)
                ring.insert(mesh_.getTriangles()[t][k]);
        for (int v : ring)
            cut.insert(trianglesOf[v].begin(), trianglesOf[v].end());
        // A hole that reaches the boundary would join a loop that was there before.
        for (auto [a, b] : boundarySides(mesh_))
            if (std::any_of(trianglesOf[a].begin(), trianglesOf[a].end(), [&](int t) { return cut.contains(t); }) ||
                std::any_of(trianglesOf[b].begin(), trianglesOf[b].end(), [&](int t) { return cut.contains(t); }))
                return false;
        double radius = 0;
        std::vector<MeshTriangle> kept;
        for (int t = 0; t < mesh_.getNumTriangles(); ++t) {
            if (!cut.contains(t)) {
                kept.push_back(mesh_.getTriangles()[t]);
                continue;
            }
            for (int k = 0; k < 3; ++k)
                radius = std::max(
                    radius, (positionOf(mesh_, mesh_.getTriangles()[t][k]) - positionOf(mesh_, centre)).length());
        }
        CompactMesh holed(mesh_);
        holed.copyTriangles(static_cast<int>(kept.size()), kept.data());
        const Shape cutOut(holed);
        if (cutOut.loops != before.loops + 1 || !cutOut.manifoldOriented)
            return false; // the rings pinched the surface: no simple hole
        const int vertices = holed.getNumVertices();
        SimpleMeshCache cache;
        const auto boundaries = cache.getBoundaries(holed);
        // The loop that passes a corner of a cut triangle.
        kp::list<int> holes;
        for (int k = 0; k < boundaries->size(); ++k)
            if (std::any_of((*boundaries)[k].begin(), (*boundaries)[k].end(), [&](int v) {
                    return std::any_of(
                        trianglesOf[v].begin(), trianglesOf[v].end(), [&](int t) { return cut.contains(t); });
                }))
                holes.push_back(k);
        kpUtil::Progress progress;
        const int filled = meshHoleFill(holed, *cache.getAdjTris(holed), *cache.getAdjVertices(holed), *boundaries,
            holes, HoleQuality::Fair, progress);
        digestBranch(holed);
        if (const std::string problem = checkMesh(holed); !problem.empty())
            fail("filled mesh not whole: " + problem);
        expect(filled == 1, "filled " + std::to_string(filled) + " of the hole cut out");
        const Shape after(holed);
        expect(after.manifoldOriented && after.loops == before.loops && after.euler == before.euler,
            "the filled surface does not have the topology it had before the cut");
        // Fairing's promise: the bi-Laplacian vanishes at every new vertex, up to the rounding of the float positions
        // that it is taken from.
        const Rings filledRings(holed);
        const double rounding = usedBox(holed).rounding();
        for (int v = vertices; v < holed.getNumVertices(); ++v) {
            kpLinear::Vector sum(0, 0, 0);
            double weights = 0;
            for (auto [u, weight] : biLaplacianWeights(filledRings, v)) {
                sum += (positionOf(holed, u) - Point(0, 0, 0)) * weight;
                weights += std::abs(weight);
            }
            if (!(sum.length() <= weights * rounding)) {
                fail("the bi-Laplacian at a patch vertex is " + numberText(sum.length()) +
                    ", its positions' rounding " + numberText(weights * rounding));
                break;
            }
        }
        // The patch lies near the smooth surface that the surface around the hole gives: the surface that was cut
        // out with its inner vertices faired. Where that surface is smooth, it is the one that was cut out; a crease
        // or groove that ran inside the hole leaves no trace around it for a fill to follow.
        std::set<int> keptCorners, innerVertices;
        for (const MeshTriangle& t : kept)
            keptCorners.insert({t[0], t[1], t[2]});
        for (int t : cut)
            for (int k = 0; k < 3; ++k)
                if (!keptCorners.contains(mesh_.getTriangles()[t][k]))
                    innerVertices.insert(mesh_.getTriangles()[t][k]);
        const std::vector<int> inner(innerVertices.begin(), innerVertices.end());
        const std::vector<Point> smooth = fairedPositions(mesh_, Rings(mesh_), inner);
        CompactMesh faired(mesh_);
        for (int i = 0; i < static_cast<int>(inner.size()); ++i)
            for (int c = 0; c < 3; ++c)
                faired.getVertices()[inner[i]][c] = static_cast<float>(smooth[i][c]);
        for (int v = vertices; v < holed.getNumVertices(); ++v)
            if (!(bruteForceDistance(faired, positionOf(holed, v)) <= 0.3 * radius)) {
                fail("a patch vertex lies " +
                    std::to_string(bruteForceDistance(faired, positionOf(holed, v)) / radius) +
                    " hole radii off the faired surface that was cut out");
                break;
            }
        return filled == 1;
    }

    // Decimation keeps what it promises about the surface: manifold and oriented stay so, the genus and the
    // boundary loops are kept, and boundary vertices never go.
    void expectSurfaceKept(const Shape& before, const std::set<Position>& boundary)
    {
        const Shape after(mesh_);
        if (before.manifoldOriented) {
            expect(after.manifoldOriented, "the surface is no longer manifold and oriented");
            expect(after.euler == before.euler,
                "Euler characteristic " + std::to_string(before.euler) + " became " + std::to_string(after.euler));
            expect(after.loops == before.loops,
                std::to_string(before.loops) + " boundary loops became " + std::to_string(after.loops));
        }
        const std::set<Position> kept = positionsOf(mesh_);
        for (const Position& p : boundary)
            if (!kept.contains(p)) {
                fail("a boundary vertex went");
                break;
            }
    }

    // No removal leaves a fold where there was none: an edge whose two triangles turn back on each other by more
    // than 154 degrees. A closed surface keeps a volume, of the sign it had.
    struct Folds {
        int folded = 0;
        double closedVolume = 0;

        explicit Folds(const CompactMesh& mesh)
            : folded(foldedEdges(mesh, 154)),
              closedVolume(checkClosedAndOriented(mesh).empty() ? signedVolume(mesh) : 0.0)
        {
        }
    };

    void expectNoFoldMade(const Folds& before)
    {
        const Folds after(mesh_);
        expect(after.folded <= before.folded,
            std::to_string(before.folded) + " folded edges became " + std::to_string(after.folded));
        if (before.closedVolume != 0)
            expect(after.closedVolume / before.closedVolume > 0,
                "a closed surface of volume " + std::to_string(before.closedVolume) + " has volume " +
                    std::to_string(after.closedVolume));
    }

    bool reduceToFraction()
    {
        const Shape before(mesh_);
        const Folds foldsBefore(mesh_);
        const std::set<Position> boundary = boundaryPositions(mesh_);
        const int vertices = mesh_.getNumVertices();
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        // Halved, and brought down to a size at which the corpus runs quickly.
        const double fraction = std::min(0.5, 1500.0 / std::max(vertices, 1));
        meshReduceToFraction(mesh_, fraction, progress, removed);
        expect(mesh_.getNumVertices() >= static_cast<int>(vertices * fraction), "decimated below the target");
        expect(static_cast<int>(removed.size()) == vertices - mesh_.getNumVertices(),
            "the removed positions do not count the vertices that went");
        expectSurfaceKept(before, boundary);
        expectNoFoldMade(foldsBefore);
        return true;
    }

    bool reduceWithTolerance()
    {
        const Shape before(mesh_);
        const Folds foldsBefore(mesh_);
        const std::set<Position> boundary = boundaryPositions(mesh_);
        const double tolerance = 1e-3 * size();
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        const double largest = meshReduceWithTolerance(mesh_, tolerance, progress, removed);
        expect(largest <= tolerance, "reported a distance beyond the tolerance");
        expectSurfaceKept(before, boundary);
        expectNoFoldMade(foldsBefore);
        // Some of the removed positions, measured against the whole surface the slow way.
        constexpr int samples = 24;
        const int count = static_cast<int>(removed.size());
        const double slack = tolerance * 1e-6 + 1e-6 * size();
        for (int i = 0; i < samples && i < count; ++i) {
            const Point& p = removed[i * count / std::min(samples, count)];
            if (bruteForceDistance(mesh_, p) > tolerance + slack) {
                fail("a removed position lies beyond the tolerance from the surface");
                break;
            }
        }
        return true;
    }

    bool smooth()
    {
        // Laplacian: each vertex goes to the mean of its neighbours, all moves computed from the old positions.
        std::vector<std::set<int>> neighbours(mesh_.getNumVertices());
        for (int t = 0; t < mesh_.getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int a = mesh_.getTriangles()[t][k], b = mesh_.getTriangles()[t][(k + 1) % 3];
                if (a != b) {
                    neighbours[a].insert(b);
                    neighbours[b].insert(a);
                }
            }
        const CompactMesh old(mesh_);
        const double slack = 1e-5 * size();
        SimpleMeshCache cache;
        mesh_.getSelectedVertices().setAll();
        kpUtil::Progress progress;
        meshSmoothLaplacian(mesh_, *cache.getAdjVertices(mesh_), progress);
        for (int v = 0; v < mesh_.getNumVertices(); ++v) {
            Point sum(0, 0, 0);
            int n = 0;
            for (int w : neighbours[v])
                if (const Point p = positionOf(old, w); finite(p)) {
                    sum = sum + (p - Point(0, 0, 0));
                    ++n;
                }
            const Point expected = n > 0 ? Point(sum.x / n, sum.y / n, sum.z / n) : positionOf(old, v);
            const Point moved = positionOf(mesh_, v);
            if (finite(expected) && !((moved - expected).length() <= slack)) {
                fail("vertex " + std::to_string(v) + " is not at the mean of its neighbours");
                break;
            }
        }

        // Bilateral: every vertex moves along its normal only.
        meshComputeNormals(mesh_);
        const CompactMesh beforeBilateral(mesh_);
        mesh_.getSelectedVertices().setAll();
        meshSmoothBilateral(mesh_, *cache.getAdjVertices(mesh_), 2 * meanEdgeLength(mesh_), progress);
        for (int v = 0; v < mesh_.getNumVertices(); ++v) {
            const kpLinear::Vector move = positionOf(mesh_, v) - positionOf(beforeBilateral, v);
            const MeshNormal& n = mesh_.getNormals()[v];
            const kpLinear::Vector normal(n[0], n[1], n[2]);
            if (finite(positionOf(beforeBilateral, v)) &&
                !(kpLinear::cross(move, normal).length() <= slack * std::max(1.0, normal.length()))) {
                fail("vertex " + std::to_string(v) + " moved off its normal");
                break;
            }
        }
        mesh_.clearSelection();
        return true;
    }

    // A side branch: the shell is checked and dropped.
    bool offset()
    {
        if (mesh_.getNumTriangles() == 0)
            return false;
        const Shape before(mesh_);
        SimpleMeshCache cache;
        const auto octree = cache.getOctree(mesh_, 0);
        const auto boundaries = cache.getBoundaries(mesh_);
        const auto adjacency = cache.getAdjTris(mesh_);
        MeshOffset offset(mesh_, *octree, *boundaries, *adjacency, 0.01 * size());
        const std::unique_ptr<CompactMesh> shell(offset.calculate(true));
        if (!shell) {
            fail("no shell");
            return false;
        }
        digestBranch(*shell);
        if (const std::string problem = checkMesh(*shell); !problem.empty())
            fail("shell not whole: " + problem);
        if (before.manifoldOriented) {
            // The shell doubles the surface: its walls join copies of the same boundaries.
            const std::string closed = checkClosedAndOriented(*shell);
            expect(closed.empty(), "the shell is not closed and oriented: " + closed);
            const int euler = surfaceEuler(*shell);
            expect(euler == 2 * before.euler,
                "shell Euler characteristic " + std::to_string(euler) + " for a surface of " +
                    std::to_string(before.euler));
        }
        return true;
    }

    // A side branch: one level of the whole mesh, checked and dropped.
    bool subdivide()
    {
        const Shape before(mesh_);
        if (!before.manifoldOriented)
            return false;
        SimpleMeshCache cache;
        CompactMesh all(mesh_);
        all.getSelectedTriangles().setAll();
        all.getSelectedVertices().setAll();
        MeshConvertRep rep(all, *cache.getAdjTris(all));
        const std::unique_ptr<TopoMesh> subdivided(computeSubdivMesh(rep.extract(), 1));
        const std::unique_ptr<CompactMesh> result(meshConvertRep(*subdivided));
        digestBranch(*result);
        if (const std::string problem = checkMesh(*result); !problem.empty())
            fail("result not whole: " + problem);
        expect(result->getNumTriangles() == 6 * mesh_.getNumTriangles(),
            std::to_string(result->getNumTriangles()) + " triangles from " + std::to_string(mesh_.getNumTriangles()));
        const Shape after(*result);
        expect(after.manifoldOriented, "the result is not manifold and oriented");
        expect(after.euler == before.euler && after.loops == before.loops,
            "the topology changed: Euler characteristic " + std::to_string(after.euler) + ", " +
                std::to_string(after.loops) + " loops");
        return true;
    }

    bool flatten()
    {
        const Shape shape(mesh_);
        if (shape.components != 1)
            return false; // flattening takes one connected surface
        const CompactMesh before(mesh_);
        kpUtil::Progress progress;
        const bool flattened = reparameterizeMesh(mesh_).flatten(progress);
        expect(mesh_.getNumVertices() == before.getNumVertices() &&
                std::equal(mesh_.triangleIndices().begin(), mesh_.triangleIndices().end(),
                    before.triangleIndices().begin(), before.triangleIndices().end()) &&
                std::memcmp(mesh_.getVertices(), before.getVertices(),
                    sizeof(MeshVertex) * static_cast<std::size_t>(before.getNumVertices())) == 0,
            "flattening changed the vertices or triangles");
        if (!flattened)
            return false;
        if (!mesh_.getUVs()) {
            fail("flattened without UVs");
            return false;
        }
        double lowU = 1e300, lowV = 1e300, highU = -1e300, highV = -1e300;
        for (int t = 0; t < mesh_.getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k) {
                const MeshUV& uv = mesh_.getUVs()[mesh_.getTriangles()[t][k]];
                if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) {
                    fail("a UV is not finite");
                    return false;
                }
                lowU = std::min<double>(lowU, uv.u), highU = std::max<double>(highU, uv.u);
                lowV = std::min<double>(lowV, uv.v), highV = std::max<double>(highV, uv.v);
            }
        // A disk is flattened as it is, and its layout spans [0, 1] along its longer side; a mesh that had to be
        // cut shows one side of each cut, within the same square.
        constexpr double slack = 1e-5;
        const bool disk = shape.loops == 1 && shape.euler == 1;
        expect(lowU >= -slack && lowV >= -slack && highU <= 1 + slack && highV <= 1 + slack &&
                (!disk || std::abs(std::max(highU - lowU, highV - lowV) - 1) <= slack),
            "the layout spans [" + std::to_string(lowU) + ", " + std::to_string(highU) + "] x [" +
                std::to_string(lowV) + ", " + std::to_string(highV) + "], not [0, 1] along its longer side");
        return true;
    }

    bool cutAlongSection()
    {
        const Shape before(mesh_);
        const Box box = usedBox(mesh_);
        SectionPlane plane;
        plane.normal = kpLinear::Vector(0.36, 0.48, 0.8); // no axis, so that grids are crossed at an angle
        plane.offset = kpLinear::dot(plane.normal, box.centre() - Point(0, 0, 0)) + 1e-4 * box.diagonal();
        const CoordCurves curves = planeSection(mesh_, plane, 1e-9 * box.diagonal());
        if (curves.empty())
            return false;
        const std::set<Position> oldBoundary = boundaryPositions(mesh_);
        const double areaBefore = area(mesh_);
        before_ = mesh_;
        const double tolerance = 1e-6 * box.diagonal();
        mesh_.getSelectedTriangles().setAll();
        mesh_.getSelectedVertices().setAll();
        SimpleMeshCache cache;
        const CompactMeshCutResult result = meshCut(mesh_, *cache.getAdjTris(mesh_), curves, tolerance);
        if (!result) {
            mesh_.clearSelection();
            // Where every point of the section coincides nothing is left to cut along: a refusal. Otherwise a cut
            // refuses only a surface that is not manifold and oriented.
            expect(result.getStatus() == CompactMeshCutResult::CutNothingLeft || !before.manifoldOriented,
                "status " + std::to_string(result.getStatus()));
            return false;
        }
        if (before.manifoldOriented) {
            const std::string problem = checkManifoldOriented(mesh_);
            expect(problem.empty(), "the surface is no longer manifold and oriented: " + problem);
        }
        // A new vertex lies on the section within the tolerance, and its float position within rounding of that.
        const double onSection = 1.1 * tolerance + box.rounding();
        // The cut only adds vertices on the section, and flips edges near it: every vertex is an old one or lies
        // on the section and on the old surface.
        const std::set<Position> oldVertices = positionsOf(before_);
        int measured = 0;
        for (int v = 0; v < mesh_.getNumVertices(); ++v) {
            if (oldVertices.contains(exactPosition(mesh_, v)))
                continue;
            const Point p = positionOf(mesh_, v);
            if (!(std::abs(plane.distance(p)) <= onSection)) {
                fail("new vertex " + std::to_string(v) + " lies off the section");
                break;
            }
            if (++measured <= 24 && !(bruteForceDistance(before_, p) <= onSection)) {
                fail("new vertex " + std::to_string(v) + " lies off the surface");
                break;
            }
        }
        // Every old vertex off the section is kept, where it was.
        const std::set<Position> kept = positionsOf(mesh_);
        for (int v = 0; v < before_.getNumVertices(); ++v) {
            const Point p = positionOf(before_, v);
            if (finite(p) && std::abs(plane.distance(p)) > onSection && !kept.contains(exactPosition(before_, v))) {
                fail("old vertex " + std::to_string(v) + ", off the section, went");
                break;
            }
        }
        // The new boundary runs along the section; the old one stays where it was.
        double newBoundary = 0;
        for (auto [a, b] : boundarySides(mesh_)) {
            for (int v : {a, b})
                if (std::abs(plane.distance(positionOf(mesh_, v))) > onSection &&
                    !oldBoundary.contains(exactPosition(mesh_, v))) {
                    fail("a boundary vertex lies off the section and off the old boundary");
                    return true;
                }
            if (!oldBoundary.contains(exactPosition(mesh_, a)) || !oldBoundary.contains(exactPosition(mesh_, b)))
                newBoundary += kpLinear::distance(positionOf(mesh_, a), positionOf(mesh_, b));
        }
        // The surface is kept: a removed boundary vertex lies within 1.1 tolerances of the segment between its
        // neighbours, along the new boundary, and each triangle the cut made has its area from rounded corners.
        std::set<std::array<Position, 3>> oldTriangles;
        const auto corners = [](const CompactMesh& mesh, int t) {
            const MeshTriangle& tri = mesh.getTriangles()[t];
            std::array<Position, 3> at {
                exactPosition(mesh, tri[0]), exactPosition(mesh, tri[1]), exactPosition(mesh, tri[2])};
            std::rotate(at.begin(), std::min_element(at.begin(), at.end()), at.end());
            return at;
        };
        for (int t = 0; t < before_.getNumTriangles(); ++t)
            oldTriangles.insert(corners(before_, t));
        double madePerimeter = 0;
        for (int t = 0; t < mesh_.getNumTriangles(); ++t)
            if (!oldTriangles.contains(corners(mesh_, t)))
                for (int k = 0; k < 3; ++k)
                    madePerimeter += kpLinear::distance(positionOf(mesh_, mesh_.getTriangles()[t][k]),
                        positionOf(mesh_, mesh_.getTriangles()[t][(k + 1) % 3]));
        const double areaAfter = area(mesh_);
        if (std::isfinite(areaBefore))
            expect(std::abs(areaAfter - areaBefore) <=
                    1e-6 * areaBefore + 1.1 * tolerance * newBoundary + box.rounding() * madePerimeter,
                "area " + numberText(areaAfter) + " for " + numberText(areaBefore));
        return true;
    }

    // After a cut, the two sides of every cut lie on each other: stitching closes them again.
    // The stitch's promise: every pair of coincident boundary sides on two different loops that is long enough for
    // a seam (twice the tolerance) is joined, no triangle goes, and the area stays but for the strip that the
    // zipper moves the boundaries across, at most the tolerance wide. A loop shorter than ten tolerances may lie
    // within the tolerance of another along all its length, and a whole loop is glued only to a whole loop: its
    // pairs are not counted.
    void expectSeamsJoined(const CompactMesh& before, const CompactMesh& after, double tolerance)
    {
        const double coincident = 1e-6 * std::max(usedBox(before).diagonal(), 1e-30);
        std::vector<BoundarySide> seams;
        for (const BoundarySide& side : coincidentBoundaryPairs(before, coincident).between)
            if ((side.to - side.from).length() >= 2 * tolerance && side.shorterLoop >= 10 * tolerance)
                seams.push_back(side);
        const int open = openSides(after, seams, coincident);
        expect(open == 0,
            std::to_string(open) + " of " + std::to_string(seams.size()) + " pairs of coincident boundary sides open");
        expect(after.getNumTriangles() >= before.getNumTriangles(),
            std::to_string(before.getNumTriangles()) + " triangles became " + std::to_string(after.getNumTriangles()));
        double boundaryLength = 0;
        for (auto [a, b] : boundarySides(before))
            boundaryLength += (positionOf(before, a) - positionOf(before, b)).length();
        const double areaBefore = area(before), areaAfter = area(after);
        expect(std::abs(areaAfter - areaBefore) <= 2 * tolerance * boundaryLength + 1e-9 * areaBefore,
            "the area " + std::to_string(areaBefore) + " became " + std::to_string(areaAfter));
    }

    bool stitch(bool afterCut)
    {
        const Shape before(mesh_);
        if (before.loops < 2)
            return false;
        const CompactMesh unstitched(mesh_);
        const double tolerance = 1e-3 * size();
        SimpleMeshCache cache;
        const bool stitched = meshStitch(mesh_, cache.getAdjTris(mesh_), cache.getBoundaries(mesh_), tolerance, 0.1);
        if (stitched)
            expectSeamsJoined(unstitched, mesh_, tolerance);
        const Shape after(mesh_);
        if (afterCut && before.manifoldOriented) {
            expect(stitched, "the sides of the cut were not stitched");
            expect(after.loops < before.loops, "no loop was closed");
        }
        if (stitched && before.manifoldOriented)
            expect(after.manifoldOriented, "the surface is no longer manifold and oriented");
        return stitched;
    }

    // A side branch: patches that touch, stitched before anything else has joined them.
    bool stitchAsRead()
    {
        CompactMesh patches(mesh_);
        const Shape before(patches);
        if (before.loops < 2)
            return false;
        const double tolerance = 1e-3 * size();
        SimpleMeshCache cache;
        const bool stitched =
            meshStitch(patches, cache.getAdjTris(patches), cache.getBoundaries(patches), tolerance, 0.1);
        digestBranch(patches);
        if (const std::string problem = checkMesh(patches); !problem.empty())
            fail("stitched mesh not whole: " + problem);
        if (stitched)
            expectSeamsJoined(mesh_, patches, tolerance);
        const Shape after(patches);
        // Where patches shared a vertex, their boundaries were one piece; a stitch can leave a stretch of one loop
        // (a slit) as a piece of its own, so it is the boundary sides that must not grow in number.
        const auto sidesBefore = boundarySides(mesh_).size(), sidesAfter = boundarySides(patches).size();
        expect(sidesAfter <= sidesBefore,
            std::to_string(sidesBefore) + " boundary sides became " + std::to_string(sidesAfter));
        if (stitched && before.manifoldOriented)
            expect(after.manifoldOriented, "the surface is no longer manifold and oriented");
        return stitched;
    }

    bool strips()
    {
        SimpleMeshCache cache;
        const bool join = units_ == ObjFileUnitsType::Meters;
        MeshTriStrip(mesh_, *cache.getAdjTris(mesh_)).computeStrips(32, join);
        // Every triangle is drawn exactly once, with its own winding.
        std::multiset<std::array<int, 3>> drawn;
        const int* points = mesh_.getTriStripPoints();
        for (int s = 0; s < mesh_.getNumTriStrips(); ++s) {
            const int length = mesh_.getTriStripLengths()[s];
            for (int i = 2; i < length; ++i) {
                int a = points[i - 2], b = points[i - 1];
                const int c = points[i];
                if (i % 2 == 1)
                    std::swap(a, b);
                if (a != b && b != c && c != a)
                    drawn.insert(canonical(a, b, c));
            }
            points += length;
        }
        std::multiset<std::array<int, 3>> triangles;
        for (int t = 0; t < mesh_.getNumTriangles(); ++t) {
            const MeshTriangle& tri = mesh_.getTriangles()[t];
            triangles.insert(canonical(tri[0], tri[1], tri[2]));
        }
        expect(drawn == triangles, "the strips do not draw each triangle once");
        return true;
    }

    bool writeAndReadBack()
    {
        const ScratchDir dir;
        const std::string file = dir.file("chain.obj");
        if (!meshWriteObj(mesh_, kpOS::Filename(file.c_str()), units_)) {
            fail("could not write");
            return false;
        }
        CompactMesh back;
        if (!meshReadObj(back, kpOS::Filename(file.c_str()), mesh_.getUVs() != nullptr, units_)) {
            fail("could not read back");
            return false;
        }
        if (back.getNumVertices() != mesh_.getNumVertices() || back.getNumTriangles() != mesh_.getNumTriangles()) {
            fail("read back " + std::to_string(back.getNumVertices()) + " vertices and " +
                std::to_string(back.getNumTriangles()) + " triangles");
            return false;
        }
        expect(std::equal(back.triangleIndices().begin(), back.triangleIndices().end(), mesh_.triangleIndices().begin(),
                   mesh_.triangleIndices().end()),
            "the triangles differ");
        // Six digits after the point in the file's unit, then the float's own rounding.
        const double unit = units_ == ObjFileUnitsType::Meters ? 100.0 : 1.0;
        for (int v = 0; v < mesh_.getNumVertices(); ++v) {
            const Point p = positionOf(mesh_, v), q = positionOf(back, v);
            const double allowed = 1e-6 * unit + 2e-7 * std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)});
            if (finite(p) &&
                !(std::abs(p.x - q.x) <= allowed && std::abs(p.y - q.y) <= allowed && std::abs(p.z - q.z) <= allowed)) {
                fail("vertex " + std::to_string(v) + " moved");
                break;
            }
        }
        if (mesh_.getUVs()) {
            if (!back.getUVs())
                fail("the UVs were lost");
            else
                for (int v = 0; v < mesh_.getNumVertices(); ++v)
                    if (!(std::abs(mesh_.getUVs()[v].u - back.getUVs()[v].u) <= 1e-6 &&
                            std::abs(mesh_.getUVs()[v].v - back.getUVs()[v].v) <= 1e-6)) {
                        fail("the UV of vertex " + std::to_string(v) + " changed");
                        break;
                    }
        }
        return true;
    }

    std::string file_;
    ObjFileUnitsType units_;
    std::vector<Finding>* findings_;
    std::string step_;
    std::string digest_;
    CompactMesh mesh_;
    CompactMesh before_;
};

// ---- The corpus -----------------------------------------------------------------------------------------------

// Shapes that give every step something to do: closed surfaces of genus 0 and 1, open ones with one and two
// boundaries, patches meshed apart, and coarse shapes.
void writeGeneratedShapes(const ScratchDir& dir)
{
    const auto write = [&](const std::string& name, const CompactMesh& mesh) {
        ASSERT_TRUE(meshWriteObj(mesh, kpOS::Filename(dir.file(name + ".obj").c_str()), ObjFileUnitsType::Centimeters));
    };
    write("sphere", *sphere(24, 12));
    write("torus", *torus(40, 20));
    write("tube", *cylinder(24, 8, 1.0, 2.0));
    write("cap", *cap(24));
    write("cube-faces-apart", *cubeFaces({4, 5, 4, 6, 5, 4}, 0.0));
    // Coarse shapes, on which an operation has little room: a box, an open box, a sheet folded flat.
    write("box", *cube(1));
    write("open-box", *openCube(1));
    write("folded-sheet", *foldedGrid(4));
}

std::vector<std::string> objFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".obj")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The corpus folder, or a scratch folder of generated shapes.
class Corpus {
public:
    Corpus()
    {
        if (const char* folder = std::getenv("KPGEOM_CORPUS"); folder && *folder) {
            folder_ = folder;
        } else {
            scratch_ = std::make_unique<ScratchDir>();
            writeGeneratedShapes(*scratch_);
            folder_ = scratch_->path();
        }
    }
    std::vector<std::string> files() const { return objFilesIn(folder_); }

private:
    std::unique_ptr<ScratchDir> scratch_;
    std::filesystem::path folder_;
};

// Runs the chain over every file in each unit; returns the digest of all steps, file by file.
std::string runCorpus(const Corpus& corpus, const std::vector<ObjFileUnitsType>& scales, std::vector<Finding>& findings)
{
    std::string digest;
    for (const std::string& file : corpus.files())
        for (const ObjFileUnitsType units : scales) {
            Chain chain(file, units, findings);
            chain.run();
            digest += std::filesystem::path(file).filename().string() + " " + std::to_string(static_cast<int>(units)) +
                "\n" + chain.digest();
        }
    return digest;
}

void reportFindings(const std::vector<Finding>& findings)
{
    for (const Finding& finding : findings)
        ADD_FAILURE() << finding.where << ": " << finding.problem;
}

TEST(Corpus, EveryStepKeepsItsPromise)
{
    const Corpus corpus;
    ASSERT_FALSE(corpus.files().empty());
    const kpTest::PoolSize poolSize(8);
    std::vector<Finding> findings;
    // As read, and read in metres: scaled by 100.
    runCorpus(corpus, {ObjFileUnitsType::Centimeters, ObjFileUnitsType::Meters}, findings);
    reportFindings(findings);
}

// The digests of the first differing step of two runs, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    std::string file, l, r;
    while (std::getline(left, l) && std::getline(right, r)) {
        if (l.find(' ') != std::string::npos && l.find(".obj") != std::string::npos)
            file = l;
        if (l != r)
            return file + ": " + l + " against " + r;
    }
    return "the runs differ in length";
}

// Set in the second process, which writes its digest into the file it names.
constexpr const char* digestFileVariable = "KPGEOM_CORPUS_DIGEST_FILE";

// The second process runs on one thread and this one on eight, so that one comparison covers both; only when
// they differ is the one-thread run repeated here, to tell which it was.
TEST(Corpus, SameArraysOnOneAndEightThreadsAndInAnotherProcess)
{
    const Corpus corpus;
    std::vector<Finding> findings;
    if (const char* out = std::getenv(digestFileVariable)) {
        const kpTest::PoolSize poolSize(1);
        std::ofstream(out, std::ios::binary) << runCorpus(corpus, {ObjFileUnitsType::Centimeters}, findings);
        return;
    }
    std::string eight;
    {
        const kpTest::PoolSize poolSize(8);
        eight = runCorpus(corpus, {ObjFileUnitsType::Centimeters}, findings);
    }
#ifdef _WIN32
    const kpTest::PoolSize poolSize(1);
    const std::string one = runCorpus(corpus, {ObjFileUnitsType::Centimeters}, findings);
    EXPECT_TRUE(one == eight) << "one thread against eight: " << firstDifference(one, eight);
#else
    const ScratchDir dir;
    const std::string digestFile = dir.file("digest.txt");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(digestFileVariable) + "='" + digestFile + "' '" + self +
        "' --gtest_filter=Corpus.SameArraysOnOneAndEightThreadsAndInAnotherProcess >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(digestFile, std::ios::binary);
    const std::string other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (other != eight) {
        const kpTest::PoolSize poolSize(1);
        const std::string one = runCorpus(corpus, {ObjFileUnitsType::Centimeters}, findings);
        EXPECT_TRUE(one == eight) << "one thread against eight: " << firstDifference(one, eight);
        EXPECT_TRUE(other == one) << "another process: " << firstDifference(other, one);
    }
#endif
}

} // namespace
