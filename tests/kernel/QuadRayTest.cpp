#include <kpGeom/kernel/QuadRay.h>
#include <kpGeom/kernel/QuadRayTracer.h>
#include <kpGeom/kernel/Ray.h>
#include <kpGeom/kernel/RayTracer.h>

#include <gtest/gtest.h>

#include "OctreeModels.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using kpGeom::BoundingBox;
using kpGeom::QuadRay;
using kpGeom::Ray;
using kpLinear::PointFlt;
using kpLinear::Vector;
using kpLinear::VectorFlt;

using Directions = std::array<VectorFlt, 4>;

QuadRay packetOf(const PointFlt& origin, const Directions& d, bool findNearestHit)
{
    return QuadRay(origin, d[0], d[1], d[2], d[3], findNearestHit);
}

// Whether single ray `lane` of the packet hits the triangle, as the packet must decide it, and at what t.
bool singleHit(const PointFlt& origin, const VectorFlt& d, const kpGeom::MeshTriangle& triangle,
    const kpGeom::MeshVertex* vertices, float& t)
{
    const Ray ray(origin, Vector(d));
    if (!ray.intersects(triangle, vertices))
        return false;
    t = float(ray.triIntersectionRayParam());
    return true;
}

TEST(QuadRay, TrianglesAgreeWithFourSingleRaysOnTheGrid)
{
    // Whole numbers keep every product exact in float and in double, so the two engines must agree bit for bit
    // on hits through edges and corners and on rays in the plane.
    std::mt19937 random(97);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    const auto gridVector = [&] {
        return VectorFlt(float(coordinate(random)), float(coordinate(random)), float(coordinate(random)));
    };
    for (int trial = 0; trial < 5000; ++trial) {
        const PointFlt origin(gridVector());
        const Directions d = {gridVector(), gridVector(), gridVector(), gridVector()};
        const kpGeom::MeshVertex vertices[3] = {
            {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))},
            {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))},
            {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))}};
        const kpGeom::MeshTriangle triangle {{0, 1, 2}};
        QuadRay packet = packetOf(origin, d, true);
        packet.intersect(triangle, vertices);
        for (int lane = 0; lane < 4; ++lane) {
            float t = QuadRay::maxfloat.lane[0];
            const bool hit = singleHit(origin, d[lane], triangle, vertices, t);
            ASSERT_EQ(packet.triHit(lane), hit) << "trial " << trial << ", lane " << lane;
            EXPECT_FLOAT_EQ(packet.triIntersectionRayParam(lane), hit ? t : QuadRay::maxfloat.lane[0]);
        }
    }
}

TEST(QuadRay, BoxesAgreeWithFourSingleRays)
{
    // The packet's box test is the single ray's, with each ray's own t as the far end.
    std::mt19937 random(101);
    std::uniform_int_distribution<int> coordinate(-1, 4);
    std::uniform_int_distribution<int> component(-2, 2);
    for (int trial = 0; trial < 5000; ++trial) {
        PointFlt lo {}, hi {}, origin {};
        for (int axis = 0; axis < 3; ++axis) {
            const int a = coordinate(random);
            const int b = coordinate(random);
            lo[axis] = float(std::min(a, b));
            hi[axis] = float(std::max(a, b));
            origin[axis] = float(coordinate(random));
        }
        Directions d {};
        for (VectorFlt& direction : d)
            direction = VectorFlt(float(component(random)), float(component(random)), float(component(random)));
        const BoundingBox box(lo, hi);
        const QuadRay packet = packetOf(origin, d, true);
        kpUtil::BitField32 lanes(0xffffffffu);
        packet.intersect(box, lanes);
        EXPECT_EQ(lanes.bits() & ~0xfu, 0u);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(lanes.test(lane), Ray(origin, Vector(d[lane])).intersects(box, 0.0f, QuadRay::maxfloat.lane[0]))
                << "trial " << trial << ", lane " << lane;
    }
}

