/*
 * Checks triangulatePolygon on fixed, random and regular polygons, with and without blocked edges,
 * progress and cancelling. The triangulate helper groups its flat index list into triangles, which
 * are then compared with an expected list, tested by isTriangulation, or held against a reference
 * computed here, such as triangulateByTheRule or the candidates of allTriangulations. Comparing
 * with a list includes the order of the triangles. Blocked edges share one numbering: bit n·from +
 * to stands for the directed edge from → to of a polygon of n vertices.
 */
#include <kpGeom/kernel/PolygonTriangulation.h>
#include <kpMesh/BitVector.h>
#include <kpUtil/Progress.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using kpGeom::BitVector;
using kpGeom::triangulatePolygon;
using kpLinear::Point;
using kpLinear::Vector;

using Triangle = std::array<int, 3>;

// Expects the run to finish, so the test of a cancelled run calls triangulatePolygon directly. A
// remainder of one or two indices would be dropped.
std::vector<Triangle> triangulate(
    const kp::vector<Point>& polygon, const BitVector* blocked = nullptr, kpUtil::Progress* progress = nullptr)
{
    kp::vector<int> indices;
    EXPECT_TRUE(triangulatePolygon(polygon, indices, blocked, progress));
    std::vector<Triangle> triangles;
    for (int t = 0; t + 2 < indices.size(); t += 3)
        triangles.push_back({indices[t], indices[t + 1], indices[t + 2]});
    return triangles;
}

// Whether the triangles tile the polygon of n vertices: n − 2 of them, each in increasing order, every polygon
// edge on one triangle, every diagonal on two, and no two diagonals crossing.
bool isTriangulation(int n, const std::vector<Triangle>& triangles)
{
    if (static_cast<int>(triangles.size()) != n - 2)
        return false;
    std::map<std::pair<int, int>, int> uses;
    for (const Triangle& t : triangles) {
        if (!(0 <= t[0] && t[0] < t[1] && t[1] < t[2] && t[2] < n))
            return false;
        ++uses[{t[0], t[1]}];
        ++uses[{t[1], t[2]}];
        ++uses[{t[0], t[2]}];
    }
    // A polygon edge missing from the map is not visited, but the counts rule it out: the
    // triangles have 3(n − 2) sides, at most n − 3 diagonals without crossings take two each, and
    // the n or more left over go one each to the n polygon edges.
    for (const auto& [edge, count] : uses) {
        const bool polygonEdge = edge.second == edge.first + 1 || (edge.first == 0 && edge.second == n - 1);
        if (count != (polygonEdge ? 1 : 2))
            return false;
        // Testing one order is enough, as the outer loop meets the two edges the other way round
        // too: (0, 2) and (1, 3) are caught when edge is (0, 2).
        for (const auto& [other, unused] : uses)
            if (edge.first < other.first && other.first < edge.second && edge.second < other.second)
                return false;
    }
    return true;
}

double area(const kp::vector<Point>& polygon, const Triangle& t)
{
    return 0.5 * cross(polygon[t[1]] - polygon[t[0]], polygon[t[2]] - polygon[t[0]]).length();
}

Vector unitNormal(const kp::vector<Point>& polygon, const Triangle& t)
{
    return kpLinear::Normal(cross(polygon[t[1]] - polygon[t[0]], polygon[t[2]] - polygon[t[0]])).vector();
}

// Every triangulation of the polygon's vertices from i to j, as lists of triangles.
std::vector<std::vector<Triangle>> allTriangulations(int i, int j)
{
    // A polygon edge has one triangulation, the one without triangles. Returning no list at all
    // would leave the loops below nothing to combine.
    if (j - i < 2)
        return {{}};
    std::vector<std::vector<Triangle>> result;
    for (int k = i + 1; k < j; ++k)
        for (const auto& left : allTriangulations(i, k))
            for (const auto& right : allTriangulations(k, j)) {
                std::vector<Triangle> triangles = left;
                triangles.push_back({i, k, j});
                triangles.insert(triangles.end(), right.begin(), right.end());
                result.push_back(triangles);
            }
    return result;
}

