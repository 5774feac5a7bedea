#include <kpGeom/surface/ReparameterizeMesh.h>

#include <kpLinear/Range.h>
#include <kpOS/AppOutput.h>

#include "MeshCheck.h"
#include "MeshShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using kpGeom::CompactMesh;
using kpGeom::reparameterizeMesh;
using kpTest::MeshRef;
using kpTest::named;

namespace {

using Complex = std::complex<double>;

// Collects the user messages while it lives.
class Messages {
public:
    Messages()
    {
        kpOS::AppOutput::getInstance().setSink([this](kpOS::AppOutput::Kind, const char* text) { text_ += text; });
    }
    ~Messages() { kpOS::AppOutput::getInstance().setSink({}); }
    bool saw(const std::string& message) const { return text_.find(message) != std::string::npos; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A surface given by a map of a rectangle of parameters, (s, t) in [0, 1]², in cols × rows cells; the
// development is the flat figure the surface unrolls to, as (x, y) of each vertex.
struct Sheet {
    MeshRef mesh;
    std::vector<Complex> development;
};

template <class F, class D> Sheet sheet(int cols, int rows, F surface, D development)
{
    std::vector<float> xyz;
    std::vector<int> indices;
    Sheet result;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            const double s = static_cast<double>(i) / cols;
            const double t = static_cast<double>(j) / rows;
            const auto p = surface(s, t);
            xyz.insert(xyz.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
            result.development.push_back(development(s, t));
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int a = j * (cols + 1) + i;
            indices.insert(indices.end(), {a, a + 1, a + cols + 2, a, a + cols + 2, a + cols + 1});
        }
    result.mesh = MeshRef(new CompactMesh(xyz, indices));
    return result;
}

// A tilted flat patch and a third of a cylinder, at a given size.
Sheet flatPatch(double size)
{
    return sheet(
        9, 6,
        [size](double s, double t) {
            const double x = 3 * s * size;
            const double y = 2 * t * t * size; // uneven rows
            return std::array<double, 3> {x, 0.6 * y, 0.8 * y + 5 * size};
        },
        [size](double s, double t) { return Complex(3 * s * size, 2 * t * t * size); });
}

Sheet cylinderPiece(double size)
{
    constexpr double arc = 2 * std::numbers::pi / 3;
    return sheet(
        16, 5,
        [size](double s, double t) {
            return std::array<double, 3> {size * std::cos(arc * s), size * std::sin(arc * s), 1.5 * size * t};
        },
        // The facets unroll side by side, each as wide as its chord.
        [size](double s, double t) { return Complex(size * 16 * 2 * std::sin(arc / 32) * s, 1.5 * size * t); });
}

// How far the UVs are from a similar copy of `figure` (a rotation, uniform scale, translation and possibly a
// reflection of it): the least-squares residual relative to the spread of the UVs.
double similarityError(const CompactMesh& mesh, const std::vector<Complex>& figure)
{
    const int n = mesh.getNumVertices();
    std::vector<Complex> w(n);
    Complex wMean;
    Complex zMean;
    for (int i = 0; i < n; ++i) {
        w[i] = Complex(mesh.getUVs()[i].u, mesh.getUVs()[i].v);
        wMean += w[i] / double(n);
        zMean += figure[i] / double(n);
    }
    double best = INFINITY;
    for (const bool mirrored : {false, true}) {
        Complex zw;
        double zz = 0;
        double ww = 0;
        for (int i = 0; i < n; ++i) {
            const Complex z = mirrored ? std::conj(figure[i] - zMean) : figure[i] - zMean;
            zw += std::conj(z) * (w[i] - wMean);
            zz += std::norm(z);
            ww += std::norm(w[i] - wMean);
        }
        const Complex a = zw / zz;
        double residual = 0;
        for (int i = 0; i < n; ++i) {
            const Complex z = mirrored ? std::conj(figure[i] - zMean) : figure[i] - zMean;
            residual += std::norm(a * z - (w[i] - wMean));
        }
        best = std::min(best, std::sqrt(residual / ww));
    }
    return best;
}

bool finiteUVs(const CompactMesh& mesh)
{
    for (int i = 0; i < mesh.getNumVertices(); ++i)
        if (!std::isfinite(mesh.getUVs()[i].u) || !std::isfinite(mesh.getUVs()[i].v))
            return false;
    return true;
}

// The box of the UVs of the vertices that triangles use.
kpLinear::Range2d uvBox(const CompactMesh& mesh)
{
    kpLinear::Range2d box;
    for (const int v : mesh.triangleIndices())
        box.include(kpLinear::Point2(mesh.getUVs()[v].u, mesh.getUVs()[v].v));
    return box;
}

} // namespace

TEST(ReparameterizeMesh, DevelopableSurfacesFlattenToSimilarCopiesAtAnySize)
{
    using Make = std::function<Sheet(double)>;
    for (const auto& [name, make] : {std::pair<std::string, Make> {"flat patch", flatPatch},
             std::pair<std::string, Make> {"cylinder", cylinderPiece}}) {
        std::vector<kpGeom::MeshUV> first;
        for (const double size : {1e-5, 0.01, 1.0, 1000.0}) {
            SCOPED_TRACE(std::string(name) + " at size " + std::to_string(size));
            const Sheet shape = make(size);
            const std::vector<float> before(
                shape.mesh->vertexCoordinates().begin(), shape.mesh->vertexCoordinates().end());
            ASSERT_TRUE(reparameterizeMesh(*shape.mesh).flatten());
            EXPECT_LT(similarityError(*shape.mesh, shape.development), 1e-5);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), shape.mesh->vertexCoordinates().begin()));
            // Scaled into the unit square along the longer side.
            const kpLinear::Range2d box = uvBox(*shape.mesh);
            EXPECT_NEAR(box.min().x, 0, 1e-6);
            EXPECT_NEAR(box.min().y, 0, 1e-6);
            EXPECT_NEAR(std::max(box.size().x, box.size().y), 1, 1e-6);
            const kpGeom::MeshUV* uvs = shape.mesh->getUVs();
            if (first.empty())
                first.assign(uvs, uvs + shape.mesh->getNumVertices());
            for (int i = 0; i < shape.mesh->getNumVertices(); ++i) {
                EXPECT_NEAR(uvs[i].u, first[i].u, 1e-5) << i;
                EXPECT_NEAR(uvs[i].v, first[i].v, 1e-5) << i;
            }
        }
    }
}

