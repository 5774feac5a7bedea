/*
 * Runs meshReduceToFraction and meshReduceWithTolerance on generated shapes and checks the
 * results, largely against a copy taken beforehand. Both entries change the mesh in place and
 * append the positions they remove to a vector, so a test copies first, reduces, then hands both
 * meshes and the vector to the shared expectations. Those rest on exact float positions, on sides
 * and triangles counted from the indices, and on the distance from removed points to the reduced
 * surface. Further tests cover cancellation, thread counts, shapes that can hardly shrink and a
 * refused fraction.
 */
#include <kpGeom/surface/MeshReduce.h>

#include <MeshCheck.h>
#include <MeshShapes.h>
#include <PoolSize.h>

#include <kpMesh/MeshAttributes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using kpGeom::CompactMesh;
using kpLinear::Point;
using kpTest::MeshRef;
using kpTest::named;

namespace {

using Position = std::tuple<float, float, float>;

// A multiset, not a set, so that vertices sharing a position are counted: if two lie at one point
// and one is lost, the comparison in expectPositionsAccountedFor still fails. The floats are taken
// as stored, without rounding.
std::multiset<Position> positionsOf(const CompactMesh& mesh)
{
    std::multiset<Position> out;
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        const auto& p = mesh.getVertices()[v];
        out.insert({p.x, p.y, p.z});
    }
    return out;
}

// A float widened to double and narrowed again is the same float, so a removed vertex that was
// never moved compares equal to its stored position without a tolerance.
Position asPosition(const Point& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Empty when every triangle has three different corners, no two triangles have the same corners, and every
// directed side occurs at most once (so no side has more than two triangles, and they agree in orientation).
std::string checkManifoldOriented(const CompactMesh& mesh)
{
    // Sides are kept with their direction, corners without order. Triangles (0, 1, 2) and (2, 1,
    // 3) share a side as 1-2 and 2-1, which is allowed; (0, 1, 2) and (1, 2, 3) both run 1-2 and
    // are reported.
    std::set<std::pair<int, int>> sides;
    std::set<std::array<int, 3>> corners;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const auto& tri = mesh.getTriangles()[t];
        std::array<int, 3> sorted {tri[0], tri[1], tri[2]};
        std::sort(sorted.begin(), sorted.end());
        if (sorted[0] == sorted[1] || sorted[1] == sorted[2])
            return "triangle " + std::to_string(t) + " repeats a corner";
        // The side check alone would let this through: (0, 1, 2) and (0, 2, 1) run their sides in
        // opposite directions, yet form a flat double sheet.
        if (!corners.insert(sorted).second)
            return "triangle " + std::to_string(t) + " lies on the corners of another";
        for (int i = 0; i < 3; ++i)
            if (!sides.insert({tri[i], tri[(i + 1) % 3]}).second)
                return "side " + std::to_string(tri[i]) + "-" + std::to_string(tri[(i + 1) % 3]) + " occurs twice";
    }
    return {};
}

// The positions of the vertices on a side that only one triangle has.
std::set<Position> boundaryPositions(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const auto& tri = mesh.getTriangles()[t];
        // The smaller index goes first, so a side counts the same from both of its triangles: 5-3
        // and 3-5 both add to (3, 5).
        for (int i = 0; i < 3; ++i)
            ++uses[std::minmax(tri[i], tri[(i + 1) % 3])];
    }
    std::set<Position> out;
    for (const auto& [side, count] : uses)
        if (count == 1)
            for (const int v : {side.first, side.second})
                out.insert(asPosition(mesh.getVertices()[v].asPoint()));
    return out;
}

// The distance from p to the triangle (a, b, c), by the regions of the triangle's plane.
double pointTriangleDistance(const Point& p, const Point& a, const Point& b, const Point& c)
{
    using kpLinear::dot;
    // Each of d1 to d6 projects p, seen from one corner, onto ab or ac. Their signs tell the
    // region p falls in. Corners and sides are tried in turn, the first match returns, and the
    // interior is what remains.
    const kpLinear::Vector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return kpLinear::distance(p, a);
    const kpLinear::Vector bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return kpLinear::distance(p, b);
    // vc is the weight of c, up to a common factor; not positive means p lies beyond side ab. With
    // a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -1, 0): d1 = 4, d2 = -4, d3 = -12,
    // d4 = -4, so vc = -64 and the nearest point is 4 / 16 = 0.25 along ab, at distance 1.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return kpLinear::distance(p, a + (d1 / (d1 - d3)) * ab);
    const kpLinear::Vector cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return kpLinear::distance(p, c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return kpLinear::distance(p, a + (d2 / (d2 - d6)) * ac);
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return kpLinear::distance(p, b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b));
    // Inside, the three weights are scaled to sum to 1. For the same triangle and p = (1, 1, 2),
    // va = 128, vb = 64 and vc = 64, so the foot is a + 0.25 ab + 0.25 ac = (1, 1, 0), at distance
    // 2.
    const double denominator = 1 / (va + vb + vc);
    return kpLinear::distance(p, a + (vb * denominator) * ab + (vc * denominator) * ac);
}

