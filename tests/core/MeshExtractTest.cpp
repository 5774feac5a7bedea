/*
 * Checks the copying of part of one mesh into another, chosen by an explicit MeshSubset or by the
 * source's selection. Tests fill a source, call meshExtract and compare the destination with the
 * source under the new numbering. They also check that the destination's former contents go while
 * its listeners stay, and that refused input leaves its vertex count as it was.
 */
#include "DebugLines.h"
#include "NoticeLog.h"

#include <kpGeom/core/MeshExtract.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpGeom::MeshSubset;

// An empty list gives a count of 0, and data() may then be null.
MeshSubset subsetOf(const std::vector<int>& vertices, const std::vector<int>& triangles)
{
    return MeshSubset(
        static_cast<int>(vertices.size()), vertices.data(), static_cast<int>(triangles.size()), triangles.data());
}

TEST(MeshExtract, TheSubsetOrderIsTheNewNumbering)
{
    // Grid 2 × 2: triangle 2 is (1, 2, 5) and triangle 3 is (1, 5, 4).
    const kpTest::MeshRef source = kpTest::grid(2, 2);
    source->allocUVArray();
    // Each vertex gets a UV of its own, so a value taken from the wrong vertex shows up below.
    for (int v = 0; v < source->getNumVertices(); ++v)
        source->getUVs()[v] = {float(v), -float(v)};
    CompactMesh destination;
    kpTest::DebugLines lines;
    kpGeom::meshExtract(destination, *source, subsetOf({5, 4, 2, 1}, {3, 2}));

    ASSERT_EQ(destination.getNumVertices(), 4);
    for (int k = 0; k < 4; ++k) {
        const int old = std::vector<int> {5, 4, 2, 1}[k];
        EXPECT_EQ(destination.getVertices()[k], source->getVertices()[old]);
        EXPECT_EQ(destination.getUVs()[k], source->getUVs()[old]);
    }
    ASSERT_EQ(destination.getNumTriangles(), 2);
    // The list {5, 4, 2, 1} renumbers 5 to 0, 4 to 1, 2 to 2 and 1 to 3. Triangle 3 is listed
    // first, and its corners (1, 5, 4) become (3, 0, 1); triangle 2 follows, and (1, 2, 5) becomes
    // (3, 2, 0).
    EXPECT_EQ(destination.getTriangles()[0], (kpGeom::MeshTriangle {{3, 0, 1}}));
    EXPECT_EQ(destination.getTriangles()[1], (kpGeom::MeshTriangle {{3, 2, 0}}));
    ASSERT_EQ(lines.lines.size(), 2u);
    // The numbers are those extracted, with the source's totals in brackets.
    EXPECT_EQ(lines.lines[0], "MeshExtract:  extracting 4(9) vertices, 2(8) triangles\n");
    EXPECT_TRUE(lines.startsWith(1, "  copied triangles: "));
}

TEST(MeshExtract, TheDestinationKeepsNothingOfItsOwn)
{
    const kpTest::MeshRef source = kpTest::grid(2, 2);
    // The destination starts with channels, strips, polygons and selections that the plain source
    // lacks, so whatever remains of them was not cleared.
    const kpTest::MeshRef destination = kpTest::fullyLoaded();
    kpTest::NoticeLog notices(*destination);
    kpGeom::meshExtract(*destination, *source, subsetOf({0, 1, 4}, {0}));
    EXPECT_EQ(kpTest::checkMesh(*destination), "");
    EXPECT_EQ(destination->getNumAttributes(), 1) << "only the positions, which the source has";
    EXPECT_FALSE(destination->hasTriangleNormals());
    EXPECT_EQ(destination->getNumLines(), 0);
    EXPECT_TRUE(destination->getTriStrips().empty() && destination->getTriFans().empty());
    EXPECT_TRUE(destination->getPolys().empty() && destination->getLineStrips().empty());
    EXPECT_FALSE(destination->getSelectedVertices().any() || destination->getSelectedTriangles().any());
    EXPECT_EQ(notices.count(), 1) << "the listeners stay with the destination";
}

TEST(MeshExtract, TheSelectedPartWithEveryChannel)
{
    const kpTest::MeshRef source = kpTest::fullyLoaded();
    source->getSelectedVertices().clearAll();
    // The corners are selected along with the triangles, because a triangle with a corner outside
    // the vertex set is refused. Shared corners set the same bit again, so count() gives the
    // number of distinct vertices.
    for (int t : {0, 1, 9}) {
        for (int corner = 0; corner < 3; ++corner)
            source->getSelectedVertices().setBit(source->getTriangles()[t][corner]);
    }
    source->getSelectedTriangles().clearAll();
    for (int t : {0, 1, 9})
        source->getSelectedTriangles().setBit(t);
    CompactMesh destination;
    kpTest::NoticeLog notices(destination);
    kpGeom::meshExtract(destination, *source);
    EXPECT_EQ(destination.getNumTriangles(), 3);
    EXPECT_EQ(destination.getNumVertices(), source->getSelectedVertices().count());
    kpTest::FollowOptions options;
    // The selection only picks the part to copy and is left out of the comparison.
    options.selections = false;
    EXPECT_EQ(kpTest::checkFollowsVertices(destination, *source, options), "");
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    // The notice names one attribute fewer than the source has, a count that includes the
    // positions.
    EXPECT_EQ(notices.meshNotices[0].getModifiedAttributes().size(), source->getNumAttributes() - 1);
}

TEST(MeshExtract, EmptySubsetEmptiesTheDestination)
{
    const kpTest::MeshRef source = kpTest::grid(2, 2);
    const kpTest::MeshRef destination = kpTest::grid(3, 3);
    kpTest::NoticeLog notices(*destination);
    // An empty subset is valid input: the destination loses its 16 vertices and its listeners
    // still get one notice.
    kpGeom::meshExtract(*destination, *source, MeshSubset());
    EXPECT_EQ(destination->getNumVertices(), 0);
    EXPECT_EQ(destination->getNumTriangles(), 0);
    EXPECT_EQ(notices.count(), 1);
}

TEST(MeshExtract, RefusesWhatItCannotCopy)
{
    const kpTest::MeshRef source = kpTest::grid(2, 2);
    const kpTest::MeshRef destination = kpTest::grid(1, 1);
    struct Case {
        const char* name;
        MeshSubset subset;
    };
    // The source has vertices 0 to 8 and triangles 0 to 7. In the first case triangle 0 is (0, 1,
    // 4) and vertex 4 is not listed; 9 and 8 in the others are the first indices out of range.
    const Case cases[] = {
        {"a corner outside the vertex list", subsetOf({0, 1}, {0})},
        {"a vertex the source lacks", subsetOf({0, 9}, {})},
        {"a triangle the source lacks", subsetOf({0, 1, 4}, {8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(kpGeom::meshExtract(*destination, *source, c.subset), std::invalid_argument);
        // A 1 × 1 grid has 4 vertices, and it must still have them after each refusal.
        EXPECT_EQ(destination->getNumVertices(), 4);
    }
    // The subset itself is valid here; the call is refused because source and destination are the
    // same mesh.
    EXPECT_THROW(kpGeom::meshExtract(*source, *source, subsetOf({0}, {})), std::invalid_argument);
}

} // namespace
