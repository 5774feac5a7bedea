/*
 * Checks line clipping against the region where x, y and z lie between -w and w. A callback
 * records the clipped pieces and their segment numbers, and the tests compare these with positions
 * worked out by hand. They cover single segments in various regions, a perspective matrix with one
 * end behind the eye, and the numbering over meshes, strips and separate segments.
 */
#include <gtest/gtest.h>
#include <kpGeom/analysis/LineClip.h>

#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

// Leaves w at 1, so the visible region is the cube from -1 to 1 and the expected values can be
// read as plain coordinates.
const kpLinear::ProjMatrixFlt identity;

struct Reported {
    explicit Reported(Clip::LineAlgorithm* a) : algorithm(a) { }

    Clip::LineAlgorithm* algorithm;
    std::vector<std::pair<kpLinear::HPoint, kpLinear::HPoint>> pieces;
    std::vector<int> segmentNums;
};

bool collect(void* data, const kpLinear::HPoint& p0, const kpLinear::HPoint& p1)
{
    auto& out = *static_cast<Reported*>(data);
    out.pieces.emplace_back(p0, p1);
    // The number is read while the callback runs, since it belongs to the segment being reported;
    // this is why Reported carries the algorithm.
    out.segmentNums.push_back(out.algorithm->getLineSegmentNum());
    return true;
}

void expectNear(const kpLinear::HPoint& p, double x, double y, double z, double w)
{
    constexpr double floatTol = 1e-6;
    EXPECT_NEAR(p.x, x, floatTol);
    EXPECT_NEAR(p.y, y, floatTol);
    EXPECT_NEAR(p.z, z, floatTol);
    EXPECT_NEAR(p.w, w, floatTol);
}

} // namespace

TEST(LineClip, ClipsSegmentsByRegion)
{
    // In the fifth case x reaches -1 at 0.4 of the way, where y is 0.6, and y reaches 1 at 2/3,
    // where x is -1/3.
    const struct {
        float ends[6];
        bool visible;
        double p0[2], p1[2];
    } cases[] = {
        {{-2, 0, 0, 2, 0, 0}, true, {-1, 0}, {1, 0}}, {{2, 0, 0, 3, 0, 0}, false, {}, {}},
        {{2, 2, 0, 2, -2, 0}, false, {}, {}}, {{0, 0, 0, 0.5f, 0.5f, 0}, true, {0, 0}, {0.5, 0.5}},
        {{-2, 0, 0, 0.5f, 1.5f, 0}, true, {-1, 0.6}, {-1.0 / 3, 1}},
        {{-2, 0.5f, 0, 0.5f, 2, 0}, false, {}, {}}, // passes outside the corner x = -1, y = 1
        {{-3, 3, 0, 0, 0, 0}, true, {-1, 1}, {0, 0}}, // from the edge region through the corner
        {{-3, 3, 3, 0.5f, 0, 0}, true, {-2.0 / 3, 1}, {0.5, 0}}, // from the corner region
    };
    for (const auto& c : cases) {
        // Visibility must come out the same with no callback installed.
        Clip::LineAlgorithm quiet;
        EXPECT_EQ(quiet.evaluateSegments(c.ends, 2, identity), c.visible) << c.ends[0] << " " << c.ends[1];

        Clip::LineAlgorithm algorithm;
        Reported seen(&algorithm);
        algorithm.setLineFunc(collect, &seen);
        EXPECT_EQ(algorithm.evaluateSegments(c.ends, 2, identity), c.visible);
        ASSERT_EQ(seen.pieces.size(), c.visible ? 1u : 0u);
        if (c.visible) {
            // The far end's z can be expected unchanged because the visible cases either have
            // constant z or end inside the region.
            const double z1 = c.ends[5];
            expectNear(seen.pieces[0].second, c.p1[0], c.p1[1], z1, 1);
            EXPECT_NEAR(seen.pieces[0].first.x, c.p0[0], 1e-6);
            EXPECT_NEAR(seen.pieces[0].first.y, c.p0[1], 1e-6);
        }
    }
}

TEST(LineClip, ClipsBehindTheEye)
{
    // W = z + 2: the end at z = -3 lies behind the eye, outside all three axes; the piece starts at Z = -W.
    kpLinear::ProjMatrixFlt perspective;
    // At z = -3 this gives Z = -3 and W = -1. Z = -W is met at z = -1, halfway along, where W is
    // 1; the reported points stay undivided by W.
    perspective(2, 3) = 1;
    perspective(3, 3) = 2;
    const float ends[] = {0, 0, -3, 0, 0, 1};
    Clip::LineAlgorithm algorithm;
    Reported seen(&algorithm);
    algorithm.setLineFunc(collect, &seen);
    EXPECT_TRUE(algorithm.evaluateStrip(ends, 2, perspective));
    ASSERT_EQ(seen.pieces.size(), 1u);
    expectNear(seen.pieces[0].first, 0, 0, -1, 1);
    expectNear(seen.pieces[0].second, 0, 0, 1, 3);
}

TEST(LineClip, WalksMeshesSegmentsAndStrips)
{
    const float positions[] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0};
    const int indices[] = {0, 1, 2};
    // Takes the first three of the four vertices; the fourth is there for the strips and segments
    // below.
    CompactMesh mesh(std::span<const float>(positions, 9), indices);
    Clip::LineAlgorithm algorithm;
    Reported seen(&algorithm);
    algorithm.setLineFunc(collect, &seen);
    EXPECT_EQ(algorithm.getLineSegmentNum(), -1);

    EXPECT_TRUE(algorithm.evaluateMesh(mesh, identity));
    ASSERT_EQ(seen.pieces.size(), 3u);
    const int edgeStarts[] = {0, 1, 2};
    for (int e = 0; e < 3; ++e) {
        const float* a = positions + 3 * edgeStarts[e];
        const float* b = positions + 3 * ((edgeStarts[e] + 1) % 3);
        expectNear(seen.pieces[e].first, a[0], a[1], a[2], 1);
        expectNear(seen.pieces[e].second, b[0], b[1], b[2], 1);
    }

    seen.pieces.clear();
    seen.segmentNums.clear();
    // The count is in vertices: four make three connected segments here, but two separate ones in
    // evaluateSegments.
    EXPECT_TRUE(algorithm.evaluateStrip(positions, 4, identity));
    EXPECT_EQ(seen.segmentNums, (std::vector<int> {0, 1, 2}));

    const double doubles[] = {0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0.5, 0.5, 0};
    seen.segmentNums.clear();
    EXPECT_TRUE(algorithm.evaluateStrip(doubles, 4, kpLinear::ProjMatrix()));
    EXPECT_EQ(seen.segmentNums, (std::vector<int> {0, 1, 2}));

    // The strip runs have left their pieces in the list, which would spoil the count that follows.
    seen.pieces.clear();
    EXPECT_TRUE(algorithm.evaluateSegments(positions, 4, identity));
    EXPECT_EQ(seen.pieces.size(), 2u);
    // A lone vertex forms no segment, so nothing is visible.
    EXPECT_FALSE(algorithm.evaluateSegments(positions, 1, identity));
    EXPECT_FALSE(algorithm.evaluateStrip(positions, 1, identity));
}
