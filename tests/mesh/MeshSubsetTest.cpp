/*
 * Tests that a subset of vertices and triangles copies the arrays it is given, accepts null arrays
 * with a count of zero, and throws for a null array with a positive count or for a negative count.
 */
#include <kpMesh/MeshSubset.h>

#include <kp/List.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace kpGeom;

TEST(MeshSubset, KeepsCopiesOfItsLists)
{
    std::vector<int> vertices {4, 2, 7};
    std::vector<int> triangles {1};
    kp::list<kp::Reference<MeshSubset>> subsets;
    subsets.push_back(kp::makeReference<MeshSubset>(3, vertices.data(), 1, triangles.data()));
    subsets.push_back(kp::makeReference<MeshSubset>(0, nullptr, 0, nullptr));
    // A subset that had kept the pointer would now read 99 instead of 4.
    vertices[0] = 99;

    const MeshSubset& first = *subsets.front();
    EXPECT_EQ(std::vector<int>(first.vertices().begin(), first.vertices().end()), (std::vector<int> {4, 2, 7}));
    EXPECT_EQ(first.numTriangles(), 1);
    EXPECT_EQ(first.triangles()[0], 1);
    EXPECT_EQ(subsets.back()->numVertices(), 0);
    EXPECT_THROW(MeshSubset(2, nullptr, 0, nullptr), std::invalid_argument);
    EXPECT_THROW(MeshSubset(0, nullptr, -1, triangles.data()), std::invalid_argument);
}

} // namespace
