/*
 * Compares computed surface areas with values small enough to work out by hand and, for a large
 * torus, with a separate sum over its triangles. The cases go from one placed mesh, through pools
 * of different sizes, to a list of placements with the share of each. Meshes without the requested
 * channel, unknown channels and a missing mesh must all give zero.
 */
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <PoolSize.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshArea.h>

#include <cmath>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// The unit right triangle (0,0,0), (1,0,0), (0,1,0), wound `counterClockwise` or the other way, with UVs equal
// to its x and y.
MeshRef rightTriangle(bool counterClockwise = true)
{
    const std::vector<float> positions {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Exchanging the last two corners reverses the winding and leaves the positions alone, so the
    // area must stay positive and equal.
    const std::vector<int> corners = counterClockwise ? std::vector<int> {0, 1, 2} : std::vector<int> {0, 2, 1};
    MeshRef mesh(new CompactMesh(positions, corners));
    MeshUV* uvs = mesh->allocUVArray();
    // With UVs equal to x and y, the area in UV space is also 0.5.
    for (int v = 0; v < 3; ++v)
        uvs[v] = {positions[3 * v], positions[3 * v + 1]};
    return mesh;
}

// Only the diagonal is set; the rest keeps the identity the matrix starts with.
kpLinear::AffineMatrixFlt scale(float x, float y, float z)
{
    kpLinear::AffineMatrixFlt m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

} // namespace

TEST(MeshArea, OfOnePlacedMesh)
{
    const MeshRef triangle = rightTriangle();
    const MeshRef reversed = rightTriangle(false);
    const MeshRef withoutUVs = kpTest::grid(1, 1);
    const kpLinear::AffineMatrixFlt doubled = scale(2, 2, 1);
    struct Case {
        const char* name;
        MeshPlacement placement;
        MeshChannel channel;
        float expected;
    };
    // Scaling by 2 in x and y multiplies 0.5 by 4, giving 2, while the UV area ignores the
    // placement. The expected values are exact in binary, which allows comparison without a
    // tolerance.
    for (const Case& c : {
             Case {"unit right triangle", {{}, triangle.get()}, MeshChannel::Vertices, 0.5f},
             Case {"wound the other way", {{}, reversed.get()}, MeshChannel::Vertices, 0.5f},
             Case {"scaled by 2 in x and y", {doubled, triangle.get()}, MeshChannel::Vertices, 2.0f},
             Case {"in its UVs, scaled or not", {doubled, triangle.get()}, MeshChannel::UVs, 0.5f},
             Case {"UVs wound the other way", {{}, reversed.get()}, MeshChannel::UVs, 0.5f},
             Case {"UVs of a mesh without them", {{}, withoutUVs.get()}, MeshChannel::UVs, 0.0f},
             Case {"STs of a mesh without them", {{}, triangle.get()}, MeshChannel::STs, 0.0f},
             Case {"channel 1", {{}, triangle.get()}, static_cast<MeshChannel>(1), 0.0f},
             Case {"channel 4", {{}, triangle.get()}, static_cast<MeshChannel>(4), 0.0f},
             Case {"channel -1", {{}, triangle.get()}, static_cast<MeshChannel>(-1), 0.0f},
             Case {"no mesh", {{}, nullptr}, MeshChannel::Vertices, 0.0f},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meshArea(c.placement, c.channel), c.expected);
    }
}

TEST(MeshArea, AgreesWithTheSumOfTrianglesOnEveryPoolSize)
{
    const MeshRef torus = kpTest::torus(200, 100);
    const double expected = kpTest::area(*torus);
    std::vector<float> areas;
    for (const int threads : {1, 2, 8}) {
        // The pool size is set by a local object, so it covers one round of the loop and each area
        // is computed under its own thread count.
        const kpTest::PoolSize poolSize(threads);
        areas.push_back(meshArea(*torus, MeshChannel::Vertices));
    }
    // The reference is summed in double, so it is matched within a relative tolerance. The results
    // for different thread counts must be identical, so splitting the work may not change the
    // rounding.
    EXPECT_NEAR(areas[0], expected, 1e-6 * expected);
    EXPECT_EQ(areas[0], areas[1]);
    EXPECT_EQ(areas[0], areas[2]);
}

TEST(MeshArea, OfAnArrangementWithShares)
{
    const MeshRef unitSquare = kpTest::grid(2, 2);
    // Three points on one line make a triangle of zero area.
    const MeshRef flat =
        MeshRef(new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 2, 0, 0}, std::vector<int> {0, 1, 2}));
    kp::vector<float> fractions;

    kp::list<MeshPlacement> placements;
    placements.push_back({{}, unitSquare.get()});
    // The areas are 1 and 3, so the total is 4 and the shares are 0.25 and 0.75, in the order of
    // the placements.
    placements.push_back({scale(3, 1, 1), unitSquare.get()});
    EXPECT_EQ(meshArea(placements, MeshChannel::Vertices, fractions), 4.0f);
    EXPECT_EQ(fractions, (kp::vector<float> {0.25f, 0.75f}));

    // Both placements have zero area, one by shape and one by scale. The shares must then be 0,
    // not the result of dividing zero by zero.
    kp::list<MeshPlacement> nothing;
    nothing.push_back({{}, flat.get()});
    nothing.push_back({scale(0, 0, 0), unitSquare.get()});
    EXPECT_EQ(meshArea(nothing, MeshChannel::Vertices, fractions), 0.0f);
    EXPECT_EQ(fractions, (kp::vector<float> {0.0f, 0.0f}));

    // `fractions` still holds two entries from the call before, so this shows that an unknown
    // channel clears it.
    EXPECT_EQ(meshArea(placements, static_cast<MeshChannel>(1), fractions), 0.0f);
    EXPECT_TRUE(fractions.empty());
}
