/*
 * Swaps the contents of two meshes and checks both sides: each must hold what the other held
 * before, and the log attached to each must receive one notice that marks what changed.
 */
#include "NoticeLog.h"

#include <kpGeom/core/MeshSwap.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

namespace {

using Array = kpGeom::MeshModification::MeshArray;

TEST(MeshSwap, ExchangesTheMeshesAndTellsBoth)
{
    const kpTest::MeshRef loaded = kpTest::fullyLoaded();
    const kpTest::MeshRef plain = kpTest::grid(2, 2);
    // A second build of the same shape serves as the reference, since the swap takes the content
    // out of `loaded`.
    const kpTest::MeshRef loadedBefore = kpTest::fullyLoaded();
    kpTest::NoticeLog loadedNotices(*loaded);
    kpTest::NoticeLog plainNotices(*plain);
    kpGeom::meshSwap(*loaded, *plain);

    // A 2 by 2 grid has 3 x 3 = 9 vertices.
    EXPECT_EQ(loaded->getNumVertices(), 9);
    EXPECT_EQ(kpTest::checkFollowsVertices(*plain, *loadedBefore), "");
    ASSERT_EQ(loadedNotices.meshNotices.size(), 1u);
    ASSERT_EQ(plainNotices.meshNotices.size(), 1u);
    for (const kpGeom::MeshModification& notice : {loadedNotices.meshNotices[0], plainNotices.meshNotices[0]}) {
        EXPECT_EQ(notice.getType(), kpGeom::MeshModification::structureChanged);
        // Both notices name the channels of the loaded mesh, because one side loses them and the
        // other gains them.
        EXPECT_EQ(notice.getModifiedAttributes(), loadedBefore->getAttributeNames());
        for (const Array array :
            {Array::polys, Array::stripsAndFans, Array::triangleNormals, Array::lines, Array::lineStrips})
            EXPECT_TRUE(notice.isModified(array));
    }

    // Neither has lines or polygons any more than before: no mark.
    const kpTest::MeshRef a = kpTest::grid(1, 1);
    const kpTest::MeshRef b = kpTest::grid(2, 1);
    kpTest::NoticeLog notices(*b);
    kpGeom::meshSwap(*a, *b);
    ASSERT_EQ(notices.meshNotices.size(), 1u);
    EXPECT_FALSE(notices.meshNotices[0].isModified(Array::polys));
    EXPECT_FALSE(notices.meshNotices[0].isModified(Array::lines));
}

} // namespace
