/*
 * Checks the per-vertex distances that MeshDeviation writes into a caller's buffer. An indexed
 * reference mesh and a second mesh with normals go in, both with a placement, and the results are
 * compared with a plain search over the reference's triangles. Each run constructs its own
 * MeshDeviation and calls calculate on a buffer with one float per vertex. Known start values in
 * those buffers reveal what calculate wrote and what it left alone.
 */
#include <kpGeom/analysis/MeshDeviation.h>

#include "IndexedMesh.h"
#include "MeshShapes.h"
#include "PoolSize.h"

#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/TriangleUtilities.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::AffineMatrix;
using kpLinear::Point;

namespace {

// Compares squared lengths and takes one root at the end. With no triangles the loop never runs
// and the result is the root of DBL_MAX, not zero.
double bruteDistance(const CompactMesh& mesh, const Point& p)
{
    double best2 = DBL_MAX;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshCoord c = meshTriClosestPt(reinterpret_cast<const float*>(mesh.getVertices()),
            reinterpret_cast<const int*>(mesh.getTriangles()), t, p);
        best2 = std::min(best2, (c.evaluate(mesh.getVertices(), mesh.getTriangles()) - p).length2());
    }
    return std::sqrt(best2);
}

// Row 3 holds the translation, because points multiply the matrix from the left. With scale 2 and
// dx 5, the point (1, 0, 0) lands at (7, 0, 0).
AffineMatrix placed(double scale, double dx)
{
    AffineMatrix m(scale);
    m(3, 0) = dx;
    return m;
}

kp::Reference<CompactMesh> withNormals(kp::Reference<CompactMesh> mesh)
{
    meshComputeNormals(*mesh);
    return mesh;
}

} // namespace

TEST(MeshDeviationTest, SignedWorldDistancesAgreeWithBruteForceOnAnyThreadCount)
{
    // The reference is a unit sphere placed at twice its size; the others are spheres of 1.3 and 0.6 placed the
    // same way, so the world distance is twice the distance in the reference's own coordinates.
    const kpTest::IndexedMesh reference(kpTest::sphere(20, 10));
    const AffineMatrix placement = placed(2, 5);
    for (const double radius : {1.3, 0.6}) {
        const kp::Reference<CompactMesh> other = withNormals(kpTest::sphere(9, 7, radius));
        const int n = other->getNumVertices();
        std::vector<float> expected(n);
        for (int i = 0; i < n; ++i) {
            const double d = 2 * bruteDistance(*reference.mesh, other->getVertices()[i].asPoint());
            // The 1.3 sphere lies outside the reference and counts as positive, the 0.6 sphere
            // inside it as negative.
            expected[i] = static_cast<float>(radius > 1 ? d : -d);
        }
        std::vector<float> first;
        for (const int threads : {1, 2, 8}) {
            const kpTest::PoolSize poolSize(threads);
            for (const bool flip : {false, true}) {
                MeshDeviation deviation(*reference.mesh, placement, *reference.octree, reference.octreeTris, nullptr);
                std::vector<float> out(n, 0.0f);
                deviation.calculate(other.get(), placement, out.data(), false, flip);
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR(out[i], flip ? -expected[i] : expected[i], 1e-5) << i;
                // The first pass is one thread without flip, so that output becomes the baseline
                // for this radius. Later unflipped runs must equal it bit for bit, a stricter
                // demand than the 1e-5 allowed against brute force.
                if (first.empty()) {
                    first = out;
                } else if (!flip) {
                    EXPECT_EQ(out, first);
                }
            }
        }
    }
}

TEST(MeshDeviationTest, SelectionCancellationAndAnEmptyReference)
{
    const kpTest::IndexedMesh reference(kpTest::sphere(12, 6));
    const kp::Reference<CompactMesh> other = withNormals(kpTest::sphere(8, 5, 1.5));
    const int n = other->getNumVertices();
    other->getSelectedVertices() = BitVector(n);
    other->getSelectedVertices().setBit(3);
    MeshDeviation deviation(*reference.mesh, AffineMatrix(), *reference.octree, reference.octreeTris, nullptr);
    std::vector<float> out(n, 0.0f);
    // Vertex 3 is at radius 1.5, outside the reference, so its distance is positive and the flip
    // makes it negative. The others must change from 0 to FLT_MAX, so calculate writes unselected
    // entries too.
    deviation.calculate(other.get(), AffineMatrix(), out.data(), true, true);
    for (int i = 0; i < n; ++i) {
        if (i == 3) {
            EXPECT_LT(out[i], 0);
        } else {
            EXPECT_EQ(out[i], FLT_MAX);
        }
    }

    kpUtil::Progress progress;
    // Cancelled before the calculation starts, so the 7s must survive untouched.
    progress.cancel();
    MeshDeviation cancelled(*reference.mesh, AffineMatrix(), *reference.octree, reference.octreeTris, &progress);
    std::vector<float> kept(n, 7.0f);
    cancelled.calculate(other.get(), AffineMatrix(), kept.data(), false, false);
    EXPECT_EQ(kept, std::vector<float>(n, 7.0f));

    const kpTest::IndexedMesh empty(
        kp::Reference<CompactMesh>(new CompactMesh(std::vector<float> {0, 0, 0}, std::vector<int> {})));
    MeshDeviation nothing(*empty.mesh, AffineMatrix(), *empty.octree, empty.octreeTris, nullptr);
    // Flip is on, yet the value expected below is positive: a vertex with no nearest triangle
    // keeps its sign.
    nothing.calculate(other.get(), AffineMatrix(), out.data(), false, true);
    for (const float value : out)
        EXPECT_EQ(value, static_cast<float>(std::sqrt(DBL_MAX)));

    EXPECT_THROW(nothing.calculate(nullptr, AffineMatrix(), out.data(), false, false), std::invalid_argument);
    EXPECT_THROW(nothing.calculate(other.get(), AffineMatrix(), nullptr, false, false), std::invalid_argument);
}
