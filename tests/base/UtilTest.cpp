/*
 * Checks three separate utilities: a bit field that counts its set bits, a seeded random generator
 * and a scale and offset applied to a pair of coordinates.
 */
#include <kpUtil/BitField.h>
#include <kpUtil/Random.h>
#include <kpUtil/Transform2d.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(BitField, KeepsItsCount)
{
    kpUtil::BitField bits(70);
    // 31 comes twice, so four bits are set and not five.
    for (int i : {0, 31, 32, 69, 31})
        bits.set(i);
    EXPECT_EQ(bits.count(), 4);
    bits.clear(31);
    bits.clear(31);
    EXPECT_EQ(bits.count(), 3);
    EXPECT_TRUE(bits.test(69));
    EXPECT_FALSE(bits.test(31));
    bits.clearAll();
    EXPECT_EQ(bits.count(), 0);
}

TEST(Random, RepeatsFromASeedAndLeavesTheCLibraryAlone)
{
    std::srand(5);
    const int expected = std::rand();

    std::srand(5);
    kpUtil::srand48(11);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) {
        first.push_back(kpUtil::drand48());
        EXPECT_GE(first.back(), 0.0);
        EXPECT_LT(first.back(), 1.0);
    }
    // This is still the first number after seeding with 5, so the draws above left the state of
    // std::rand alone.
    EXPECT_EQ(std::rand(), expected);

    kpUtil::srand48(11);
    for (double value : first)
        EXPECT_EQ(kpUtil::drand48(), value);

    double mean = 0.0;
    for (double value : first)
        mean += value / static_cast<double>(first.size());
    EXPECT_NEAR(mean, 0.5, 0.05);
}

TEST(Transform2d, AppliesInTheChosenOrder)
{
    kpUtil::Transform2d offsetFirst {2.0f, 4.0f, 1.0f, -1.0f, 1};
    float u = 1.0f, v = 2.0f;
    offsetFirst.apply(u, v);
    // (1 + 1) * 2 and (2 - 1) * 4 both give 4; scaling first gives 1 * 2 + 1 and 2 * 4 - 1 below.
    EXPECT_EQ(u, 4.0f);
    EXPECT_EQ(v, 4.0f);

    kpUtil::Transform2d scaleFirst = offsetFirst;
    scaleFirst.offsetFirst = 0;
    u = 1.0f, v = 2.0f;
    scaleFirst.apply(u, v);
    EXPECT_EQ(u, 3.0f);
    EXPECT_EQ(v, 7.0f);

    u = 0.25f, v = 0.75f;
    kpUtil::Transform2d().apply(u, v);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.75f);
}

} // namespace