TEST(ReparameterizeMesh, IrregularPlanarPatchFlattensToASimilarCopy)
{
    // A tilted plane, z = x / 2 + y / 4, and 6 × 6 cells whose inner vertices are moved by up to 0.35 of a cell, all
    // on multiples of 1/1024 so that every position is exact in floats and the patch exactly planar. Its exact
    // flattening is a similarity, so every side keeps its length up to one factor. The cells are few so that the
    // sides in the UVs, stored as floats, are long enough to show a millionth.
    constexpr int cells = 6;
    std::mt19937 engine(3);
    std::uniform_int_distribution<int> jitter(-45, 45);
    std::vector<float> xyz;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const bool inner = i > 0 && i < cells && j > 0 && j < cells;
            const int x = 128 * i + (inner ? jitter(engine) : 0);
            const int y = 128 * j + (inner ? jitter(engine) : 0);
            xyz.insert(xyz.end(), {x / 1024.0f, y / 1024.0f, (2 * x + y) / 4096.0f});
        }
    std::vector<int> indices;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = j * (cells + 1) + i;
            indices.insert(indices.end(), {a, a + 1, a + cells + 2, a, a + cells + 2, a + cells + 1});
        }
    CompactMesh patch(xyz, indices);
    ASSERT_TRUE(reparameterizeMesh(patch).flatten());
    std::vector<double> ratios;
    for (int t = 0; t < patch.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = patch.getTriangles()[t][k];
            const int b = patch.getTriangles()[t][(k + 1) % 3];
            const kpGeom::MeshUV& ua = patch.getUVs()[a];
            const kpGeom::MeshUV& ub = patch.getUVs()[b];
            const double uvLength = std::hypot(double(ua.u) - ub.u, double(ua.v) - ub.v);
            ratios.push_back(
                uvLength / kpLinear::distance(patch.getVertices()[a].asPoint(), patch.getVertices()[b].asPoint()));
        }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double factor = (*low + *high) / 2;
    EXPECT_LE(*high - factor, 1e-6 * factor);
}

