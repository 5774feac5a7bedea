/*
 * Exercises a scene box that grows with each item added and reports, after removals, whether it
 * can still be relied on as the exact box of what is left. A removal that reaches a bound makes it
 * unknown until the caller resets it and adds the remaining items again. One test walks through
 * that sequence; the other compares against a box rebuilt from scratch over random additions and
 * removals.
 */
#include <kpGeom/kernel/SceneBoundingBox.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using kpGeom::BoundingBox;
using kpGeom::SceneBoundingBox;
using kpLinear::PointFlt;

BoundingBox boxOf(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return BoundingBox(PointFlt(x0, y0, z0), PointFlt(x1, y1, z1));
}

TEST(SceneBoundingBox, TellsWhenARemovalReachedABound)
{
    SceneBoundingBox scene;
    EXPECT_FALSE(scene.getSceneBox().isValid());
    EXPECT_TRUE(scene.known());

    const BoundingBox left = boxOf(0, 0, 0, 1, 1, 1);
    const BoundingBox right = boxOf(2, 0, 0, 3, 1, 1);
    const BoundingBox inner = boxOf(0.5f, 0.25f, 0.25f, 2.5f, 0.75f, 0.75f);
    scene.addItemBox(left);
    scene.addItemBox(right);
    scene.addItemBox(inner);
    EXPECT_EQ(scene.getSceneBox(), boxOf(0, 0, 0, 3, 1, 1));
    // The inner box touches no bound of the scene, so the box cannot have shrunk. The right one
    // reaches x = 3, which nothing else does.
    scene.removeItemBox(inner);
    EXPECT_TRUE(scene.known());
    scene.removeItemBox(right);
    EXPECT_FALSE(scene.known());
    // The scene box only grows until the caller rebuilds it.
    EXPECT_EQ(scene.getSceneBox(), boxOf(0, 0, 0, 3, 1, 1));
    scene.reset();
    scene.addItemBox(left);
    EXPECT_TRUE(scene.known());
    EXPECT_EQ(scene.getSceneBox(), left);
}

TEST(SceneBoundingBox, KnownMeansTheBoxOfTheItemsLeft)
{
    // Whenever the box claims to be known, it is the box of the items still there.
    std::mt19937 random(47);
    std::uniform_int_distribution<int> coordinate(0, 6);
    for (int run = 0; run < 200; ++run) {
        SceneBoundingBox scene;
        std::vector<BoundingBox> items;
        for (int step = 0; step < 20; ++step) {
            // Adds about twice as often as it removes, and must add when there is nothing to
            // remove.
            if (items.empty() || random() % 3 != 0) {
                float a[3] {}, b[3] {};
                for (int axis = 0; axis < 3; ++axis) {
                    a[axis] = float(coordinate(random));
                    // Extents of 0 to 2 on a coarse grid make flat boxes and bounds shared by
                    // several items common.
                    b[axis] = a[axis] + float(coordinate(random) % 3);
                }
                items.push_back(boxOf(a[0], a[1], a[2], b[0], b[1], b[2]));
                scene.addItemBox(items.back());
            } else {
                const std::size_t gone = random() % items.size();
                scene.removeItemBox(items[gone]);
                items.erase(items.begin() + long(gone));
            }
            // The check runs one way only: an unknown box is not counted as a failure, even if it
            // happens to be right.
            if (scene.known() && !items.empty()) {
                BoundingBox expected;
                for (const BoundingBox& item : items)
                    expected.extend(item);
                ASSERT_EQ(scene.getSceneBox(), expected) << "run " << run << ", step " << step;
            }
        }
    }
}

} // namespace
