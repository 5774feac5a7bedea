/*
 * Checks meshCurvature() against closed forms, against its own scaling and sign rules, and against
 * wrong arguments. Measured prepares what the function needs, namely normals and two adjacency
 * tables, and returns one value per vertex. Interior vertices are measured from the surface, while
 * border vertices take averages in two steps, the second building on the first. The remaining
 * tests cover meshes without interior vertices and pools of different sizes.
 */
#include <kpGeom/analysis/MeshCurvature.h>

#include "MeshShapes.h"
#include "PoolSize.h"

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpLinear/Tolerances.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::AffineMatrixFlt;

namespace {

struct Measured {
    explicit Measured(kp::Reference<CompactMesh> m) : mesh(std::move(m))
    {
        // Normals the mesh already has are kept. A bent grid arrives without them, so they are
        // computed from its final shape.
        if (mesh->getNormals() == nullptr)
            meshComputeNormals(*mesh);
        // The order is fixed: the vertex neighbours are built from the triangle table.
        meshAdjTris(*mesh, adjTris);
        meshAdjVertices(*mesh, adjTris, adjVertices);
    }

    std::vector<float> curvature(MeshCurvature kind, const AffineMatrixFlt& transform = AffineMatrixFlt::Identity) const
    {
        // Every entry starts at -99, so a vertex that the function fails to write stands out.
        std::vector<float> out(static_cast<std::size_t>(mesh->getNumVertices()), -99.0f);
        meshCurvature(*mesh, adjTris, adjVertices, transform, kind, out.data());
        return out;
    }

    // Around an interior vertex the triangles close up, giving as many neighbours as triangles,
    // such as 6 and 6 in a grid. An open fan has one neighbour more: a lone triangle's corner has
    // 2 and 1. A vertex without triangles would count as interior.
    bool interior(int v) const { return adjVertices.numNeighbours(v) == adjTris.numTris(v); }