TEST(QuadRay, FacesDistancesAndTermination)
{
    // The triangle faces +z. Lane 0 comes down on its front at t = 0.5, lane 1 up on its back at t = 0.5, lane 2
    // through its corner (1, 0), lane 3 parallel to it.
    const kpGeom::MeshVertex vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const kpGeom::MeshTriangle triangle {{0, 1, 2}};
    const Directions d = {VectorFlt(0, 0, -1), VectorFlt(0, 0, 1), VectorFlt(0.75f, -0.25f, -0.5f), VectorFlt(1, 0, 0)};
    {
        QuadRay packet(PointFlt(0.25f, 0.25f, 0.5f), d[0], VectorFlt(0, 0, 1), d[2], d[3], false);
        packet.intersect(triangle, vertices);
        EXPECT_TRUE(packet.triHit(0));
        EXPECT_FLOAT_EQ(packet.triIntersectionRayParam(0), 0.5f);
        EXPECT_FALSE(packet.triHit(1)); // behind the origin
        EXPECT_TRUE(packet.triHit(2));
        EXPECT_FLOAT_EQ(packet.triIntersectionRayParam(2), 1.0f);
        EXPECT_FALSE(packet.triHit(3));
        EXPECT_EQ(packet.triIntersectionRayParam(3), std::numeric_limits<float>::max());
        EXPECT_FALSE(packet.allRaysTerminated());
    }
    {
        QuadRay packet(PointFlt(0.25f, 0.25f, -0.5f), d[1], d[1], d[1], d[1], false);
        packet.intersect(triangle, vertices);
        EXPECT_TRUE(packet.triHit(0));
        EXPECT_TRUE(packet.allRaysTerminated());
        // A searching packet never counts as finished; a finished one leaves every box.
        QuadRay searching(PointFlt(0.25f, 0.25f, -0.5f), d[1], d[1], d[1], d[1], true);
        searching.intersect(triangle, vertices);
        EXPECT_FALSE(searching.allRaysTerminated());
        kpUtil::BitField32 lanes;
        packet.intersect(BoundingBox(PointFlt(-1, -1, -1), PointFlt(1, 1, 1)), lanes);
        EXPECT_EQ(lanes.bits(), 0u);
        searching.intersect(BoundingBox(PointFlt(-1, -1, -1), PointFlt(1, 1, 1)), lanes);
        EXPECT_EQ(lanes.bits(), 0xfu);
        // Entered only beyond the rays' t.
        searching.intersect(BoundingBox(PointFlt(-1, -1, 0.5f), PointFlt(1, 1, 1)), lanes);
        EXPECT_EQ(lanes.bits(), 0u);
    }
    // The back face between eps and the cull distance.
    QuadRay::setBackfaceCullDistance(1.0f);
    QuadRay back(PointFlt(0.25f, 0.25f, -0.5f), d[1], d[1], d[1], d[1], true);
    back.intersect(triangle, vertices);
    EXPECT_FALSE(back.triHit(0));
    QuadRay front(PointFlt(0.25f, 0.25f, 0.5f), d[0], d[0], d[0], d[0], true);
    front.intersect(triangle, vertices);
    EXPECT_TRUE(front.triHit(0));
    QuadRay::setBackfaceCullDistance(kpLinear::epsilonTolFlt);
    for (const float lane : QuadRay::cullDistance.lane)
        EXPECT_EQ(lane, kpLinear::epsilonTolFlt);

    const QuadRay packet(
        PointFlt(0, 0, 0), VectorFlt(1, 2, 3), VectorFlt(1, 0, 0), VectorFlt(0, 1, 0), VectorFlt(2, 1, 1), false);
    EXPECT_EQ(packet.meanDirection(), VectorFlt(1, 1, 1));
    // Rays that are not finite meet nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QuadRay broken(PointFlt(0.25f, 0.25f, 0.5f), VectorFlt(nan, 0, -1), d[0], d[0], d[0], true);
    kpUtil::BitField32 lanes;
    broken.intersect(BoundingBox(PointFlt(-1, -1, -1), PointFlt(1, 1, 1)), lanes);
    EXPECT_EQ(lanes.bits(), 0xeu);
    broken.intersect(triangle, vertices);
    EXPECT_FALSE(broken.triHit(0));
    EXPECT_TRUE(broken.triHit(1));
}

TEST(OctreeQuadRayIntersectIt, WalksTheLeavesSomeRayMayHit)
{
    const kpTest::MeshOctree model = kpTest::meshOctree(kpTest::torus(30, 15), 4);
    kpGeom::OctreeQuadRayIntersectIt it(*model.octree);
    EXPECT_FALSE(it.valid());
    EXPECT_EQ(it.get().getNode(), nullptr);
    std::mt19937 random(103);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int query = 0; query < 100; ++query) {
        const PointFlt origin(200 * unit(random), 200 * unit(random), 50 * unit(random));
        Directions d {};
        for (VectorFlt& direction : d)
            direction = VectorFlt(unit(random), unit(random), unit(random));
        QuadRay packet = packetOf(origin, d, true);
        const bool ordered = query % 2;
        std::array<int, 8> order = {0, 1, 2, 3, 4, 5, 6, 7};
        if (ordered)
            order = kpGeom::Octree::getNodeOrdering(Vector(packet.meanDirection()));
        std::vector<kpGeom::OctreeIterator> expected;
        kpTest::collectLeaves(
            model.octree->getRoot(), order,
            [&](const BoundingBox& box) {
                for (const VectorFlt& direction : d)
                    if (Ray(origin, Vector(direction)).intersects(box, 0.0f, QuadRay::maxfloat.lane[0]))
                        return true;
                return false;
            },
            expected);
        it.reset(packet, ordered);
        EXPECT_EQ(kpTest::walkedLeaves(it), kpTest::leafIndices(expected));
    }
}

