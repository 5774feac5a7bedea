/*
 * Compares the library's bounding boxes with boxes grown one vertex at a time by `boxOf`. The
 * tests cover whole meshes, selections of vertices, placed arrangements and the surroundings of
 * each vertex. Most of them pass in a box that already has contents, since a call must replace its
 * output and not extend it. Empty input must give the default box, and arguments whose sizes do
 * not fit must throw.
 */
#include "DebugLines.h"

#include <MeshShapes.h>
#include <PoolSize.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshBoundingBox.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// The box of the listed vertices by brute force, over finite coordinates only.
BoundingBox boxOf(const PointMesh& mesh, const std::vector<int>& vertices)
{
    // A default box is inverted, with its minimum at the largest float and its maximum at the
    // lowest, so the first number met replaces both. An empty list returns that box unchanged.
    BoundingBox box;
    for (const int v : vertices)
        for (int i = 0; i < 3; ++i) {
            const float c = mesh.getVertices()[v][i];
            // Skips this one coordinate; the other two of the same vertex still count.
            if (std::isnan(c))
                continue;
            box.min[i] = std::min(box.min[i], c);
            box.max[i] = std::max(box.max[i], c);
        }
    return box;
}

std::vector<int> allVertices(const PointMesh& mesh)
{
    std::vector<int> all(static_cast<std::size_t>(mesh.getNumVertices()));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// The offset goes into row 3, and the rest stays the identity.
kpLinear::AffineMatrixFlt translation(float x, float y, float z)
{
    kpLinear::AffineMatrixFlt m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

} // namespace

TEST(MeshBoundingBox, OfAllOrSelectedVertices)
{
    // 25,000 vertices: three tasks on a pool of 8 threads, one piece on a pool of one.
    MeshRef cap = kpTest::cap(158);
    cap->resizeVertexArray(25000);
    // The outlier is the last vertex, so a piece of work that stopped short would miss it. Its
    // index and that of the vertex below are both multiples of 3, so the selection contains them
    // too.
    cap->getVertices()[24999].set(1000, 2000, -3000);
    // Only y is not a number; x and z of this vertex must still be counted.
    cap->getVertices()[12345].y = std::numeric_limits<float>::quiet_NaN();
    BitVector everyThird(cap->getNumVertices());
    std::vector<int> selected;
    for (int v = 0; v < cap->getNumVertices(); v += 3) {
        everyThird.setBit(v);
        selected.push_back(v);
    }
    const BitVector none(cap->getNumVertices());

    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const kpTest::PoolSize poolSize(threads);
        // Starts with a point in the box and reuses it for all three calls. The last one, with
        // nothing selected, must bring it back to the default box.
        BoundingBox box(kpLinear::PointFlt(0, 0, 0));
        meshBoundingBox(*cap, box);
        EXPECT_EQ(box, boxOf(*cap, allVertices(*cap)));
        meshBoundingBox(*cap, &everyThird, box);
        EXPECT_EQ(box, boxOf(*cap, selected));
        meshBoundingBox(*cap, &none, box);
        EXPECT_EQ(box, BoundingBox());
    }

    // This overload writes doubles. Every float converts to double exactly, so equality is the
    // right test.
    double minimum[3], maximum[3];
    meshBoundingBox(*cap, minimum, maximum);
    const BoundingBox all = boxOf(*cap, allVertices(*cap));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(minimum[i], all.min[i]);
        EXPECT_EQ(maximum[i], all.max[i]);
    }

    // The cast gives the null pointer the type of the overload that takes two arrays.
    EXPECT_THROW(meshBoundingBox(*cap, static_cast<double*>(nullptr), maximum), std::invalid_argument);
    // Ten bits cannot describe a selection of 25,000 vertices, so the call must throw.
    const BitVector tooShort(10);
    BoundingBox box;
    EXPECT_THROW(meshBoundingBox(*cap, &tooShort, box), std::invalid_argument);
}