    kp::Reference<CompactMesh> mesh;
    MeshAdjTris adjTris;
    MeshAdjVertices adjVertices;
};

AffineMatrixFlt uniformScale(float s)
{
    AffineMatrixFlt m;
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

/// A quarter turn about z and a shift: curvature does not see it.
AffineMatrixFlt rigidMotion()
{
    // The shift sits in row 3, so points multiply from the left as rows: (1, 0, 0) turns to (0, 1,
    // 0) and ends at (5, 1, -2).
    AffineMatrixFlt m;
    m(0, 0) = 0.0f;
    m(0, 1) = 1.0f;
    m(1, 0) = -1.0f;
    m(1, 1) = 0.0f;
    m(3, 0) = 5.0f;
    m(3, 2) = -2.0f;
    return m;
}

/// A grid bent onto the paraboloid z = x² + 0.5 y², so that interior values differ from vertex to vertex.
kp::Reference<CompactMesh> bentGrid(int cells)
{
    auto mesh = kpTest::grid(cells, cells);
    MeshVertex* p = mesh->getVertices();
    for (int v = 0; v < mesh->getNumVertices(); ++v)
        p[v].z = p[v].x * p[v].x + 0.5f * p[v].y * p[v].y;
    return mesh;
}

constexpr MeshCurvature allKinds[] = {
    MeshCurvature::Mean, MeshCurvature::Gaussian, MeshCurvature::PrincipalMin, MeshCurvature::PrincipalMax};

} // namespace

TEST(MeshCurvature, SphereMatchesClosedForms)
{
    const double r = 2.0;
    Measured sphere(kpTest::sphere(96, 48, r));
    struct Case {
        MeshCurvature kind;
        double expected;
    };
    // For radius 2 the expected values are -0.5 for the mean and principal curvatures and 0.25 for
    // the Gaussian. The negative sign goes with the normals computed for this sphere.
    for (const Case& c : {Case {MeshCurvature::Mean, -1.0 / r}, Case {MeshCurvature::Gaussian, 1.0 / (r * r)},
             Case {MeshCurvature::PrincipalMin, -1.0 / r}, Case {MeshCurvature::PrincipalMax, -1.0 / r}}) {
        const std::vector<float> k = sphere.curvature(c.kind);
        // The principal curvatures add sqrt(|H² - K|), which turns the small discretisation error of H² - K on a
        // sphere into a larger one.
        const bool principal = c.kind == MeshCurvature::PrincipalMin || c.kind == MeshCurvature::PrincipalMax;
        const double tolerance = (principal ? 0.05 : 0.01) * std::fabs(c.expected);
        // The poles' fans are thin slivers; the rings are regular.
        for (int v = 1; v + 1 < sphere.mesh->getNumVertices(); ++v)
            ASSERT_NEAR(k[v], c.expected, tolerance) << int(c.kind) << " at vertex " << v;
    }
}

TEST(MeshCurvature, ReversedNormalsFlipMeanAndPrincipalOnly)
{
    Measured sphere(kpTest::sphere(24, 12));
    Measured reversed(kpTest::sphere(24, 12));
    MeshNormal* normals = reversed.mesh->getNormals();
    for (int v = 0; v < reversed.mesh->getNumVertices(); ++v)
        normals[v] = MeshNormal {-normals[v].x, -normals[v].y, -normals[v].z};
    for (MeshCurvature kind : allKinds) {
        // Gaussian curvature is a product of two curvatures, so both signs cancel. PrincipalMin
        // must stay PrincipalMin with its sign changed, not trade places with PrincipalMax. The
        // comparison is exact, since a flipped normal should change nothing but signs.
        const float sign = kind == MeshCurvature::Gaussian ? 1.0f : -1.0f;
        const std::vector<float> a = sphere.curvature(kind);
        const std::vector<float> b = reversed.curvature(kind);
        for (std::size_t v = 0; v < a.size(); ++v)
            ASSERT_EQ(b[v], sign * a[v]) << int(kind) << " at vertex " << v;
    }
}

TEST(MeshCurvature, TransformsScaleAsTheirClosedForms)
{
    Measured torus(kpTest::torus(40, 20));
    const float s = 3.0f;
    for (MeshCurvature kind : allKinds) {
        // Curvature is one over a length, and Gaussian curvature one over a length squared: a
        // scale of 3 divides them by 3 and by 9.
        const double factor = kind == MeshCurvature::Gaussian ? 1.0 / (s * s) : 1.0 / s;
        const std::vector<float> plain = torus.curvature(kind);
        const std::vector<float> scaled = torus.curvature(kind, uniformScale(s));
        const std::vector<float> moved = torus.curvature(kind, rigidMotion());
        // Transformed positions are rounded to floats; the principal curvatures' square root magnifies that, so
        // the tolerance follows the largest value of the mesh.
        float largest = 0.0f;
        for (float value : plain)
            largest = std::max(largest, std::fabs(value));
        const double tol = 1e-3 * largest;
        for (std::size_t v = 0; v < plain.size(); ++v) {
            ASSERT_NEAR(scaled[v], plain[v] * factor, tol * factor) << int(kind) << " at vertex " << v;
            ASSERT_NEAR(moved[v], plain[v], tol) << int(kind) << " at vertex " << v;
        }
    }
}

TEST(MeshCurvature, FlatInteriorVerticesAreZero)
{
    Measured flat(kpTest::grid(6, 6));
    for (MeshCurvature kind : allKinds) {
        const std::vector<float> k = flat.curvature(kind);
        for (int v = 0; v < flat.mesh->getNumVertices(); ++v) {
            if (flat.interior(v)) {
                ASSERT_NEAR(k[v], 0.0, 1e-5) << int(kind) << " at vertex " << v;
            }
        }
    }
}

TEST(MeshCurvature, BoundaryVerticesAverageTheirNeighbours)
{
    Measured disk(bentGrid(9));
    for (MeshCurvature kind : allKinds) {
        const std::vector<float> k = disk.curvature(kind);
        // Recompute the two boundary rules from the values themselves: the first from interior values, the
        // second from values the first rule wrote, some of them on other threads' ranges.
        for (int pass = 0; pass < 2; ++pass) {
            for (int v = 0; v < disk.mesh->getNumVertices(); ++v) {
                const int c = disk.adjVertices.numNeighbours(v);
                // The first pass checks border vertices with more than two neighbours, which
                // average their interior neighbours. The second checks those with exactly two,
                // which average the neighbours that have more than two. The second rule reads
                // results of the first, so it has to run after it.
                if (disk.interior(v) || (pass == 0 ? c == 2 : c > 2))
                    continue;
                float sum = 0.0f;
                int count = 0;
                for (int u : disk.adjVertices.neighbours(v)) {
                    if (pass == 0 ? disk.interior(u) : disk.adjVertices.numNeighbours(u) > 2) {
                        sum += k[u];
                        ++count;
                    }
                }
                ASSERT_GT(count, 0);
                // Equality is exact, so the floats must be added in the order of the neighbour
                // list and then divided once.
                ASSERT_EQ(k[v], sum / static_cast<float>(count)) << int(kind) << " at vertex " << v;
            }
        }
        // The grid has 10 vertices in a row, so vertex 9 is the end of the first one.
        EXPECT_NE(k[9], 0.0f) << "a two-neighbour corner took its neighbours' mean";
    }
}

TEST(MeshCurvature, LoneTrianglesAndBordersWithoutInteriorGiveZero)
{
    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0.5f};
    const int lone[] = {0, 1, 2};
    Measured triangle(kp::Reference<CompactMesh>(new CompactMesh(corners, lone)));
    // A strip of one row: every vertex lies on the border and none has an interior neighbour.
    Measured strip(kpTest::grid(4, 1));
    // In the lone triangle every vertex has two neighbours, so neither averaging rule finds a
    // value to use. The result must be 0, not a division by a zero count.
    for (const Measured* m : {&triangle, &strip}) {
        for (MeshCurvature kind : allKinds) {
            for (float value : m->curvature(kind))
                ASSERT_EQ(value, 0.0f) << int(kind);
        }
    }
}

