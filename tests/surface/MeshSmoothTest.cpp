/*
 * Checks meshSmoothLaplacian and meshSmoothBilateral, which move the selected vertices of a mesh
 * in place, given a table of vertex neighbours that adjacencyOf builds from its triangles.
 * Expected positions are worked out a second time by plain loops over triangles or samples, or
 * compared with a copy taken before the call. The last two tests drive both filters through one
 * table of wrapped functions, for progress, cancellation, notices, awkward shapes and refused
 * arguments. The bilateral filter also needs normals on the mesh, so they are filled in first
 * wherever it has to succeed.
 */
#include <MeshCheck.h>
#include <MeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/surface/MeshSmooth.h>
#include <kpMesh/MeshModification.h>

#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kpGeom;
using kpTest::MeshRef;

namespace {

// The table must belong to the mesh it is used with: the last test passes that of another grid and
// expects std::invalid_argument. It is built from triangles, which smoothing leaves alone, so
// moved positions do not make it stale.
MeshAdjVertices adjacencyOf(const CompactMesh& mesh)
{
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    MeshAdjVertices adjacency;
    meshAdjVertices(mesh, adjTris, adjacency);
    return adjacency;
}

CompactMesh meshOf(const std::vector<kpLinear::Point>& points, const std::vector<int>& corners)
{
    CompactMesh mesh(static_cast<int>(points.size()));
    for (int i = 0; i < mesh.getNumVertices(); ++i)
        mesh.getVertices()[i].set(points[i]);
    mesh.copyTriangles(static_cast<int>(corners.size() / 3), corners.data());
    return mesh;
}

void selectAll(CompactMesh& mesh)
{
    for (int i = 0; i < mesh.getNumVertices(); ++i)
        mesh.getSelectedVertices().setBit(i);
}

// Stores the type of each notice in order, so one comparison of the vector checks both which
// notices came and how many. It holds a reference, so the vector must outlive the last notice.
struct NoticeCounter : kpRTB::FunctionArg<EntityModification&> {
    std::vector<int>& types;
    explicit NoticeCounter(std::vector<int>& t) : types(t) { }
    void invoke(EntityModification& m) override { types.push_back(m.getType()); }
};

using Smoother = std::function<void(CompactMesh&, const MeshAdjVertices&, kpUtil::Progress&)>;

const std::vector<std::pair<const char*, Smoother>> smoothers {
    {"bilateral",
        [](CompactMesh& m, const MeshAdjVertices& a, kpUtil::Progress& p) { meshSmoothBilateral(m, a, 0.5, p); }},
    {"laplacian", [](CompactMesh& m, const MeshAdjVertices& a, kpUtil::Progress& p) { meshSmoothLaplacian(m, a, p); }},
};

// A sphere whose vertices lie off the unit radius by a fixed pseudo-random amount, with unit radial normals.
MeshRef noisySphere(int slices = 40, int stacks = 20)
{
    MeshRef mesh = kpTest::sphere(slices, stacks);
    MeshNormal* normals = mesh->allocNormalArray();
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        // Taken before the vertex moves. The noise, at most 0.02, scales this vector along its own
        // line, so the normal made from it stays radial. The noise depends on the index alone and
        // repeats from run to run.
        const kpLinear::Vector radial = mesh->getVertices()[i].asPoint() - kpLinear::Point {0, 0, 0};
        const double noise = 0.02 * std::sin(12.9898 * i + 78.233 * std::sin(i * 0.7));
        mesh->getVertices()[i].set(kpLinear::Point {0, 0, 0} + radial * (1.0 + noise));
        normals[i].set(radial / radial.length());
    }
    return mesh;
}

bool samePositions(const CompactMesh& a, const CompactMesh& b)
{
    if (a.getNumVertices() != b.getNumVertices())
        return false;
    for (int i = 0; i < a.getNumVertices(); ++i) {
        if (!(a.getVertices()[i].asPoint() == b.getVertices()[i].asPoint()))
            return false;
    }
    return true;
}

