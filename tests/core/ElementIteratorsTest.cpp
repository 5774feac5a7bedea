/*
 * Checks cursors over triangles and lines by walking them to the end and comparing what they
 * report with lists worked out separately. `walk` collects triangles and `visit` collects pairs of
 * a vertex and its connected flag. Small helpers turn nested lists into the library's strips and
 * meshes, empty strips included. The triangle tests also cover seeking, cloning and positions
 * outside the range.
 */
#include <kpGeom/core/LineIterators.h>
#include <kpGeom/core/TriangleIterators.h>

#include <MeshShapes.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSequenceShort;
using Triangle = std::array<int, 3>;

/// Every triangle a cursor visits from where it stands, through the interface both triangle cursors share.
template <class Cursor> std::vector<Triangle> walk(Cursor& cursor)
{
    // The cursor is taken by reference and is spent when the walk ends, so a caller has to seek
    // before walking it again.
    std::vector<Triangle> triangles;
    for (; cursor.valid(); cursor.next()) {
        Triangle t;
        cursor.get(t[0], t[1], t[2]);
        // Reads the same triangle again through the unsigned overload, which must agree with the
        // signed one and must not advance the cursor.
        unsigned int u[3];
        cursor.get(u[0], u[1], u[2]);
        EXPECT_EQ(Triangle({int(u[0]), int(u[1]), int(u[2])}), t);
        triangles.push_back(t);
    }
    return triangles;
}

/// The triangles that strips stand for, by the mesh's rule: (p(k-2), p(k-1), pk) for even k and
/// (p(k-1), p(k-2), pk) for odd k.
std::vector<Triangle> decodeStrips(const std::vector<std::vector<std::uint16_t>>& strips)
{
    // The strip 0, 1, 2, 3 gives (0, 1, 2) at k = 2 and (2, 1, 3) at k = 3; the swap keeps both
    // wound alike. Strips of fewer than three points never enter the inner loop and give nothing.
    std::vector<Triangle> triangles;
    for (const auto& strip : strips)
        for (std::size_t k = 2; k < strip.size(); ++k)
            triangles.push_back(k % 2 == 0 ? Triangle {strip[k - 2], strip[k - 1], strip[k]}
                                           : Triangle {strip[k - 1], strip[k - 2], strip[k]});
    return triangles;
}

// Keeps the order of the strips and passes empty and short ones through, since the cursor must
// step over them itself.
MeshSequenceShort sequenceOf(const std::vector<std::vector<std::uint16_t>>& strips)
{
    kp::vector<kp::vector<std::uint16_t>> lists;
    for (const auto& strip : strips)
        lists.push_back(kp::vector<std::uint16_t>(strip.begin(), strip.end()));
    return MeshSequenceShort(lists);
}

TEST(ShortTriStripIterator, WalksTwoStripsKeepingTheFirstWinding)
{
    // Four points give two triangles and three points give one, hence the count of 3. The second
    // strip starts again with an even triangle, so its winding is not swapped.
    const MeshSequenceShort strips = sequenceOf({{0, 1, 2, 3}, {4, 5, 6}});
    kpGeom::ShortTriStripIterator cursor(strips);
    EXPECT_EQ(cursor.numTri(), 3);
    EXPECT_EQ(walk(cursor), (std::vector<Triangle> {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}}));
    // The walk above left the cursor at its end; a seek makes it usable again, here directly at
    // the start of the second strip.
    cursor.seek(2);
    EXPECT_EQ(walk(cursor), (std::vector<Triangle> {{4, 5, 6}}));
    // Seeks backwards onto the odd triangle of the first strip, which must come out swapped
    // although the cursor did not pass the even one before it.
    cursor.seek(1);
    EXPECT_EQ(walk(cursor), (std::vector<Triangle> {{2, 1, 3}, {4, 5, 6}}));
}

TEST(ShortTriStripIterator, AgreesWithTheStripRuleFromEverySeek)
{
    // The value 65535 is the largest a 16-bit index can hold and must come through as an ordinary
    // vertex. The other cases put strips without triangles at the start, in the middle, side by
    // side and at the end.
    const std::vector<std::pair<std::string, std::vector<std::vector<std::uint16_t>>>> cases = {
        {"no strip", {}},
        {"one long strip", {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 65535}}},
        {"many strips", {{0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11}, {1, 2, 3}, {5, 6, 7, 8, 9, 10}}},
        {"strips of two points", {{0, 1}, {2, 3, 4, 5}, {6, 7}, {6, 7}, {8, 9, 10}}},
        {"strips of fewer than two points", {{}, {0, 1, 2, 3}, {4}, {5, 6, 7}, {}, {8}, {9, 10, 11, 12}, {}}},
        {"nothing but short strips", {{}, {1}, {2, 3}}},
    };
    for (const auto& [name, lists] : cases) {
        SCOPED_TRACE(name);
        const MeshSequenceShort strips = sequenceOf(lists);
        const std::vector<Triangle> expected = decodeStrips(lists);
        kpGeom::ShortTriStripIterator cursor(strips);
        EXPECT_EQ(cursor.numTri(), int(expected.size()));
        EXPECT_EQ(walk(cursor), expected);
        for (int t = 0; t < int(expected.size()); ++t) {
            // The original has already been walked to its end, so the clone needs its own seek. A
            // count of 1 shows that the returned reference is the clone's only owner.
            const kp::Reference<kpGeom::ShortTriStripIterator> clone = cursor.clone();
            EXPECT_EQ(clone->refCount(), 1);
            clone->seek(t);
            EXPECT_EQ(walk(*clone), std::vector<Triangle>(expected.begin() + t, expected.end())) << "from " << t;
        }
        // Tries one position before the first triangle and one past the last. With no triangles
        // these are -1 and 0, so even seeking to 0 must leave the cursor invalid.
        for (int outside : {-1, int(expected.size())}) {
            cursor.seek(outside);
            EXPECT_FALSE(cursor.valid()) << "after seek(" << outside << ")";
        }
    }
}

