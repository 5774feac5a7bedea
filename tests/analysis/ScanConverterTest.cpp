/*
 * Runs the triangle, line and point scan converters on small grids and checks which pixels they
 * report and with what weights. The converters report through C-style callbacks with a void
 * pointer; the callbacks here cast it back to a record or vector that the test reads afterwards.
 * For triangles, scan() connects a fresh record, runs one triangle and returns what was collected.
 * Expected values come from hand-worked grids, from comparing two ways of scanning the same
 * triangle, and from limits that NaN, infinite and huge input must respect.
 */
#include <gtest/gtest.h>
#include <kpGeom/analysis/ScanConverter.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

// Weights of the second and third corner; the first has 1 - u - v.
struct Sample {
    float u, v;
};
using Pixels = std::map<std::pair<int, int>, Sample>;

struct TriangleRecord {
    Pixels pixels;
    // Counts every call, while pixels keeps just the last sample per pixel, so a pixel reported
    // twice shows as a difference between the two.
    int reports = 0;
    int boxes = 0;
    int columns = 0, rows = 0;
};

void onSample(void* data, int x, int y, float u, float v)
{
    auto& record = *static_cast<TriangleRecord*>(data);
    record.pixels[{x, y}] = {u, v};
    ++record.reports;
}

void onTriangle(void* data, int columns, int rows)
{
    auto& record = *static_cast<TriangleRecord*>(data);
    ++record.boxes;
    record.columns = columns;
    record.rows = rows;
}

TriangleRecord scan(
    MeshScanConverter& converter, const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, int* count = nullptr)
{
    TriangleRecord record;
    // Both callbacks are set on each call because their data pointer refers to this call's record.
    converter.setPointSampleCB(onSample, &record);
    converter.setTriangleCB(onTriangle, &record);
    const int n = converter.scanTriangle(a, b, c);
    if (count)
        *count = n;
    return record;
}

struct LinePixel {
    // Index 0 is the pixel on the line, index 1 its neighbour across it; plain sampling stores the
    // same pixel in both.
    int x[2], y[2];
    double t;
    bool reversed;
};

void onLinePixel(void* data, int x, int y, double t, bool reversed)
{
    static_cast<std::vector<LinePixel>*>(data)->push_back({{x, x}, {y, y}, t, reversed});
}
void onLinePair(void* data, int* const xs, int* const ys, double t, bool reversed)
{
    static_cast<std::vector<LinePixel>*>(data)->push_back({{xs[0], xs[1]}, {ys[0], ys[1]}, t, reversed});
}

void onPixel(void* data, int x, int y)
{
    static_cast<std::vector<std::pair<int, int>>*>(data)->push_back({x, y});
}
void onFootprint(void* data, int* const xs, int* const ys)
{
    for (int i = 0; i < 3; ++i)
        static_cast<std::vector<std::pair<int, int>>*>(data)->push_back({xs[i], ys[i]});
}

} // namespace

TEST(ScanConverter, MapsPixelsAndCoordinates)
{
    // Without margin, pixel i lies at i / 10. A margin of 1 on each side gives (i + 1) / 12, hence
    // 1/12 and 11/12 at the ends.
    const ScanConverterBase plain(11, 11, 0), inset(11, 11, 1);
    EXPECT_EQ(plain.toRealSpace(0, 0), kpLinear::Point2Flt(0, 0));
    EXPECT_FLOAT_EQ(plain.toRealSpace(10, 10).x, 1);
    EXPECT_FLOAT_EQ(inset.toRealSpace(0, 0).x, 1.0f / 12);
    EXPECT_FLOAT_EQ(inset.toRealSpace(10, 10).y, 11.0f / 12);
    // The scale is 10.999 and not 11, so t = 1 still truncates to column 10, the last one.
    EXPECT_FLOAT_EQ(plain.toPixelPositionX(1), 10.999f);
    EXPECT_FLOAT_EQ(plain.toPixelPositionX(0.5f), 5.4995f);
    EXPECT_THROW(ScanConverterBase(0, 4, 0), std::invalid_argument);
    // A grid one pixel wide without margin has no room between sample points; a point needs none.
    EXPECT_THROW(MeshScanConverter(1, 4, 0), std::invalid_argument);
    EXPECT_THROW(LineScanConverter(4, 1, 0, onLinePixel, nullptr), std::invalid_argument);
    std::vector<std::pair<int, int>> pixels;
    PointScanConverter single(1, 1, 0, onPixel, &pixels);
    for (const float t : {0.0f, 0.5f, 1.0f})
        single.scanPoint({t, t, 0});
    EXPECT_EQ(pixels, (std::vector<std::pair<int, int>> {{0, 0}, {0, 0}, {0, 0}}));
}