double rmsRadialError(const CompactMesh& mesh)
{
    // Radii of 1.02 and 0.98 both add 0.0004 to the sum, giving a result of 0.02. The mesh must
    // have a vertex, as the sum is divided by their number.
    double sum = 0.0;
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        const double r = (mesh.getVertices()[i].asPoint() - kpLinear::Point {0, 0, 0}).length();
        sum += (r - 1.0) * (r - 1.0);
    }
    return std::sqrt(sum / mesh.getNumVertices());
}

} // namespace

TEST(MeshSmoothLaplacian, MovesEachSelectedVertexToTheMeanOfItsOldNeighbours)
{
    {
        // Every vertex of a triangle has two neighbours: all move at once, each to the midpoint of the others'
        // old positions.
        CompactMesh mesh = meshOf({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}}, {0, 1, 2});
        selectAll(mesh);
        kpUtil::Progress progress;
        // Vertex 1 shows that old positions are used: (0, 0, 0) and (0, 2, 0) give (0, 1, 0),
        // whereas the moved vertex 0 at (2, 1, 0) would give (1, 1.5, 0).
        meshSmoothLaplacian(mesh, adjacencyOf(mesh), progress);
        EXPECT_EQ(mesh.getVertices()[0].asPoint(), (kpLinear::Point {2, 1, 0}));
        EXPECT_EQ(mesh.getVertices()[1].asPoint(), (kpLinear::Point {0, 1, 0}));
        EXPECT_EQ(mesh.getVertices()[2].asPoint(), (kpLinear::Point {2, 0, 0}));
    }
    {
        // On a bent grid, against the neighbours read from the triangles; unselected vertices stay bit for bit.
        MeshRef mesh = kpTest::grid(5, 4);
        for (int i = 0; i < mesh->getNumVertices(); ++i) {
            MeshVertex& v = mesh->getVertices()[i];
            v.z = 0.1f * static_cast<float>((i * 7) % 5) + v.x * v.x;
        }
        const CompactMesh before = *mesh;
        // Of the 30 vertices in rows of 6, 0 and 29 are corners while 8 and 13 lie inside, so both
        // open and full rings of neighbours are tested.
        for (const int i : {0, 8, 13, 29})
            mesh->getSelectedVertices().setBit(i);
        kpUtil::Progress progress;
        meshSmoothLaplacian(*mesh, adjacencyOf(*mesh), progress);
        // A set, since an inner side belongs to two triangles and names its neighbour twice;
        // counted twice, that neighbour would pull the mean towards itself.
        std::vector<std::set<int>> neighbours(mesh->getNumVertices());
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshTriangle& tri = mesh->getTriangles()[t];
            for (int k = 0; k < 3; ++k) {
                neighbours[tri[k]].insert(tri[(k + 1) % 3]);
                neighbours[tri[k]].insert(tri[(k + 2) % 3]);
            }
        }
        for (int i = 0; i < mesh->getNumVertices(); ++i) {
            const kpLinear::Point after = mesh->getVertices()[i].asPoint();
            if (!mesh->getSelectedVertices().test(i)) {
                EXPECT_EQ(after, before.getVertices()[i].asPoint()) << i;
                continue;
            }
            kpLinear::Vector sum {0, 0, 0};
            for (const int w : neighbours[i])
                sum = sum + (before.getVertices()[w].asPoint() - kpLinear::Point {0, 0, 0});
            const kpLinear::Point mean = kpLinear::Point {0, 0, 0} + sum / static_cast<double>(neighbours[i].size());
            EXPECT_LT(kpLinear::distance(after, mean), 1e-6) << i;
        }
    }
}