double distanceToMesh(const Point& p, const CompactMesh& mesh)
{
    // Every triangle is tried, so the cost is removed points times triangles. A mesh without
    // triangles gives infinity, which fails a tolerance check rather than passing it.
    double best = std::numeric_limits<double>::infinity();
    const auto* v = mesh.getVertices();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const auto& tri = mesh.getTriangles()[t];
        best = std::min(best, pointTriangleDistance(p, v[tri[0]].asPoint(), v[tri[1]].asPoint(), v[tri[2]].asPoint()));
    }
    return best;
}

// Positions of the input are either kept, exactly, or listed as removed: decimation moves no vertex.
void expectPositionsAccountedFor(
    const CompactMesh& before, const CompactMesh& after, const kp::vector<Point>& removed, std::size_t removedBefore)
{
    std::multiset<Position> expected = positionsOf(before);
    std::multiset<Position> actual = positionsOf(after);
    // Entries before removedBefore were in the vector ahead of the reduction and do not belong to
    // this input; a caller that starts with an empty vector passes 0.
    for (std::size_t i = removedBefore; i < static_cast<std::size_t>(removed.size()); ++i)
        actual.insert(asPosition(removed[static_cast<int>(i)]));
    EXPECT_TRUE(expected == actual) << "the kept and the removed positions are not those of the input";
}

// What both entries must keep on any surface: the mesh whole and manifold, its genus and boundaries.
void expectSurfaceKept(const CompactMesh& before, const CompactMesh& after)
{
    EXPECT_EQ(kpTest::checkMesh(after), "");
    EXPECT_EQ(checkManifoldOriented(after), "");
    // Together these two fix the genus of a connected oriented surface: a handle closed off or a
    // hole filled changes at least one of them.
    EXPECT_EQ(kpTest::eulerCharacteristic(after), kpTest::eulerCharacteristic(before));
    EXPECT_EQ(kpTest::boundaryLoops(after), kpTest::boundaryLoops(before));
    const std::set<Position> rim = boundaryPositions(before);
    EXPECT_TRUE(std::includes(positionsOf(after).begin(), positionsOf(after).end(), rim.begin(), rim.end()) &&
        boundaryPositions(after) == rim)
        << "boundary vertices are never removed";
    if (kpTest::checkClosedAndOriented(before).empty()) {
        EXPECT_EQ(kpTest::checkClosedAndOriented(after), "");
    }
}

MeshRef copyOf(const CompactMesh& mesh)
{
    return MeshRef(new CompactMesh(mesh));
}

// `fullyLoaded` with its grid bent into waves, so that flatness and distances vary.
MeshRef wavyLoaded(int cells)
{
    MeshRef mesh = kpTest::fullyLoaded(cells, cells);
    auto* v = mesh->getVertices();
    for (int i = 0; i < mesh->getNumVertices(); ++i)
        v[i].z = static_cast<float>(0.6 * std::sin(0.7 * v[i].x) * std::cos(0.5 * v[i].y));
    return mesh;
}

// A grid of 24 × 24 cells whose inner vertices are moved by up to a third of a cell in the plane and up to half a
// cell out of it, by a fixed pseudo-random sequence: a rough surface of uneven triangles.
MeshRef noisyGrid()
{
    constexpr int cells = 24;
    MeshRef mesh = kpTest::grid(cells, cells);
    // A constant seed repeats the same mesh on each run. mt19937 is fixed by the C++ standard, but
    // the mapping of uniform_real_distribution is left to the library, so the mesh may differ
    // between standard libraries.
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    auto* v = mesh->getVertices();
    // The loops run from 1 to 23, which leaves the rim straight. A row holds 25 vertices, so inner
    // vertex i = 2, j = 1 is number 27.
    for (int j = 1; j < cells; ++j)
        for (int i = 1; i < cells; ++i) {
            auto& p = v[j * (cells + 1) + i];
            p.x += static_cast<float>(jitter(engine) / (3.0 * cells));
            p.y += static_cast<float>(jitter(engine) / (3.0 * cells));
            p.z = static_cast<float>(jitter(engine) / (2.0 * cells));
        }
    return mesh;
}