TEST(ReparameterizeMesh, HolesAreClosedForTheSolveOnly)
{
    // A flat grid without two inner cells: the larger loop is the outer boundary, the hole gets temporary
    // triangles, and the layout is the grid itself.
    const Sheet grid = flatPatch(1.0);
    std::vector<int> indices;
    const auto all = grid.mesh->triangleIndices();
    for (int t = 0; t < grid.mesh->getNumTriangles(); ++t)
        if (t != 2 * (9 * 3 + 4) && t != 2 * (9 * 3 + 4) + 1 && t != 2 * (9 * 3 + 5) && t != 2 * (9 * 3 + 5) + 1)
            indices.insert(indices.end(), all.begin() + 3 * t, all.begin() + 3 * t + 3);
    CompactMesh holed(
        std::vector<float>(grid.mesh->vertexCoordinates().begin(), grid.mesh->vertexCoordinates().end()), indices);
    ASSERT_TRUE(reparameterizeMesh(holed).flatten());
    EXPECT_EQ(holed.getNumTriangles(), grid.mesh->getNumTriangles() - 4);
    EXPECT_LT(similarityError(holed, grid.development), 1e-5);
}

TEST(ReparameterizeMesh, ClosedMeshesAreCutWhenAllowed)
{
    for (const auto& [name, mesh] : {named("sphere", kpTest::sphere(12, 8)), named("torus", kpTest::torus(16, 10))}) {
        SCOPED_TRACE(name);
        {
            Messages messages;
            CompactMesh uncut = *mesh;
            reparameterizeMesh flattener(uncut);
            flattener.enableMeshCutSurface(false);
            EXPECT_FALSE(flattener.flatten());
            EXPECT_EQ(uncut.getUVs(), nullptr);
            EXPECT_TRUE(messages.saw("- - - MeshReparameterize: genus = ")) << messages.text();
        }
        CompactMesh cut = *mesh;
        ASSERT_TRUE(reparameterizeMesh(cut).flatten());
        // The caller's mesh keeps its vertices and triangles.
        EXPECT_EQ(cut.getNumVertices(), mesh->getNumVertices());
        EXPECT_TRUE(
            std::equal(cut.triangleIndices().begin(), cut.triangleIndices().end(), mesh->triangleIndices().begin()));
        EXPECT_TRUE(finiteUVs(cut));
        EXPECT_EQ(kpTest::checkMesh(cut), "");
    }
}

