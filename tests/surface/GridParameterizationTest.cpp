#include <kpGeom/surface/GridParameterization.h>

#include <kpGeom/analysis/ScanConverter.h>

#include <gtest/gtest.h>

#include <cmath>

using kpGeom::ChordLengthParameterization;
using kpGeom::GridMesh;
using kpGeom::MeshAttributes;
using kpGeom::MeshUV;
using kpLinear::Point2;
using kpLinear::Range2d;

namespace {

// A flat grid whose columns stand at xs and rows at ys.
GridMesh flatGrid(const std::vector<float>& xs, const std::vector<float>& ys)
{
    GridMesh grid(static_cast<int>(xs.size()), static_cast<int>(ys.size()));
    for (int r = 0; r < grid.getNumRows(); ++r)
        for (int c = 0; c < grid.getNumColumns(); ++c)
            grid.getVertices()[grid.index(r, c)].set(xs[c], ys[r], 0.0f);
    return grid;
}

MeshAttributes uvChannel(const std::vector<MeshUV>& uvs)
{
    MeshAttributes channel("uvs", 2, static_cast<int>(uvs.size()));
    for (int i = 0; i < static_cast<int>(uvs.size()); ++i)
        channel.asMeshUV()[i] = uvs[i];
    return channel;
}

} // namespace

TEST(GridParameterization, LongestRowAndColumn)
{
    float longestRow = -1;
    float longestColumn = -1;
    kpGeom::measureMaximumChordLengths(flatGrid({0, 1, 2}, {0, 1}), longestRow, longestColumn);
    EXPECT_EQ(longestRow, 2.0f);
    EXPECT_EQ(longestColumn, 1.0f);
    kpGeom::measureMaximumChordLengths(GridMesh(), longestRow, longestColumn);
    EXPECT_EQ(longestRow, 0.0f);
    EXPECT_EQ(longestColumn, 0.0f);
}

TEST(GridParameterization, ChordLengthMapping)
{
    // Columns at 0, 1 and 4 (a third of the row, then the rest), rows at 0 and 2: over the range [0, 2]², the
    // uniform u = 1 of the middle column has the chord-length u 1/4.
    ChordLengthParameterization chords;
    chords.measureChordLengths(flatGrid({0, 1, 4}, {0, 2}), Range2d(Point2(0, 0), Point2(2, 2)));
    struct Case {
        MeshUV uniform;
        MeshUV expected;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}}, {{1, 0}, {0.25f, 0}}, {{1, 1}, {0.25f, 0.5f}}, {{0.5f, 2}, {0.125f, 1}},
        {{1.5f, 0.5f}, {0.625f, 0.25f}}, {{2, 2}, {1, 1}}, {{3, -2}, {1.5f, -1}}, // outside the range: linear
    };
    std::vector<MeshUV> uniform;
    for (const Case& c : cases)
        uniform.push_back(c.uniform);
    const MeshAttributes source = uvChannel(uniform);
    MeshAttributes destination("chords", 2, source.getNumElements());
    chords.createChordLengthMapping(source, destination);
    for (int i = 0; i < source.getNumElements(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(destination.asMeshUV()[i].u, cases[i].expected.u, 1e-6);
        EXPECT_NEAR(destination.asMeshUV()[i].v, cases[i].expected.v, 1e-6);
    }

    MeshAttributes tooShort("chords", 2, 1);
    EXPECT_THROW(chords.createChordLengthMapping(source, tooShort), std::invalid_argument);
}

TEST(GridParameterization, DegenerateLinesAndRanges)
{
    // A row whose vertices coincide keeps its raw lengths, zero; a zero-width range copies the coordinates.
    const MeshAttributes source = uvChannel({{0.5f, 0.5f}, {1, 0}});
    MeshAttributes destination("chords", 2, 2);
    ChordLengthParameterization collapsed;
    collapsed.measureChordLengths(flatGrid({0, 0, 0}, {0, 1}), Range2d(Point2(0, 0), Point2(1, 1)));
    collapsed.createChordLengthMapping(source, destination);
    EXPECT_EQ(destination.asMeshUV()[1].u, 0.0f);

    ChordLengthParameterization flatRange;
    flatRange.measureChordLengths(flatGrid({0, 1}, {0, 1}), Range2d(Point2(0, 0), Point2(0, 1)));
    flatRange.createChordLengthMapping(source, destination);
    EXPECT_EQ(destination.asMeshUV()[0], (MeshUV {0.5f, 0.5f}));

    // One row has no cell: the linear map, no division by zero.
    ChordLengthParameterization oneRow;
    oneRow.measureChordLengths(flatGrid({0, 1, 3}, {0}), Range2d(Point2(0, 0), Point2(2, 2)));
    oneRow.createChordLengthMapping(source, destination);
    EXPECT_EQ(destination.asMeshUV()[1], (MeshUV {0.5f, 0}));
    MeshAttributes image("image", 2, 16);
    oneRow.invertChordLengthMapping(4, 4, 0, image);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image.element(i)[0], 0.0f);

    // Before a measurement nothing happens.
    MeshAttributes untouched = uvChannel({{7, 7}, {7, 7}});
    ChordLengthParameterization().createChordLengthMapping(source, untouched);
    EXPECT_EQ(untouched.asMeshUV()[0], (MeshUV {7, 7}));
}