// The unit cube with one diagonal in each face: the bits of `diagonals` choose which one, face by face.
MeshRef unitCube(int diagonals)
{
    std::vector<float> xyz;
    for (int i = 0; i < 8; ++i)
        xyz.insert(xyz.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    // Vertex i at (i & 1, i >> 1 & 1, i >> 2 & 1); each face's corners counter-clockwise from outside.
    constexpr int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<int> indices;
    // Both branches go round the corners in the order of the face, so the orientation stays
    // outward whichever diagonal is picked. Face 0 is 0, 2, 3, 1: a set bit cuts it from 0 to 3, a
    // clear bit from 2 to 1. With diagonals = 5 the faces 0 and 2 take the first cut.
    for (int f = 0; f < 6; ++f) {
        const int* q = faces[f];
        if ((diagonals >> f) & 1)
            indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        else
            indices.insert(indices.end(), {q[1], q[2], q[3], q[1], q[3], q[0]});
    }
    return MeshRef(new CompactMesh(xyz, indices));
}

double diagonalOf(const CompactMesh& mesh)
{
    // The box starts inside out, so the first vertex sets both corners. The length scales
    // tolerances to the shape: a share of 0.1 of the unit cube's diagonal of about 1.732 is about
    // 0.173.
    Point low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
    for (int v = 0; v < mesh.getNumVertices(); ++v) {
        const Point p = mesh.getVertices()[v].asPoint();
        low = Point(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Point(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    return kpLinear::distance(low, high);
}

} // namespace

TEST(MeshReduce, NoRemovalFoldsTheSurface)
{
    // Two triangles of a side that turn back on each other by more than this are a fold.
    constexpr double foldDegrees = 154;
    // A fraction to decimate to, or a tolerance as a share of the diagonal: within a tenth of it, coarse shapes
    // fold too.
    struct Mode {
        std::string name;
        double fraction = 0;
        double toleranceShare = 0;
    };
    const std::vector<Mode> modes {
        {" to half", 0.5, 0}, {" to a tenth", 0.1, 0}, {" within 0.1%", 0, 1e-3}, {" within 10%", 0, 0.1}};
    // Every way of cutting the faces of the unit cube, and shapes from coarse to rough.
    std::vector<kpTest::NamedMesh> shapes;
    for (int diagonals = 0; diagonals < 64; ++diagonals)
        shapes.push_back(named("unit cube with diagonals " + std::to_string(diagonals), unitCube(diagonals)));
    for (auto& shape : {named("cube", kpTest::cube(4)), named("octahedron", kpTest::sphere(4, 2)),
             named("torus", kpTest::torus(40, 20)), named("sphere", kpTest::sphere(24, 12)),
             named("noisy grid", noisyGrid())})
        shapes.push_back(shape);
    for (const auto& [name, shape] : shapes) {
        ASSERT_EQ(kpTest::foldedEdges(*shape, foldDegrees), 0) << name;
        const bool closed = kpTest::checkClosedAndOriented(*shape).empty();
        for (const Mode& mode : modes) {
            SCOPED_TRACE(name + mode.name);
            const double tolerance = mode.toleranceShare * diagonalOf(*shape);
            std::vector<std::pair<MeshRef, kp::vector<Point>>> runs;
            for (const int threads : {1, 8}) {
                const kpTest::PoolSize pool(threads);
                MeshRef result = copyOf(*shape);
                kpUtil::Progress progress;
                kp::vector<Point> removed;
                if (mode.fraction > 0)
                    kpGeom::meshReduceToFraction(*result, mode.fraction, progress, removed);
                else
                    kpGeom::meshReduceWithTolerance(*result, tolerance, progress, removed);
                runs.emplace_back(result, removed);
            }
            const CompactMesh& result = *runs[0].first;
            EXPECT_TRUE(std::equal(result.triangleIndices().begin(), result.triangleIndices().end(),
                            runs[1].first->triangleIndices().begin(), runs[1].first->triangleIndices().end()) &&
                runs[0].second == runs[1].second)
                << "another result on 8 threads";
            // A small tolerance may rightly remove nothing from a coarse shape such as the cube,
            // so only the fraction runs must shrink it.
            if (mode.fraction > 0) {
                EXPECT_LT(result.getNumVertices(), shape->getNumVertices()) << "nothing was removed";
            }
            EXPECT_EQ(kpTest::foldedEdges(result, foldDegrees), 0);
            // A closed surface turned inside out can still be manifold and free of folds; its
            // signed volume would be negative.
            if (closed) {
                EXPECT_GT(kpTest::signedVolume(result), 0.0);
            }
            expectSurfaceKept(*shape, result);
            expectPositionsAccountedFor(*shape, result, runs[0].second, 0);
            if (mode.fraction == 0) {
                double largest = 0;
                for (const Point& p : runs[0].second)
                    largest = std::max(largest, distanceToMesh(p, result));
                EXPECT_LE(largest, tolerance * (1 + 1e-9));
            }
        }
    }
}

TEST(MeshReduce, FractionKeepsSurfaceAndValues)
{
    // The list of shapes is built anew for each fraction, so a mesh reduced to half is not the
    // start of the run to a tenth.
    for (const double fraction : {0.5, 0.1}) {
        // Smooth closed shapes get to the target. Spokes to vertices on a straight boundary or a crease of 90
        // degrees cannot be flipped without a triangle of no area, so shapes with those stop short of it.
        for (const auto& [name, shape, reaches] :
            {std::tuple {"torus", kpTest::torus(60, 30), true}, std::tuple {"sphere", kpTest::sphere(40, 20), true},
                std::tuple {"open tube", kpTest::cylinder(40, 20), false}, std::tuple {"cube", kpTest::cube(6), false},
                std::tuple {"wavy grid with every array", wavyLoaded(30), false}}) {
            SCOPED_TRACE(std::string(name) + " to " + std::to_string(fraction));
            const MeshRef before = copyOf(*shape);
            kpUtil::Progress progress;
            // The vector starts with one entry of its own, to show that the reduction appends.
            // That is why the expected size below adds 1 and expectPositionsAccountedFor skips the
            // first entry.
            kp::vector<Point> removed {Point(1, 2, 3)};
            kpGeom::meshReduceToFraction(*shape, fraction, progress, removed);

            // The product is cut to a whole number, and the reduction may not go below it. Smooth
            // closed shapes may end up to a twentieth above: a target of 900 allows 945.
            const int target = static_cast<int>(before->getNumVertices() * fraction);
            EXPECT_GE(shape->getNumVertices(), target);
            if (reaches) {
                EXPECT_LE(shape->getNumVertices(), target + target / 20) << "far from the target";
            } else {
                EXPECT_LT(shape->getNumVertices(), before->getNumVertices() * 3 / 4) << "little was removed";
            }
            ASSERT_EQ(removed.size(), 1 + before->getNumVertices() - shape->getNumVertices());
            EXPECT_EQ(removed[0], Point(1, 2, 3)) << "appended after what the vector held";
            EXPECT_EQ(progress.fraction(), 1.0);
            expectSurfaceKept(*before, *shape);
            expectPositionsAccountedFor(*before, *shape, removed, 1);
            if (shape->getAttributes(kpTest::vertexIdName)) {
                kpTest::FollowOptions options;
                options.selections = false;
                options.triangles = false;
                EXPECT_EQ(kpTest::checkFollowsVertices(*shape, *before, options), "");
            }
        }
    }
}

TEST(MeshReduce, ToleranceHoldsForEveryRemovedPosition)
{
    for (const auto& [name, shape, tolerance] : {std::tuple {"sphere", kpTest::sphere(48, 24), 0.01},
             std::tuple {"torus", kpTest::torus(80, 40), 2.0}, std::tuple {"cap", kpTest::cap(40), 0.2},
             std::tuple {"wavy grid with every array", wavyLoaded(30), 0.15}}) {
        SCOPED_TRACE(name);
        const MeshRef before = copyOf(*shape);
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        const double reported = kpGeom::meshReduceWithTolerance(*shape, tolerance, progress, removed);

        EXPECT_LT(shape->getNumVertices(), before->getNumVertices() / 2) << "little was removed";
        EXPECT_EQ(removed.size(), before->getNumVertices() - shape->getNumVertices());
        EXPECT_EQ(progress.fraction(), 1.0);
        expectSurfaceKept(*before, *shape);
        expectPositionsAccountedFor(*before, *shape, removed, 0);
        // Measured against the finished mesh, not the one at the moment of removal, so error added
        // by later removals near the same place counts too. The factor 1 + 1e-9 leaves room for
        // rounding in this measurement.
        double largest = 0;
        for (const Point& p : removed)
            largest = std::max(largest, distanceToMesh(p, *shape));
        EXPECT_LE(largest, tolerance * (1 + 1e-9));
        EXPECT_GT(largest, 0.0);
        EXPECT_LE(reported, tolerance * (1 + 1e-9));
        // Refused removals put their vertex back: it keeps every value it had.
        if (shape->getAttributes(kpTest::vertexIdName)) {
            kpTest::FollowOptions options;
            options.selections = false;
            options.triangles = false;
            EXPECT_EQ(kpTest::checkFollowsVertices(*shape, *before, options), "");
        }
    }
}

TEST(MeshReduce, ToleranceOnFlatAndZero)
{
    MeshRef grid = kpTest::grid(20, 20);
    kpUtil::Progress progress;
    kp::vector<Point> removed;
    EXPECT_LT(kpGeom::meshReduceWithTolerance(*grid, 1e-3, progress, removed), 1e-6);
    // Evaluated from the left in whole numbers: 441 * 2 / 3 = 294. The 80 vertices on the rim have
    // to stay, so the losses come from the 361 inner ones.
    EXPECT_LT(grid->getNumVertices(), 21 * 21 * 2 / 3);

    // No flatness lies below 0, or below NaN: nothing is a candidate.
    for (const double tolerance : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        MeshRef sphere = kpTest::sphere(20, 10);
        const MeshRef before = copyOf(*sphere);
        kp::vector<Point> none;
        EXPECT_EQ(kpGeom::meshReduceWithTolerance(*sphere, tolerance, progress, none), 0.0);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(sphere->getNumVertices(), before->getNumVertices());
        EXPECT_TRUE(std::equal(sphere->triangleIndices().begin(), sphere->triangleIndices().end(),
            before->triangleIndices().begin(), before->triangleIndices().end()));
    }
}

TEST(MeshReduce, ClosedPiecesStopAtTetrahedra)
{
    for (const auto& [name, shape] : {named("cube", kpTest::cube(1)), named("sphere", kpTest::sphere(8, 4)),
             named("octahedron", kpTest::sphere(4, 2))}) {
        SCOPED_TRACE(name);
        const MeshRef before = copyOf(*shape);
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        kpGeom::meshReduceToFraction(*shape, 0.0, progress, removed);
        // Even with a target of 0 vertices a closed piece stops here: 4 vertices, 6 sides and 4
        // triangles give 4 - 6 + 4 = 2, as for a sphere. With 3 vertices, two triangles would lie
        // on the same corners, which checkManifoldOriented reports.
        EXPECT_EQ(shape->getNumVertices(), 4);
        EXPECT_EQ(shape->getNumTriangles(), 4);
        expectSurfaceKept(*before, *shape);
    }
}

TEST(MeshReduce, NothingToRemove)
{
    std::vector<kpTest::NamedMesh> cases = kpTest::awkwardShapes();
    cases.push_back(named("grid without interior vertex", kpTest::grid(1, 5)));
    for (const auto& [name, shape] : cases) {
        SCOPED_TRACE(name);
        const MeshRef before = copyOf(*shape);
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        kpGeom::meshReduceToFraction(*shape, 0.1, progress, removed);
        EXPECT_EQ(kpTest::checkMesh(*shape), "");
        EXPECT_EQ(removed.size(), before->getNumVertices() - shape->getNumVertices());
        // The second reduction goes on from the result of the first. Its removals go to a vector
        // of their own, and only a valid mesh is asked for, since the copy describes the state
        // ahead of both runs.
        kp::vector<Point> removedWithin;
        kpGeom::meshReduceWithTolerance(*shape, 0.5, progress, removedWithin);
        EXPECT_EQ(kpTest::checkMesh(*shape), "");
    }
    // A fraction of 1 keeps everything; NaN is no fraction.
    MeshRef torus = kpTest::torus(20, 10);
    kpUtil::Progress progress;
    kp::vector<Point> removed;
    kpGeom::meshReduceToFraction(*torus, 1.0, progress, removed);
    EXPECT_EQ(torus->getNumVertices(), 200);
    EXPECT_TRUE(removed.empty());
    EXPECT_THROW(kpGeom::meshReduceToFraction(*torus, std::numeric_limits<double>::quiet_NaN(), progress, removed),
        std::invalid_argument);
}

TEST(MeshReduce, CancelledRunKeepsWhatWasMerged)
{
    for (const bool withinTolerance : {false, true}) {
        SCOPED_TRACE(withinTolerance ? "within a tolerance" : "to a fraction");
        MeshRef shape = kpTest::torus(200, 100);
        const MeshRef before = copyOf(*shape);
        kpUtil::Progress progress;
        progress.setCallback([&](double fraction, const char*) {
            if (fraction > 0.05)
                progress.cancel();
        });
        kp::vector<Point> removed;
        if (withinTolerance)
            kpGeom::meshReduceWithTolerance(*shape, 1.0, progress, removed);
        else
            kpGeom::meshReduceToFraction(*shape, 0.1, progress, removed);
        EXPECT_TRUE(progress.cancelled());
        EXPECT_LT(progress.fraction(), 1.0);
        EXPECT_LT(shape->getNumVertices(), before->getNumVertices());
        // A full run to the fraction would go down to about a tenth; staying above a fifth shows
        // that the cancellation stopped it early, while the line above shows that some merging had
        // been done.
        EXPECT_GT(shape->getNumVertices(), before->getNumVertices() / 5) << "the run went on after the cancellation";
        EXPECT_EQ(removed.size(), before->getNumVertices() - shape->getNumVertices());
        expectSurfaceKept(*before, *shape);
        expectPositionsAccountedFor(*before, *shape, removed, 0);
    }
}

TEST(MeshReduce, SameResultOnAnyThreadCount)
{
    const auto run = [](int threads, bool withinTolerance) {
        const kpTest::PoolSize pool(threads);
        MeshRef shape = kpTest::torus(120, 60);
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        if (withinTolerance)
            kpGeom::meshReduceWithTolerance(*shape, 0.3, progress, removed);
        else
            kpGeom::meshReduceToFraction(*shape, 0.2, progress, removed);
        return std::pair {shape, removed};
    };
    for (const bool withinTolerance : {false, true}) {
        const auto [one, removedOne] = run(1, withinTolerance);
        const auto [four, removedFour] = run(4, withinTolerance);
        EXPECT_TRUE(std::equal(one->triangleIndices().begin(), one->triangleIndices().end(),
            four->triangleIndices().begin(), four->triangleIndices().end()));
        // Exact equality, not closeness: the runs must agree on coordinates, on numbering and on
        // the order of removal.
        EXPECT_TRUE(std::equal(one->vertexCoordinates().begin(), one->vertexCoordinates().end(),
            four->vertexCoordinates().begin(), four->vertexCoordinates().end()));
        EXPECT_TRUE(removedOne == removedFour);
    }
}

TEST(MeshReduce, NoSideGainsTriangles)
{
    // A grid whose vertices 7 and 11, both neighbours of the centre 12, also carry a triangle of their own above
    // the grid: each has a second fan. Flipping the spoke from 12 to 6 would join 7 and 11, which that triangle
    // joins already, and give their side four triangles.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "fin wound one way" : "fin wound the other way");
        MeshRef shape = kpTest::grid(4, 4);
        const int top = shape->getNumVertices();
        // The new vertex takes the index that the old count gives, 25 for the grid of 5 by 5
        // vertices. The array is fetched after the resize, since growing it may move it.
        shape->resizeVertexArray(top + 1);
        shape->getVertices()[top].set(Point(0.35, 0.35, 0.5));
        const int triangles = shape->getNumTriangles();
        shape->resizeTriangleArray(triangles + 1);
        // Both windings are tried because a flip would add the side 7-11 in both directions, and
        // each winding clashes with a different one of them.
        shape->getTriangles()[triangles] =
            reversed ? kpGeom::MeshTriangle {11, 7, top} : kpGeom::MeshTriangle {7, 11, top};
        const MeshRef before = copyOf(*shape);
        // The fin meets the grid in two vertices but in no side, as the grid's own diagonal there
        // runs from 6 to 12, so the input passes.
        ASSERT_EQ(checkManifoldOriented(*before), "");
        kpUtil::Progress progress;
        kp::vector<Point> removed;
        kpGeom::meshReduceToFraction(*shape, 0.1, progress, removed);
        EXPECT_EQ(kpTest::checkMesh(*shape), "");
        EXPECT_EQ(checkManifoldOriented(*shape), "");
        EXPECT_EQ(kpTest::eulerCharacteristic(*shape), kpTest::eulerCharacteristic(*before));
    }
}