TEST(ReparameterizeMesh, VerticesWithoutTrianglesAreLeftOut)
{
    // A scan-like patch: the grid's vertices and, among them, points of no triangle, one far away.
    const Sheet grid = flatPatch(1.0);
    std::vector<float> xyz(grid.mesh->vertexCoordinates().begin(), grid.mesh->vertexCoordinates().end());
    xyz.insert(xyz.begin(), {100, 100, 100});
    xyz.insert(xyz.end(), {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    std::vector<int> indices;
    for (const int v : grid.mesh->triangleIndices())
        indices.push_back(v + 1);
    CompactMesh scan(xyz, indices);
    kpGeom::MeshUV* uvs = scan.allocUVArray();
    uvs[0] = {7, 7};
    ASSERT_TRUE(reparameterizeMesh(scan).flatten());
    EXPECT_TRUE(finiteUVs(scan));
    EXPECT_EQ(scan.getUVs()[0], (kpGeom::MeshUV {7, 7}));
    EXPECT_EQ(scan.getUVs()[scan.getNumVertices() - 1], (kpGeom::MeshUV {0, 0}));
    CompactMesh withoutIsolated(std::vector<float>(xyz.begin() + 3, xyz.end() - 6), grid.mesh->triangleIndices());
    withoutIsolated.allocUVArray();
    for (int i = 0; i < withoutIsolated.getNumVertices(); ++i)
        withoutIsolated.getUVs()[i] = scan.getUVs()[i + 1];
    EXPECT_LT(similarityError(withoutIsolated, grid.development), 1e-5);
}

TEST(ReparameterizeMesh, UnusableMeshesAreLeftUnchanged)
{
    // Two separate patches: the second would have no pinned vertex.
    const MeshRef twoPieces = [] {
        const MeshRef a = kpTest::grid(3, 3);
        std::vector<float> xyz(a->vertexCoordinates().begin(), a->vertexCoordinates().end());
        std::vector<int> indices(a->triangleIndices().begin(), a->triangleIndices().end());
        const int n = a->getNumVertices();
        for (int v = 0; v < n; ++v)
            xyz.insert(xyz.end(), {xyz[3 * v] + 5, xyz[3 * v + 1], xyz[3 * v + 2]});
        for (const int v : a->triangleIndices())
            indices.push_back(v + n);
        return MeshRef(new CompactMesh(xyz, indices));
    }();
    const MeshRef withNaN = [] {
        MeshRef grid = kpTest::grid(3, 3);
        grid->getVertices()[5].x = std::nanf("");
        return grid;
    }();
    const MeshRef degenerate = MeshRef(
        new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, std::vector<int> {0, 1, 2, 1, 3, 3}));
    for (const auto& [name, mesh, message] : {
             std::tuple {"two pieces", twoPieces, std::string("genus = -1")},
             std::tuple {"a NaN vertex", withNaN, std::string()},
             std::tuple {"two equal corners", degenerate, std::string("Found degenerate triangle 1 (1,3,3)")},
         }) {
        SCOPED_TRACE(name);
        Messages messages;
        CompactMesh copy = *mesh;
        EXPECT_FALSE(reparameterizeMesh(copy).flatten());
        EXPECT_EQ(copy.getUVs(), nullptr);
        EXPECT_TRUE(messages.saw(message)) << messages.text();
    }
    for (auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        if (reparameterizeMesh(*mesh).flatten()) {
            EXPECT_TRUE(finiteUVs(*mesh));
        }
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
    }
}

TEST(ReparameterizeMesh, CompactionThatJoinsLoopsCanBeUndone)
{
    // Two grids side by side whose touching columns are separate but coincident vertices: merged they are one
    // patch of one loop; unmerged, two pieces.
    const MeshRef left = kpTest::grid(2, 2);
    std::vector<float> xyz(left->vertexCoordinates().begin(), left->vertexCoordinates().end());
    std::vector<int> indices(left->triangleIndices().begin(), left->triangleIndices().end());
    const int n = left->getNumVertices();
    for (int v = 0; v < n; ++v)
        xyz.insert(xyz.end(), {xyz[3 * v] + 1, xyz[3 * v + 1], xyz[3 * v + 2]});
    for (const int v : left->triangleIndices())
        indices.push_back(v + n);
    const CompactMesh halves(xyz, indices);

    CompactMesh merged = halves;
    EXPECT_TRUE(reparameterizeMesh(merged).flatten());
    // The coincident vertices share their UV.
    EXPECT_EQ(merged.getUVs()[2], merged.getUVs()[n]);

    Messages messages;
    CompactMesh kept = halves;
    reparameterizeMesh flattener(kept);
    flattener.enableMeshCompact(false);
    EXPECT_FALSE(flattener.flatten());
    EXPECT_TRUE(messages.saw("prepareMesh: numBoundaries o = 2, c = 1\n")) << messages.text();
    EXPECT_TRUE(messages.saw("prepareMesh: compacting changed topology, reverting\n"));
}

TEST(ReparameterizeMesh, CancellingChangesNothing)
{
    const Sheet shape = cylinderPiece(1.0);
    kpUtil::Progress progress;
    progress.cancel();
    EXPECT_FALSE(reparameterizeMesh(*shape.mesh).flatten(progress));
    EXPECT_EQ(shape.mesh->getUVs(), nullptr);
}