// Four rays from beside the root's centre on x, in the planes y and z where the root's children split: they run
// in the faces of leaves.
void alongRootSplitPlanes(const kpGeom::Octree& octree, PointFlt& origin, Directions& d)
{
    const float reach = octree.getBoundingBox().halfDiagonal().x;
    origin = octree.getBoundingBox().center();
    origin.x += reach;
    d = {VectorFlt(-reach, 0, 0), VectorFlt(-reach, reach / 4, 0), VectorFlt(-reach, 0, reach / 8),
        VectorFlt(-reach, -reach / 2, 0)};
}

TEST(QuadRayTracer, PacketsAgreeWithFourSingleRays)
{
    struct Case {
        const char* name;
        kpTest::MeshRef mesh;
        bool onGrid;
    };
    for (const auto& [name, mesh, onGrid] :
        {Case {"torus", kpTest::torus(40, 20), false}, Case {"sphere", kpTest::sphere(16, 8, 2), false},
            Case {"whole-numbered cube", kpTest::integerCube(), true}}) {
        SCOPED_TRACE(name);
        const kpTest::MeshOctree model = kpTest::meshOctree(mesh, 4);
        kpGeom::QuadRayTracer packets(*model.octree, *model.tris, mesh.get());
        kpGeom::RayTracer single(*model.octree, *model.tris, mesh.get());
        single.setFindNearestHit(true);
        kpGeom::BoundingBox box;
        for (int i = 0; i < mesh->getNumVertices(); ++i)
            box.extend(PointFlt(mesh->getVertices()[i].x, mesh->getVertices()[i].y, mesh->getVertices()[i].z));
        const PointFlt c = box.center();
        const VectorFlt half = box.halfDiagonal();
        std::mt19937 random(107);
        std::uniform_real_distribution<float> unit(-1, 1);
        std::uniform_int_distribution<int> cell(-1, 5);
        std::uniform_int_distribution<int> component(-1, 1);
        for (int query = 0; query < 200; ++query) {
            // A bundle from one point towards four points of the model; every tenth runs in the planes where the
            // root splits. On the grid, bundles from grid points along axes and diagonals pass edges and corners.
            PointFlt origin(
                c.x + 2 * half.x * unit(random), c.y + 2 * half.y * unit(random), c.z + 2 * half.z * unit(random));
            Directions d {};
            for (VectorFlt& direction : d)
                direction =
                    PointFlt(c.x + half.x * unit(random), c.y + half.y * unit(random), c.z + half.z * unit(random)) -
                    origin;
            if (query % 10 == 0)
                alongRootSplitPlanes(*model.octree, origin, d);
            if (onGrid) {
                origin = PointFlt(float(cell(random)), float(cell(random)), float(cell(random)));
                for (VectorFlt& direction : d)
                    direction = VectorFlt(float(component(random)), float(component(random)), float(component(random)));
            }
            for (const bool findNearest : {true, false}) {
                QuadRay packet = packetOf(origin, d, findNearest);
                packets.intersect(packet);
                for (int lane = 0; lane < 4; ++lane) {
                    const bool hit = single.intersect(origin, Vector(d[lane]));
                    ASSERT_EQ(packet.triHit(lane), hit) << "query " << query << ", lane " << lane;
                    if (!hit)
                        continue;
                    // The packet computes in float; without findNearestHit its t is some hit, never nearer.
                    const double nearest = single.intersectionDist();
                    if (findNearest) {
                        EXPECT_NEAR(packet.triIntersectionRayParam(lane), nearest, 1e-5 * nearest);
                    } else {
                        EXPECT_GE(packet.triIntersectionRayParam(lane), nearest * (1 - 1e-5));
                    }
                }
                EXPECT_FALSE(findNearest && packet.allRaysTerminated());
            }
        }
    }
}

