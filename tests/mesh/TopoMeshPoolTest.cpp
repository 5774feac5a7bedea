#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <kpMesh/TopoMesh.h>

#include <gtest/gtest.h>

#include <cstdint>

// A mesh large enough that each of its record lists runs on from small blocks into blocks of a huge page.

namespace {

using namespace kpGeom;

// Every element of the list in creation order, numbered from 1 without a gap.
template <class Handle> bool numberedInOrder(Handle first, int count)
{
    std::uint32_t expected = 1;
    for (Handle h = first; h; h = h.listNext())
        if (h.id() != expected++)
            return false;
    return expected == static_cast<std::uint32_t>(count) + 1;
}

TEST(TopoMesh, KeepsEveryRecordOfAMeshBeyondTheSmallBlocks)
{
    // 270,400 faces, vertices and 1,081,600 half-edges: more than 8 MB of records in each list.
    constexpr int n = 520;
    TopoMesh mesh;
    const auto vertices = kpTest::quadGrid(mesh, n, n, kpTest::GridWrap::torus);
    const TopoMesh copy(mesh);
    for (const TopoMesh* m : {static_cast<const TopoMesh*>(&mesh), &copy}) {
        SCOPED_TRACE(m == &mesh ? "built" : "copied");
        ASSERT_EQ(m->numFaces(), n * n);
        ASSERT_EQ(m->numEdges(), 4 * n * n);
        EXPECT_EQ(kpTest::checkTopoMesh(*m), "");
        EXPECT_EQ(kpTest::eulerCharacteristic(*m), 0);
        EXPECT_TRUE(numberedInOrder(m->firstVertex(), m->numVertices()));
        EXPECT_TRUE(numberedInOrder(m->firstEdge(), m->numEdges()));
        EXPECT_TRUE(numberedInOrder(m->firstFace(), m->numFaces()));
    }
    // The copy holds the same points in the same order; the original's handles still reach theirs.
    std::size_t k = 0;
    for (TopoMeshVertex v = copy.firstVertex(); v; v = v.listNext(), ++k)
        ASSERT_EQ(v.point(), vertices[k].point());
}

} // namespace