// Follows each triangle round as t[0] → t[1] → t[2] → t[0], so a diagonal is looked up once in
// each direction. With n = 4, the diagonal 1–3 is bit 7 in {0, 1, 3} and bit 13 in {1, 2, 3}. A
// polygon edge is looked up in one direction only.
bool usesBlocked(int n, const BitVector& blocked, const std::vector<Triangle>& triangles)
{
    for (const Triangle& t : triangles)
        if (blocked.test(n * t[0] + t[1]) || blocked.test(n * t[1] + t[2]) || blocked.test(n * t[2] + t[0]))
            return true;
    return false;
}

kp::vector<Point> regularPolygon(int n)
{
    kp::vector<Point> polygon;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * 3.141592653589793 * i / n;
        polygon.push_back(Point(std::cos(angle), std::sin(angle), 0));
    }
    return polygon;
}

TEST(PolygonTriangulation, Cases)
{
    struct Case {
        const char* name;
        kp::vector<Point> polygon;
        std::vector<Triangle> expected;
    };
    const Case cases[] = {
        {"a triangle", {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, {{0, 1, 2}}},
        // Both diagonals give the area 1 exactly; the first apex stays.
        {"the unit square", {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)}, {{0, 1, 3}, {1, 2, 3}}},
        // On the diagonal 1–3 the two triangles fold by more than a right angle; on 0–2 they do not, though
        // their area is larger.
        {"a quadrilateral folded on one diagonal",
            {Point(-1, -3, -2), Point(-1, -3, -1), Point(2, 3, -2), Point(-2, -3, -2)}, {{0, 1, 2}, {0, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(triangulate(c.polygon), c.expected);
    }
}

TEST(PolygonTriangulation, AvoidsTrianglesWithoutArea)
{
    // Points 0, 1, 2 and points 3, 4, 5 lie on lines.
    const kp::vector<Point> polygon {
        Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(2, 2, 0), Point(1, 2, 0), Point(0, 2, 0)};
    const std::vector<Triangle> triangles = triangulate(polygon);
    EXPECT_TRUE(isTriangulation(polygon.size(), triangles));
    // A triangle with corners on both lines has a base of at least 1 and the height 2, so its area
    // is at least 1; one on a single line has 0.
    for (const Triangle& t : triangles)
        EXPECT_GT(area(polygon, t), 0.1);
}

TEST(PolygonTriangulation, QuadrilateralsAvoidFoldsThenArea)
{
    // For four points the program weighs both triangulations whole: the one kept has the larger of
    // min(0, cosine between the two normals), and on equal values (no fold) the smaller area.
    std::mt19937 random(112);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    for (int trial = 0; trial < 2000; ++trial) {
        kp::vector<Point> quad;
        for (int i = 0; i < 4; ++i)
            quad.push_back(Point(coordinate(random), coordinate(random), coordinate(random)));
        const std::vector<Triangle> onDiagonal13 {{0, 1, 3}, {1, 2, 3}};
        const std::vector<Triangle> onDiagonal02 {{0, 1, 2}, {0, 2, 3}};
        const auto value = [&](const std::vector<Triangle>& t) {
            // Cutting the cosine off at 0 makes bends up to a right angle count alike, so that the
            // area decides. The area is negated because the larger pair wins; on equal pairs the
            // diagonal 1–3 stays, with the first apex, 1.
            const double fold = std::min(0.0, dot(unitNormal(quad, t[0]), unitNormal(quad, t[1])));
            return std::make_pair(fold, -(area(quad, t[0]) + area(quad, t[1])));
        };
        SCOPED_TRACE(testing::Message() << "quadrilateral " << trial);
        EXPECT_EQ(triangulate(quad), value(onDiagonal02) > value(onDiagonal13) ? onDiagonal02 : onDiagonal13);
    }
}

TEST(PolygonTriangulation, GivesATriangulationOfAnyPolygon)
{
    std::mt19937 random(1112);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    std::uniform_int_distribution<int> grid(-1, 1);
    for (int trial = 0; trial < 300; ++trial) {
        // n runs from 3 to 14. Even trials draw from only 27 grid points, so points can coincide
        // or lie on one line.
        const int n = 3 + trial % 12;
        kp::vector<Point> polygon;
        for (int i = 0; i < n; ++i)
            polygon.push_back(trial % 2 ? Point(coordinate(random), coordinate(random), coordinate(random))
                                        : Point(grid(random), grid(random), grid(random)));
        SCOPED_TRACE(testing::Message() << "polygon " << trial);
        EXPECT_TRUE(isTriangulation(n, triangulate(polygon)));
    }
}

// The rule of the header, pair by pair in plain tables: each pair (i, j) keeps the best apex by folds then area,
// its triangle judged against the normals kept on its two lower sides, the first apex on a tie.
std::vector<Triangle> triangulateByTheRule(const kp::vector<Point>& polygon, const BitVector* blocked)
{
    // Holds the total area and smallest cosine over the triangles between i and j, and the normal
    // and apex of the triangle on side (i, j) itself. The defaults describe a polygon edge, which
    // has no triangle: no area, and a zero normal that gives the cosine 0. A total cosine is
    // therefore at most 0, and only folds beyond a right angle lower it.
    struct Kept {
        double area = 0;
        double minCosine = 1;
        Vector normal = Vector::zero;
        int apex = -1;
    };
    const int n = polygon.size();
    std::vector<std::vector<Kept>> kept(n, std::vector<Kept>(n));
    const auto isBlocked = [&](int i, int k, int j) {
        const auto bit = [&](int from, int to) { return blocked && blocked->test(n * from + to); };
        return bit(i, k) || bit(k, j) || bit(j, i);
    };
    // Shorter spans go first, because (i, j) builds on the finished pairs (i, k) and (k, j).
    for (int span = 2; span < n; ++span)
        for (int i = 0; i + span < n; ++i) {
            const int j = i + span;
            // Starts as bad as a blocked triangle but with a valid apex. If no candidate is
            // better, i + 1 stays and emit can still split the pair.
            Kept best {std::numeric_limits<double>::max(), -1.0, Vector::zero, i + 1};
            for (int k = i + 1; k < j; ++k) {
                // A blocked triangle keeps these values. One without area also has the cosine −1,
                // but its own tiny area, so the tie on cosines goes to it.
                Kept triangle {std::numeric_limits<double>::max(), -1.0, Vector::zero, k};
                if (!isBlocked(i, k, j)) {
                    const Vector a = 0.5 * cross(polygon[i] - polygon[k], polygon[i] - polygon[j]);
                    triangle.area = a.length();
                    // Below this area the normal stays zero, which avoids dividing by a length
                    // near 0 and gives the next triangle the cosine 0 here.
                    if (triangle.area >= 1e-10) {
                        triangle.normal = a / triangle.area;
                        triangle.minCosine =
                            std::min(dot(triangle.normal, kept[i][k].normal), dot(triangle.normal, kept[k][j].normal));
                    }
                }
                if (span == 2) {
                    best = triangle;
                    break;
                }
                // Regular polygons tie up to rounding, so the order of these additions can decide
                // which apex is kept. The tests compare exact triangles, so regrouping the sum can
                // change their outcome.
                const double area = kept[k][j].area + (kept[i][k].area + triangle.area);
                const double minCosine =
                    std::min(kept[k][j].minCosine, std::min(kept[i][k].minCosine, triangle.minCosine));
                if (minCosine > best.minCosine || (minCosine == best.minCosine && area < best.area))
                    best = {area, minCosine, triangle.normal, k};
            }
            kept[i][j] = best;
        }
    std::vector<Triangle> triangles;
    // Emits what lies between i and k, then the triangle, then what lies between k and j. A square
    // with apex 1 on (0, 3) gives {0, 1, 3}, {1, 2, 3}.
    const std::function<void(int, int)> emit = [&](int i, int j) {
        if (j - i < 2)
            return;
        const int k = kept[i][j].apex;
        emit(i, k);
        triangles.push_back({i, k, j});
        emit(k, j);
    };
    emit(0, n - 1);
    return triangles;
}

TEST(PolygonTriangulation, LongLoopsFollowTheRulePairByPair)
{
    // Regular polygons tie everywhere (every triangulation has the same area up to rounding); the wobbly rings
    // fold; some diagonals are blocked.
    std::mt19937 random(1114);
    std::uniform_real_distribution<double> wobble(-0.4, 0.4);
    std::bernoulli_distribution isBlocked(0.05);
    for (int n : {9, 16, 41, 64}) {
        kp::vector<Point> wobbly;
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * 3.141592653589793 * i / n;
            wobbly.push_back(
                Point((1 + wobble(random)) * std::cos(angle), (1 + wobble(random)) * std::sin(angle), wobble(random)));
        }
        BitVector blocked(n * n);
        for (int bit = 0; bit < n * n; ++bit)
            if (isBlocked(random))
                blocked.setBit(bit);
        SCOPED_TRACE(testing::Message() << n << " vertices");
        EXPECT_EQ(triangulate(regularPolygon(n)), triangulateByTheRule(regularPolygon(n), nullptr));
        EXPECT_EQ(triangulate(wobbly), triangulateByTheRule(wobbly, nullptr));
        EXPECT_EQ(triangulate(wobbly, &blocked), triangulateByTheRule(wobbly, &blocked));
    }
}

TEST(PolygonTriangulation, AvoidsBlockedEdgesWheneverItCan)
{
    std::mt19937 random(1113);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    std::bernoulli_distribution isBlocked(0.15);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + trial % 4;
        kp::vector<Point> polygon;
        for (int i = 0; i < n; ++i)
            polygon.push_back(Point(coordinate(random), coordinate(random), coordinate(random)));
        BitVector blocked(n * n);
        for (int bit = 0; bit < n * n; ++bit)
            if (isBlocked(random))
                blocked.setBit(bit);
        // A polygon edge blocked in its forward direction is part of every triangulation, so
        // nothing is avoidable then. The result must still be a triangulation, though it uses a
        // blocked edge.
        bool avoidable = false;
        for (const auto& candidate : allTriangulations(0, n - 1))
            avoidable = avoidable || !usesBlocked(n, blocked, candidate);
        SCOPED_TRACE(testing::Message() << "polygon " << trial);
        const std::vector<Triangle> triangles = triangulate(polygon, &blocked);
        EXPECT_TRUE(isTriangulation(n, triangles));
        EXPECT_EQ(usesBlocked(n, blocked, triangles), !avoidable);
    }
}

TEST(PolygonTriangulation, DiagonalsFromAVertexCanBeForbidden)
{
    constexpr int n = 8;
    BitVector blocked(n * n);
    // Bit k is the edge 0 → k and bit n·k is k → 0. With k from 2 to 6, vertex 0 keeps only its
    // polygon edges to 1 and 7, which leaves {0, 1, 7} as its one possible triangle.
    for (int k = 2; k < n - 1; ++k) {
        blocked.setBit(k);
        blocked.setBit(n * k);
    }
    const std::vector<Triangle> triangles = triangulate(regularPolygon(n), &blocked);
    EXPECT_TRUE(isTriangulation(n, triangles));
    for (const Triangle& t : triangles) {
        if (t[0] == 0) {
            EXPECT_EQ(t, (Triangle {0, 1, n - 1}));
        }
    }
}

TEST(PolygonTriangulation, ATriangleIgnoresItsBlockedSetAndProgress)
{
    BitVector blocked(9, true);
    kpUtil::Progress progress;
    EXPECT_EQ(triangulate(regularPolygon(3), &blocked, &progress), (std::vector<Triangle> {{0, 1, 2}}));
    EXPECT_EQ(progress.fraction(), 0);
}

TEST(PolygonTriangulation, ReportsProgressAndStopsWhenCancelled)
{
    const kp::vector<Point> polygon = regularPolygon(40);
    kpUtil::Progress progress;
    EXPECT_EQ(triangulate(polygon, nullptr, &progress), triangulate(polygon));
    EXPECT_GT(progress.fraction(), 0.9);

    kpUtil::Progress cancelled;
    cancelled.cancel();
    // The list starts filled, so that the last check shows a cancelled run clearing old indices.
    kp::vector<int> triangles {1, 2, 3};
    EXPECT_FALSE(triangulatePolygon(polygon, triangles, nullptr, &cancelled));
    EXPECT_TRUE(triangles.empty());
}

TEST(PolygonTriangulation, RefusesWhatIsNoPolygon)
{
    kp::vector<int> triangles;
    const kp::vector<Point> twoPoints {Point(0, 0, 0), Point(1, 0, 0)};
    EXPECT_THROW(triangulatePolygon(twoPoints, triangles, nullptr, nullptr), std::invalid_argument);
    // Three vertices need 3 · 3 = 9 bits. The size matters even for a triangle, whose blocked bits
    // do not change the result.
    const BitVector tooSmall(8);
    EXPECT_THROW(triangulatePolygon(regularPolygon(3), triangles, &tooSmall, nullptr), std::invalid_argument);
}

} // namespace