TEST(ScanConverter, FillsTrianglesWithTheirWeights)
{
    MeshScanConverter converter(11, 11, 0);
    const MeshVertex a {0, 0, 0}, b {1, 0, 0}, c {0, 1, 0};
    int count = 0;
    const TriangleRecord record = scan(converter, a, b, c, &count);
    // Row by row that is 11 + 10 + ... + 1 = 66.
    EXPECT_EQ(count, 66);
    EXPECT_EQ(record.reports, 66);
    EXPECT_EQ(record.boxes, 1);
    EXPECT_EQ(record.columns, 11);
    EXPECT_EQ(record.rows, 11);
    // The pixels with column + row <= 10, the diagonal included, though its float samples lie a rounding off it,
    // on either side.
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) {
            const auto it = record.pixels.find({x, y});
            ASSERT_EQ(it != record.pixels.end(), x + y <= 10) << x << " " << y;
            if (it != record.pixels.end()) {
                // The weights of b and c at the sample point (x / 10, y / 10).
                EXPECT_NEAR(it->second.u, x / 10.0, 1e-6);
                EXPECT_NEAR(it->second.v, y / 10.0, 1e-6);
            }
        }
    EXPECT_EQ(record.pixels.at({10, 0}).u, 1);
    EXPECT_EQ(record.pixels.at({10, 0}).v, 0);
    // The corner order names the weights: with (b, c, a), u belongs to c and v to a.
    const TriangleRecord turned = scan(converter, b, c, a);
    // Pixel (2, 3) has weights 0.5, 0.2 and 0.3 for a, b and c.
    EXPECT_NEAR(turned.pixels.at({2, 3}).u, 0.3, 1e-6);
    EXPECT_NEAR(turned.pixels.at({2, 3}).v, 0.5, 1e-6);

    // The tip rises just above the grid: such a triangle is cut off, not dropped.
    EXPECT_GT(scan(converter, {0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}, {0.5f, 1.01f, 0}).reports, 0);
    int above = -1;
    const TriangleRecord none = scan(converter, {0.2f, 1.2f, 0}, {0.8f, 1.2f, 0}, {0.5f, 1.5f, 0}, &above);
    EXPECT_EQ(above, 0);
    EXPECT_EQ(none.boxes + none.reports, 0);
}

TEST(ScanConverter, PrecomputedEdgesAgreeWithPointTests)
{
    MeshScanConverter converter(40, 30, 0.5f);
    const MeshVertex a {0.05f, 0.05f, 0}, b {0.93f, 0.12f, 0}, c {0.3f, 0.88f, 0};
    const TriangleRecord direct = scan(converter, a, b, c);

    // Edge value of X-Y at Q: (Q.y - X.y)(Y.x - X.x) - (Y.y - X.y)(Q.x - X.x).
    const kpLinear::Point2Flt origin = converter.toRealSpace(0, 0), step = converter.toRealSpace(1, 1);
    const double sx = step.x - origin.x, sy = step.y - origin.y;
    // One column to the right changes only Q.x, by sx, so the edge value changes by -(Y.y - X.y) *
    // sx; one row up changes Q.y and adds (Y.x - X.x) * sy.
    const auto columnStep = [&](const MeshVertex& x, const MeshVertex& y) { return -double(y.y - x.y) * sx; };
    const auto rowStep = [&](const MeshVertex& x, const MeshVertex& y) { return double(y.x - x.x) * sy; };
    // The fields are filled by position: first twice the signed area, here about 0.713, then the
    // column steps for a-b, b-c and c-a, then the row steps in the same order.
    const MeshScanConverter::PrecomputedTriangleData data {
        double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x), columnStep(a, b), columnStep(b, c),
        columnStep(c, a), rowStep(a, b), rowStep(b, c), rowStep(c, a)};
    TriangleRecord incremental;
    converter.setPointSampleCB(onSample, &incremental);
    converter.setTriangleCB(nullptr, nullptr);
    const int count = converter.scanPrecomputedTriangle(a, b, c, true, data);
    EXPECT_EQ(incremental.reports, count + 3); // the corner marks are not counted
    EXPECT_EQ(incremental.pixels.at({1, 1}).u, 0); // corner a marked at its own pixel
    // Checked one way only, because the corner marks may add pixels that the direct scan lacks.
    for (const auto& [pixel, sample] : direct.pixels) {
        const auto it = incremental.pixels.find(pixel);
        ASSERT_NE(it, incremental.pixels.end()) << pixel.first << " " << pixel.second;
        EXPECT_NEAR(it->second.u, sample.u, 1e-4);
        EXPECT_NEAR(it->second.v, sample.v, 1e-4);
    }
}