TEST(MeshSmoothBilateral, WeighsTheHeightsOfTheVerticesReachedWithinSigma)
{
    // c is the centre, with the normal (0, 0, 2): heights are measured along its unit direction, the move is the
    // normal as stored times the weighted mean height. a and b are samples; f and h lie beyond sigma = 1 and
    // block g, which lies within sigma of c but is reached only through them.
    CompactMesh mesh = meshOf(
        {{0, 0, 0}, {0.5, 0, 0.2}, {0, 0.3, -0.1}, {3, 0, 0}, {0, 3, 0}, {0, -0.4, 0.5}}, {0, 1, 2, 1, 3, 4, 3, 5, 4});
    const int c = 0;
    MeshNormal* normals = mesh.allocNormalArray();
    for (int i = 0; i < mesh.getNumVertices(); ++i)
        normals[i].set(kpLinear::Vector {0, 0, 2});
    mesh.getSelectedVertices().setBit(c);
    const double sigma = 1.0;

    // For samples 1 and 2 the heights 0.2 and -0.1 have the mean 0.05 and the variance 0.0225. The
    // weights are exp(-0.145 - 0.889) = 0.356 and exp(-0.05 - 0.222) = 0.762, so the weighted mean
    // is about -0.0045 and the move about -0.009 in z.
    const auto expectedHeight = [&](const std::vector<int>& samples) {
        const kpLinear::Point p = mesh.getVertices()[c].asPoint();
        double mean = 0.0;
        for (const int s : samples)
            mean += mesh.getVertices()[s].z / static_cast<double>(samples.size());
        double variance = 0.0;
        for (const int s : samples) {
            const double h = mesh.getVertices()[s].z;
            variance += (h - mean) * (h - mean) / static_cast<double>(samples.size());
        }
        double numerator = 0.0;
        double denominator = 0.0;
        for (const int s : samples) {
            const kpLinear::Point q = mesh.getVertices()[s].asPoint();
            const double h = q.z;
            // The variance is taken about the mean, but the height term here measures from 0, the
            // plane of c, so samples level with c are damped by distance alone.
            const double w = std::exp(-kpLinear::distance2(p, q) / (2 * sigma * sigma) - h * h / (2 * variance));
            numerator += h * w;
            denominator += w;
        }
        return 2.0 * numerator / denominator;
    };
    const double expected = expectedHeight({1, 2});
    // With vertex 5 included the value would be about 0.109 instead of -0.009, so the comparison
    // below can tell whether the search stayed within connected vertices.
    ASSERT_GT(std::abs(expected - expectedHeight({1, 2, 5})), 1e-3) << "g would change the result";

    const CompactMesh before = mesh;
    kpUtil::Progress progress;
    meshSmoothBilateral(mesh, adjacencyOf(mesh), sigma, progress);
    EXPECT_EQ(mesh.getVertices()[c].x, 0.0f);
    EXPECT_EQ(mesh.getVertices()[c].y, 0.0f);
    EXPECT_NEAR(mesh.getVertices()[c].z, expected, 1e-6);
    for (int i = 1; i < mesh.getNumVertices(); ++i)
        EXPECT_EQ(mesh.getVertices()[i].asPoint(), before.getVertices()[i].asPoint());
}

TEST(MeshSmoothBilateral, KeepsVerticesWithoutSamplesOrSpreadAndReducesNoise)
{
    {
        // A flat grid: every height is zero, so there is no spread to weigh.
        MeshRef mesh = kpTest::grid(6, 6);
        meshComputeNormals(*mesh);
        selectAll(*mesh);
        const CompactMesh before = *mesh;
        kpUtil::Progress progress;
        // With a variance of 0 the height term of the weight would be 0 / 0, so the filter has to
        // leave these vertices exactly in place.
        meshSmoothBilateral(*mesh, adjacencyOf(*mesh), 0.5, progress);
        EXPECT_TRUE(samePositions(before, *mesh));
    }
    {
        // A sigma below the edge length finds no sample.
        MeshRef mesh = noisySphere();
        selectAll(*mesh);
        const CompactMesh before = *mesh;
        kpUtil::Progress progress;
        meshSmoothBilateral(*mesh, adjacencyOf(*mesh), 0.01, progress);
        EXPECT_TRUE(samePositions(before, *mesh));
    }
    {
        // A noisy sphere comes closer to the sphere (one pass of a filter that keeps features removes some of the
        // noise), each vertex moving along its normal.
        MeshRef mesh = noisySphere();
        selectAll(*mesh);
        const CompactMesh before = *mesh;
        kpUtil::Progress progress;
        meshSmoothBilateral(*mesh, adjacencyOf(*mesh), 0.2, progress);
        EXPECT_LT(rmsRadialError(*mesh), 0.8 * rmsRadialError(before));
        for (int i = 0; i < mesh->getNumVertices(); ++i) {
            // The normals have unit length, so the length of the cross product is how far the move
            // strays sideways from the normal; a vertex that stayed gives 0.
            const kpLinear::Vector move = mesh->getVertices()[i].asPoint() - before.getVertices()[i].asPoint();
            EXPECT_LT(kpLinear::cross(move, before.getNormals()[i].asVector()).length(), 1e-6) << i;
        }
    }
}