TEST(RawTriIterator, WalksTheTriplesInOrder)
{
    const auto mesh = kpTest::grid(3, 2);
    const int* indices = mesh->triangleIndices().data();
    kpGeom::RawTriIterator cursor(mesh->getNumTriangles(), indices);
    std::vector<Triangle> expected;
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        expected.push_back({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]});
    // A grid of 3 by 2 cells has two triangles per cell, which makes 12.
    EXPECT_EQ(cursor.numTri(), 12);
    EXPECT_EQ(walk(cursor), expected);

    // The clone is made after the seek and is not moved itself, so starting at triangle 7 shows
    // that cloning keeps the position.
    cursor.seek(7);
    const kp::Reference<kpGeom::RawTriIterator> clone = cursor.clone();
    EXPECT_EQ(clone->refCount(), 1);
    EXPECT_EQ(walk(*clone), std::vector<Triangle>(expected.begin() + 7, expected.end()));
    cursor.seek(12);
    EXPECT_FALSE(cursor.valid());
    // With a count of zero the cursor must be invalid from the start, as there is no index array
    // to read.
    EXPECT_FALSE(kpGeom::RawTriIterator(0, nullptr).valid());
}

/// The (vertex, connected) pairs a line cursor reports.
template <class Cursor> std::vector<std::pair<int, bool>> visit(Cursor cursor)
{
    // The cursor is taken by value, so a temporary can be passed and a caller's cursor would not
    // be spent.
    std::vector<std::pair<int, bool>> visited;
    for (; cursor.valid(); cursor.next())
        visited.emplace_back(cursor.index(), cursor.connected());
    return visited;
}

// The mesh has 16 vertices, so the indices in the lines must stay below 16.
CompactMesh meshWithLines(const std::vector<std::pair<int, int>>& lines)
{
    CompactMesh mesh(16);
    mesh.resizeLineArray(int(lines.size()));
    for (std::size_t l = 0; l < lines.size(); ++l)
        mesh.getLines()[l] = {lines[l].first, lines[l].second};
    return mesh;
}

CompactMesh meshWithLineStrips(const std::vector<std::vector<int>>& strips)
{
    CompactMesh mesh(16);
    kp::vector<kp::vector<int>> lists;
    for (const auto& strip : strips)
        lists.push_back(kp::vector<int>(strip.begin(), strip.end()));
    // Assigns the whole sequence at once, replacing the strips of the new mesh.
    mesh.getLineStrips() = kpGeom::MeshSequence(lists);
    return mesh;
}

TEST(LineVertexIterator, TellsWhereAChainOfLinesBreaks)
{
    using Visits = std::vector<std::pair<int, bool>>;
    // The first vertex counts as connected because the last line ends at 0, where the first
    // begins. Each shared vertex is visited twice, as the end of one line and the start of the
    // next.
    EXPECT_EQ(visit(kpGeom::LineVertexIterator(meshWithLines({{0, 1}, {1, 2}, {2, 0}}))),
        (Visits {{0, true}, {1, true}, {1, true}, {2, true}, {2, true}, {0, true}}));
    // Vertex 2 does not continue from 1, and the last line ends at 3, not 0, so both starting
    // vertices report false.
    EXPECT_EQ(visit(kpGeom::LineVertexIterator(meshWithLines({{0, 1}, {2, 3}}))),
        (Visits {{0, false}, {1, true}, {2, false}, {3, true}}));
    EXPECT_TRUE(visit(kpGeom::LineVertexIterator(meshWithLines({}))).empty());
}

TEST(LineStripVertexIterator, TellsWhereStripsBreak)
{
    using Visits = std::vector<std::pair<int, bool>>;
    // The strip ends on the vertex it began with, so its first visit is connected too. Unlike
    // separate lines, a strip visits its inner points once.
    EXPECT_EQ(visit(kpGeom::LineStripVertexIterator(meshWithLineStrips({{5, 6, 7, 5}}))),
        (Visits {{5, true}, {6, true}, {7, true}, {5, true}}));
    EXPECT_EQ(visit(kpGeom::LineStripVertexIterator(meshWithLineStrips({{0, 1}, {2, 3}}))),
        (Visits {{0, false}, {1, true}, {2, false}, {3, true}}));
    // A strip of no point has nothing to visit, wherever it stands.
    EXPECT_EQ(visit(kpGeom::LineStripVertexIterator(meshWithLineStrips({{}, {0, 1}, {}, {2, 1}, {}}))),
        (Visits {{0, false}, {1, true}, {2, false}, {1, true}}));
    EXPECT_TRUE(visit(kpGeom::LineStripVertexIterator(meshWithLineStrips({{}, {}}))).empty());
    EXPECT_TRUE(visit(kpGeom::LineStripVertexIterator(meshWithLineStrips({}))).empty());
}

} // namespace