TEST(ScanConverter, NonFiniteAndHugeInputStaysOnTheGrid)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    MeshScanConverter converter(11, 11, 0);
    EXPECT_EQ(scan(converter, {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}).reports, 0);
    EXPECT_EQ(scan(converter, {-inf, 0, 0}, {1, 0, 0}, {0, 1, 0}).reports, 0);
    // Products of these coordinates reach 1e60, far beyond float, yet the box must be clipped to
    // the 11 by 11 grid.
    const TriangleRecord huge = scan(converter, {-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0});
    EXPECT_EQ(huge.columns, 11);
    EXPECT_EQ(huge.rows, 11);
    for (const auto& entry : huge.pixels) {
        EXPECT_GE(std::min(entry.first.first, entry.first.second), 0);
        EXPECT_LE(std::max(entry.first.first, entry.first.second), 10);
    }

    std::vector<std::pair<int, int>> pixels;
    PointScanConverter points(11, 11, 0, onPixel, &pixels);
    points.scanPoint({1e30f, 0.5f, 0});
    points.scanPoint({nan, 0.5f, 0});
    EXPECT_TRUE(pixels.empty());
    // 1.5 * 10.999 = 16.4985 gives column 16, so whoever receives points has to check the bounds.
    points.scanPoint({1.5f, 0.5f, 0}); // beyond the grid, but a pixel all the same
    EXPECT_EQ(pixels, (std::vector<std::pair<int, int>> {{16, 5}}));

    std::vector<LinePixel> walked;
    LineScanConverter lines(11, 11, 0, onLinePixel, &walked);
    lines.scanLine({nan, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(walked.empty());
    // Clipped to the grid, the line gives one pixel per column.
    lines.scanLine({-1e30f, 0.5f, 0}, {1e30f, 0.5f, 0});
    EXPECT_EQ(walked.size(), 11u);
}

TEST(ScanConverter, PointFootprints)
{
    std::vector<std::pair<int, int>> pixels;
    PointScanConverter points(11, 11, 0, onPixel, &pixels);
    points.useComplexSampling(onFootprint);
    points.scanPoint({0.2f / 10.999f, 0.5f, 0}); // column 0, left half: its left neighbour is off the grid
    EXPECT_TRUE(pixels.empty());
    points.scanPoint({3.7f / 10.999f, 4.2f / 10.999f, 0});
    // Position (3.7, 4.2) is in pixel (3, 4). The fraction 0.7 selects the right neighbour (4, 4),
    // 0.2 the lower one (3, 3), and the pixel itself comes last.
    EXPECT_EQ(pixels, (std::vector<std::pair<int, int>> {{4, 4}, {3, 3}, {3, 4}}));
}

TEST(ScanConverter, WalksLines)
{
    std::vector<LinePixel> walked;
    LineScanConverter lines(5, 3, 0, onLinePixel, &walked);
    lines.scanLine({0, 0, 0}, {1, 1, 0});
    // On this grid the diagonal is at y = x / 2 in pixels, and halves go up: 0.5 to 1 and 1.5 to
    // 2.
    const int expected[5][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    ASSERT_EQ(walked.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(walked[i].x[0], expected[i][0]);
        EXPECT_EQ(walked[i].y[0], expected[i][1]);
        EXPECT_FALSE(walked[i].reversed);
        // Samples lie at (x / 4, y / 2); the segment is the diagonal of the unit square.
        EXPECT_NEAR(walked[i].t, (expected[i][0] / 4.0 + expected[i][1] / 2.0) / 2, 1e-6);
    }
    walked.clear();
    lines.scanLine({1, 1, 0}, {0, 0, 0});
    ASSERT_EQ(walked.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Swapped ends keep the order from left to right; just the flag tells the direction.
        EXPECT_EQ(walked[i].x[0], expected[i][0]);
        EXPECT_EQ(walked[i].y[0], expected[i][1]);
        EXPECT_TRUE(walked[i].reversed);
    }
}

TEST(ScanConverter, PreciseWalkPairsPixelsAcrossTheLine)
{
    std::vector<LinePixel> walked;
    LineScanConverter lines(11, 11, 0, onLinePixel, &walked);
    lines.useComplexSampling(onLinePair);
    lines.scanLine({0, 0.5f, 0}, {1, 0.5f, 0});
    ASSERT_EQ(walked.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(walked[i].x[0], i);
        EXPECT_EQ(walked[i].x[1], i);
        EXPECT_EQ(walked[i].y[0], 5);
        // The line runs exactly through the samples of row 5, so rows 4 and 6 are equally good
        // neighbours.
        EXPECT_EQ(std::abs(walked[i].y[1] - 5), 1);
        EXPECT_NEAR(walked[i].t, i / 10.0, 1e-6);
    }
    walked.clear();
    lines.scanLine({0, 1, 0}, {1, 1, 0}); // the neighbour row lies beyond the grid
    EXPECT_TRUE(walked.empty());

    // A slanted line: every reported pair is two vertically adjacent pixels inside the grid.
    lines.scanLine({0.05f, 0.1f, 0}, {0.95f, 0.6f, 0});
    ASSERT_FALSE(walked.empty());
    for (const LinePixel& p : walked) {
        EXPECT_EQ(p.x[0], p.x[1]);
        EXPECT_EQ(std::abs(p.y[0] - p.y[1]), 1);
        EXPECT_TRUE(p.y[1] >= 0 && p.y[1] <= 10);
    }
}