TEST(MeshSmooth, NoticesProgressAndCancellation)
{
    for (const auto& [name, smooth] : smoothers) {
        SCOPED_TRACE(name);
        struct Case {
            const char* name;
            bool select;
            bool cancel;
        };
        for (const Case& c : {Case {"smoothed", true, false}, Case {"nothing selected", false, false},
                 Case {"cancelled", true, true}, Case {"cancelled midway", true, true}}) {
            SCOPED_TRACE(c.name);
            const bool midway = std::string(c.name) == "cancelled midway";
            // More than a thousand vertices, so that progress is told, and cancelling seen, more than once.
            MeshRef mesh = noisySphere(80, 40);
            if (c.select)
                selectAll(*mesh);
            const CompactMesh before = *mesh;
            std::vector<int> notices;
            kpRTB::SignalClient client;
            mesh->modificationSignal().addCallback(new NoticeCounter(notices), client);
            kpUtil::Progress progress;
            if (c.cancel && !midway)
                progress.cancel();
            // The second report comes after a thousand new positions have been computed.
            if (midway)
                progress.setCallback([&](double fraction, const char*) {
                    if (fraction > 0.3)
                        progress.cancel();
                });
            smooth(*mesh, adjacencyOf(*mesh), progress);
            const bool moved = !samePositions(before, *mesh);
            // Cancellation is all or nothing here: even midway, with part of the new positions
            // computed, the mesh keeps its old ones, unlike a cancelled reduction, which keeps
            // what it merged.
            EXPECT_EQ(moved, c.select && !c.cancel);
            // A finished run sends exactly one notice, also when nothing was selected and nothing
            // moved; a cancelled run sends none.
            EXPECT_EQ(notices, c.cancel ? std::vector<int> {} : std::vector<int> {MeshModification::positionsMoved});
            if (!c.cancel) {
                EXPECT_EQ(progress.fraction(), 1.0);
            }
        }
    }
}

TEST(MeshSmooth, SurvivesAwkwardMeshesAndRejectsBadArguments)
{
    for (const auto& [name, smooth] : smoothers) {
        SCOPED_TRACE(name);
        for (const auto& [shape, mesh] : kpTest::awkwardShapes()) {
            SCOPED_TRACE(shape);
            meshComputeNormals(*mesh);
            selectAll(*mesh);
            // Noted before the call, because a position that was not finite to begin with is left
            // out of the check afterwards.
            std::vector<bool> finite;
            for (int i = 0; i < mesh->getNumVertices(); ++i) {
                const MeshVertex& v = mesh->getVertices()[i];
                finite.push_back(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            }
            kpUtil::Progress progress;
            smooth(*mesh, adjacencyOf(*mesh), progress);
            EXPECT_EQ(kpTest::checkMesh(*mesh), "");
            // A vertex that is not finite spreads to none of its neighbours.
            for (int i = 0; i < mesh->getNumVertices(); ++i) {
                const MeshVertex& v = mesh->getVertices()[i];
                if (finite[i]) {
                    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
                }
            }
        }
        MeshRef mesh = kpTest::grid(2, 2);
        meshComputeNormals(*mesh);
        kpUtil::Progress progress;
        // The mesh has 9 vertices and the table is for 12. Normals are present, so the bilateral
        // filter cannot be refusing for lack of them.
        EXPECT_THROW(smooth(*mesh, adjacencyOf(*kpTest::grid(3, 2)), progress), std::invalid_argument);
    }
    MeshRef mesh = kpTest::grid(2, 2);
    kpUtil::Progress progress;
    // Here the table fits and the normals are what is absent. The Laplacian filter is left out, as
    // its own test succeeds on a mesh that was given none.
    EXPECT_THROW(meshSmoothBilateral(*mesh, adjacencyOf(*mesh), 0.5, progress), std::invalid_argument);
}