TEST(GridParameterization, InverseMappingRoundTrips)
{
    // A grid folded along its columns and spaced unevenly both ways: its cells are rectangles in chord-length
    // space, where the forward map is linear on each triangle the inverse draws, so mapping the inverse image
    // forward again gives back each pixel's own sample point.
    const int columns = 6;
    const int rows = 5;
    GridMesh grid(columns, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = static_cast<float>(c * c);
            const float y = static_cast<float>(r * r) * 0.5f + static_cast<float>(r);
            grid.getVertices()[grid.index(r, c)].set(x, y, 3 * std::sin(x));
        }
    const Range2d range(Point2(-1, 2), Point2(3, 7));
    ChordLengthParameterization chords;
    chords.measureChordLengths(grid, range);

    const int size = 32;
    const float margin = 0.5f;
    MeshAttributes image("image", 2, size * size);
    for (int i = 0; i < size * size; ++i)
        image.element(i)[0] = image.element(i)[1] = -100;
    chords.invertChordLengthMapping(size, size, margin, image);

    MeshAttributes back("back", 2, size * size);
    chords.createChordLengthMapping(image, back);
    const kpGeom::ScanConverterBase pixels(size, size, margin);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int i = y * size + x;
            ASSERT_GT(image.element(i)[0], -100) << x << " " << y; // the cells cover the unit square
            EXPECT_NEAR(back.element(i)[0], pixels.toRealSpace(x, y).x, 1e-4) << x << " " << y;
            EXPECT_NEAR(back.element(i)[1], pixels.toRealSpace(x, y).y, 1e-4) << x << " " << y;
        }

    MeshAttributes wrongSize("image", 2, 10);
    EXPECT_THROW(chords.invertChordLengthMapping(size, size, margin, wrongSize), std::invalid_argument);
}

TEST(GridParameterization, UniformParameters)
{
    GridMesh grid = flatGrid({0, 1, 2, 3, 4}, {0, 1, 2});
    // 0.1 has no float: the float inside the range is taken at each end.
    const Range2d range(Point2(0.1, 0), Point2(1.1, 1));
    kpGeom::createUniformParameterization(grid, "uniform", range, 0);
    const MeshUV* uvs = grid.getAttributes("uniform")->asMeshUV();
    EXPECT_GE(static_cast<double>(uvs[grid.index(0, 0)].u), 0.1);
    EXPECT_LE(static_cast<double>(uvs[grid.index(0, 4)].u), 1.1);
    EXPECT_NEAR(uvs[grid.index(0, 0)].u, 0.1, 1e-7);
    EXPECT_NEAR(uvs[grid.index(0, 4)].u, 1.1, 1e-7);
    EXPECT_NEAR(uvs[grid.index(2, 2)].u, 0.6, 1e-6);
    EXPECT_EQ(uvs[grid.index(2, 2)].v, 1.0f);

    // Half a cell of margin: five columns over 4 + 1 cells of 0.2, the first at 0.1 + 0.1.
    kpGeom::createUniformParameterization(grid, "uniform", range, 0.5);
    uvs = grid.getAttributes("uniform")->asMeshUV();
    EXPECT_NEAR(uvs[grid.index(0, 0)].u, 0.2, 1e-6);
    EXPECT_NEAR(uvs[grid.index(0, 1)].u, 0.4, 1e-6);
    EXPECT_NEAR(uvs[grid.index(0, 4)].u, 1.0, 1e-6);
    EXPECT_NEAR(uvs[grid.index(0, 0)].v, 1.0 / 6, 1e-6);

    GridMesh column = flatGrid({0}, {0, 1, 2});
    kpGeom::createUniformParameterization(column, "uniform", range, 0);
    EXPECT_NEAR(column.getAttributes("uniform")->asMeshUV()[0].u, 0.1, 1e-7);
    EXPECT_EQ(column.getAttributes("uniform")->asMeshUV()[2].v, 1.0f);
}