TEST(QuadRayTracer, ALeafStackedBeforeAHitStillCounts)
{
    // Two walls across x, at x = 1 and x = 3, which the root splits between at x = 2. Lane 0 comes from x = 5 down
    // x; the walk opens the root's children in index order, the far half first, so lane 0 hits the wall at x = 1
    // (t = 4) before it reaches the leaf of the near wall (t = 2), which was stacked with it. The other lanes point
    // away and hit nothing, so the packet is never finished.
    const kpTest::MeshOctree model = kpTest::meshOctree(
        kpTest::meshOf({1, 0, 0, 1, 4, 0, 1, 0, 4, 3, 0, 0, 3, 4, 0, 3, 0, 4}, {0, 1, 2, 3, 4, 5}), 4);
    ASSERT_FALSE(model.octree->getRoot().isLeaf());
    kpGeom::QuadRayTracer tracer(*model.octree, *model.tris, model.mesh.get());
    const VectorFlt away(1, 0, 0);
    for (const bool findNearest : {false, true}) {
        SCOPED_TRACE(findNearest);
        QuadRay packet(PointFlt(5, 1, 1), VectorFlt(-1, 0, 0), away, away, away, findNearest);
        tracer.intersect(packet);
        EXPECT_TRUE(packet.triHit(0));
        EXPECT_EQ(packet.triIntersectionRayParam(0), 2.0f);
        EXPECT_FALSE(packet.triHit(1));
    }
}

TEST(QuadRayTracer, RaysFromAfarFindWhatSingleRaysFind)
{
    // A small triangle in a dense cluster of vertices, so that the octree's leaves there are tiny, seen from a
    // thousand units away: a ray that strays by a ten-thousandth of its length passes beside the cluster.
    std::vector<float> positions = {0, 0, 0, 0.01f, 0, 0, 0, 0.01f, 0};
    std::mt19937 random(109);
    std::uniform_real_distribution<float> near(-0.05f, 0.05f);
    for (int i = 0; i < 300; ++i)
        positions.insert(positions.end(), {near(random), near(random), near(random)});
    const kpTest::MeshOctree model = kpTest::meshOctree(kpTest::meshOf(positions, {0, 1, 2}), 2);
    kpGeom::QuadRayTracer packets(*model.octree, *model.tris, model.mesh.get());
    kpGeom::RayTracer single(*model.octree, *model.tris, model.mesh.get());
    const PointFlt target(0.003f, 0.003f, 0);
    const Directions away = {
        VectorFlt(300, 500, 800), VectorFlt(-700, 310, 640), VectorFlt(123, -457, 881), VectorFlt(-333, -555, 777)};
    for (const VectorFlt& offset : away) {
        const PointFlt origin = target + offset;
        const VectorFlt d = target - origin;
        const Directions bundle = {d, d * 1.001f, d * 0.999f, d * 1.0001f};
        QuadRay packet = packetOf(origin, bundle, true);
        packets.intersect(packet);
        for (int lane = 0; lane < 4; ++lane) {
            ASSERT_TRUE(single.intersect(origin, Vector(bundle[lane])));
            EXPECT_TRUE(packet.triHit(lane)) << "lane " << lane;
        }
    }
}

} // namespace

TEST(QuadRay, LaneConstants)
{
    // Filled when the library is loaded, each the same in all four lanes.
    const auto bitsOf = [](const QuadRay::Lanes& lanes) { return std::bit_cast<std::array<std::uint32_t, 4>>(lanes); };
    const auto everyLane = [](std::uint32_t bits) { return std::array<std::uint32_t, 4> {bits, bits, bits, bits}; };
    EXPECT_EQ(bitsOf(QuadRay::maxfloat), everyLane(0x7f7fffffu));
    EXPECT_EQ(bitsOf(QuadRay::zero), everyLane(0u));
    EXPECT_EQ(bitsOf(QuadRay::sgn_mask), everyLane(0x80000000u));
    EXPECT_EQ(bitsOf(QuadRay::abs_mask), everyLane(0x7fffffffu));
    EXPECT_EQ(bitsOf(QuadRay::eps), everyLane(std::bit_cast<std::uint32_t>(kpLinear::epsilonTolFlt)));
    EXPECT_EQ(bitsOf(QuadRay::cullDistance), everyLane(std::bit_cast<std::uint32_t>(kpLinear::epsilonTolFlt)));
    EXPECT_EQ(alignof(QuadRay::Lanes), 16u);
    EXPECT_EQ(sizeof(QuadRay::Lanes), 16u);

    QuadRay::setBackfaceCullDistance(0.25f);
    EXPECT_EQ(bitsOf(QuadRay::cullDistance), everyLane(std::bit_cast<std::uint32_t>(0.25f)));
    QuadRay::setBackfaceCullDistance(kpLinear::epsilonTolFlt);
}
