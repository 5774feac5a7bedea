/*
 * Checks the longest edge of a mesh against lengths worked out by hand, measured between vertex
 * positions and, in the 2D form, between UVs.
 */
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshLongestEdge.h>

#include <cmath>
#include <vector>

using namespace kpGeom;

TEST(MeshLongestEdge, InSpaceAndInTheUVs)
{
    CompactMesh mesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 0, 2}, std::vector<int> {0, 1, 2});
    EXPECT_EQ(meshLongestEdge(mesh), std::sqrt(5.0));
    const std::vector<float> uvs {0, 0, 3, 0, 3, 4};
    EXPECT_EQ(meshLongestEdge2D(mesh, uvs.data()), 5.0);
    EXPECT_THROW(meshLongestEdge2D(mesh, nullptr), std::invalid_argument);

    // The diagonal of a cell of a 4 × 2 grid of the unit square.
    EXPECT_EQ(meshLongestEdge(*kpTest::grid(4, 2)), std::sqrt(0.25 * 0.25 + 0.5 * 0.5));

    // With no triangles the result is 0, and the null UV pointer that is refused above is
    // accepted.
    const CompactMesh noTriangles(3);
    EXPECT_EQ(meshLongestEdge(noTriangles), 0.0);
    EXPECT_EQ(meshLongestEdge2D(noTriangles, nullptr), 0.0);
}