TEST(MeshBoundingBox, OfNothingIsEmpty)
{
    // Created before the calls, so that it captures their lines; the index in each check below
    // follows the order of the calls.
    kpTest::DebugLines debug;
    const CompactMesh empty;
    BoundingBox box(kpLinear::PointFlt(1, 2, 3));
    meshBoundingBox(empty, box);
    EXPECT_EQ(box, BoundingBox());
    EXPECT_EQ(box.min.x, std::numeric_limits<float>::max());
    EXPECT_EQ(box.max.z, -std::numeric_limits<float>::max());
    EXPECT_TRUE(debug.startsWith(0, "meshBoundingBox: 0 vertices  "));

    box = BoundingBox(kpLinear::PointFlt(1, 2, 3));
    arrangementBoundingBox({}, box);
    EXPECT_EQ(box, BoundingBox());
    // Index 1 also requires that the first call wrote exactly one line.
    EXPECT_TRUE(debug.startsWith(1, "arrangementBoundingBox: 0 meshes  "));
}

TEST(MeshBoundingBox, OfAnArrangement)
{
    const MeshRef cube = kpTest::cube();
    const MeshRef empty(new CompactMesh());
    kp::list<MeshPlacement> placements;
    // The cube spans 0 to 1 on each axis, so this copy covers x from -5 to -4 and the next covers
    // z from 10 to 11. Together they reach from (-5, 0, 0) to (1, 1, 11). The empty mesh, though
    // placed at 100, and the null mesh add nothing.
    placements.push_back({translation(-5, 0, 0), cube.get()});
    placements.push_back({translation(0, 0, 10), cube.get()});
    placements.push_back({translation(100, 100, 100), empty.get()});
    placements.push_back({{}, nullptr});
    BoundingBox box;
    arrangementBoundingBox(placements, box);
    EXPECT_EQ(box, BoundingBox(kpLinear::PointFlt(-5, 0, 0), kpLinear::PointFlt(1, 1, 11)));
}

TEST(MeshBoundingBox, AroundEachVertex)
{
    const MeshRef mesh = kpTest::sphere(12, 7);
    // Adds a vertex that no triangle uses, to cover the case of an empty neighbourhood.
    mesh->resizeVertexArray(mesh->getNumVertices() + 1);
    const int isolated = mesh->getNumVertices() - 1;
    std::vector<int> pairs;
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        for (const int v : mesh->getTriangles()[t].v)
            pairs.insert(pairs.end(), {v, t});
    ArrayOfSets sets;
    // The pairs lie flat as vertex, triangle, vertex, triangle, so their number is half the length
    // of the array.
    sets.assignFromPairs(mesh->getNumVertices(), static_cast<int>(pairs.size() / 2), pairs.data());
    const MeshAdjTris adjTris(std::move(sets));

    // The caller provides the output, one box for each vertex.
    std::vector<BoundingBox> boxes(static_cast<std::size_t>(mesh->getNumVertices()));
    meshComputeNeighbourBBoxes(*mesh, adjTris, boxes.data());
    for (int v = 0; v < mesh->getNumVertices(); ++v) {
        std::vector<int> corners;
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshTriangle& triangle = mesh->getTriangles()[t];
            // Takes all three corners of each triangle that touches the vertex, so the box covers
            // its neighbours as well as itself.
            if (triangle[0] == v || triangle[1] == v || triangle[2] == v)
                corners.insert(corners.end(), triangle.v, triangle.v + 3);
        }
        EXPECT_EQ(boxes[static_cast<std::size_t>(v)], boxOf(*mesh, corners)) << "vertex " << v;
    }
    EXPECT_FALSE(boxes.back().isValid()) << "vertex " << isolated << " has no triangle";

    // The adjacency was made for the sphere and does not match the cube's vertices, so the call
    // must throw.
    EXPECT_THROW(meshComputeNeighbourBBoxes(*kpTest::cube(), adjTris, boxes.data()), std::invalid_argument);
}