TEST(MeshCurvature, SameResultOnEveryPoolSize)
{
    Measured disk(bentGrid(40));
    std::vector<float> one;
    {
        const kpTest::PoolSize poolSize(1);
        one = disk.curvature(MeshCurvature::PrincipalMax);
    }
    for (int threads : {2, 8}) {
        const kpTest::PoolSize poolSize(threads);
        // No tolerance is allowed: how the vertices are split among threads must not change a
        // single bit.
        EXPECT_EQ(disk.curvature(MeshCurvature::PrincipalMax), one) << threads << " threads";
    }
}

TEST(MeshCurvature, RejectsCallersMistakes)
{
    Measured disk(kpTest::grid(2, 2));
    std::vector<float> out(static_cast<std::size_t>(disk.mesh->getNumVertices()));
    const auto identity = AffineMatrixFlt::Identity;
    EXPECT_THROW(meshCurvature(*disk.mesh, disk.adjTris, disk.adjVertices, identity, MeshCurvature::Mean, nullptr),
        std::invalid_argument);

    // This grid has 16 vertices and the disk 9, so neither of its tables fits the disk's mesh.
    Measured other(kpTest::grid(3, 3));
    EXPECT_THROW(meshCurvature(*disk.mesh, other.adjTris, disk.adjVertices, identity, MeshCurvature::Mean, out.data()),
        std::invalid_argument);
    EXPECT_THROW(meshCurvature(*disk.mesh, disk.adjTris, other.adjVertices, identity, MeshCurvature::Mean, out.data()),
        std::invalid_argument);

    // Built without Measured, the grid gets no normals. The disk's tables fit its size, which
    // leaves the missing normals as the reason to reject it.
    auto bare = kpTest::grid(2, 2);
    EXPECT_THROW(meshCurvature(*bare, disk.adjTris, disk.adjVertices, identity, MeshCurvature::Mean, out.data()),
        std::invalid_argument);

    CompactMesh empty;
    MeshAdjTris noTris;
    MeshAdjVertices noVertices;
    // With no vertices there is nothing to write, so the null output that was rejected above is
    // accepted here.
    EXPECT_NO_THROW(meshCurvature(empty, noTris, noVertices, identity, MeshCurvature::Mean, nullptr));
}
