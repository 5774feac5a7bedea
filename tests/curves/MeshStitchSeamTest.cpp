#include <MeshedApart.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>

#include <kpGeom/curves/MeshStitchSeam.h>
#include <kpRTB/Function.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using namespace kpTest;
using kpGeom::TopoMesh;
using kpGeom::TopoMeshVertex;

namespace {

// Two strips in the plane facing +z across a gap along y = 0: A below, B above. A's top edge runs from right to
// left along its half-edges, B's bottom edge from left to right, so A walked forward and B walked backward both go
// from right to left: a0 and b0 are the right ends, a1 and b1 the left ones.
struct FacingStrips {
    TopoMesh mesh;
    std::vector<TopoMeshVertex> chainA; // a0 ... a1
    std::vector<TopoMeshVertex> chainB; // b0 ... b1
    std::vector<TopoMeshVertex> all;

    FacingStrips(int cellsA, int cellsB, double gap)
    {
        const kpLinear::Vector x(4, 0, 0), y(0, 1, 0);
        Patchwork patches;
        patches.addPatch({0, -1, 0}, x, y, cellsA, 1);
        patches.addPatch({0, gap, 0}, x, y, cellsB, 1);
        all = topoMeshOf(*patches.mesh(), mesh);
        const int firstB = 2 * (cellsA + 1);
        for (int i = cellsA; i >= 0; --i)
            chainA.push_back(all[cellsA + 1 + i]);
        for (int i = cellsB; i >= 0; --i)
            chainB.push_back(all[firstB + i]);
    }
};

// The vertices that the seam announces as gone.
struct GoneVertices : kpRTB::SignalClient {
    std::vector<TopoMeshVertex> vertices;
    void add(TopoMeshVertex v) { vertices.push_back(v); }
    void listen(kpGeom::MeshStitchSeam& seam)
    {
        seam.addCallback(new kpRTB::FunctionArgMember<TopoMeshVertex, GoneVertices>(this, &GoneVertices::add), *this);
    }
};

// Every vertex of the mesh as it was that went was announced, every vertex announced is gone (new vertices on the
// moving chain go too), and none was announced twice.
void expectAnnouncedExactlyTheGone(
    const std::vector<TopoMeshVertex>& before, const std::vector<TopoMeshVertex>& announced)
{
    const std::set<TopoMeshVertex> told(announced.begin(), announced.end());
    EXPECT_EQ(told.size(), announced.size()) << "a vertex was announced twice";
    for (TopoMeshVertex v : announced)
        EXPECT_FALSE(v.alive());
    for (TopoMeshVertex v : before)
        EXPECT_EQ(told.count(v), v.alive() ? 0u : 1u);
}

// Walks the kept chain forward from `start` to `end` and the other backward from `otherStart`: the number of
// steps, -1 unless both walks have the same positions all the way.
int chainsCoincide(TopoMeshVertex start, TopoMeshVertex end, TopoMeshVertex otherStart)
{
    kpGeom::TopoMeshBoundaryIterator forward, backward;
    forward.reset(start, true);
    backward.reset(otherStart, false);
    int steps = 0;
    for (; forward && backward && forward.current().vertex() != end; forward.next(), backward.next(), ++steps)
        if (forward.current().vertex().point() != backward.current().endVertex().point())
            return -1;
    return forward && backward && backward.current().endVertex().point() == end.point() ? steps : -1;
}

TEST(MeshStitchSeam, ZipsChainsIntoOneSurface)
{
    for (const auto& [name, cellsA, cellsB, preserved] : {
             std::tuple("vertices facing each other", 5, 5, true),
             std::tuple("A longer", 7, 3, true),
             std::tuple("B longer: roles swap", 3, 7, false),
             std::tuple("one edge against many", 1, 6, false),
         }) {
        SCOPED_TRACE(name);
        FacingStrips strips(cellsA, cellsB, 0.01);
        const std::vector<TopoMeshVertex> kept = preserved ? strips.chainA : strips.chainB;
        std::vector<kpLinear::Point> keptPositions;
        for (TopoMeshVertex v : kept)
            keptPositions.push_back(v.point());
        kpGeom::MeshStitchSeam seam(strips.mesh);
        GoneVertices gone;
        gone.listen(seam);
        ASSERT_TRUE(seam.stitch(
            strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainB.back(), 0.1, true));
        EXPECT_EQ(seam.preservedA(), preserved);
        EXPECT_EQ(checkTopoMesh(strips.mesh), "");
        EXPECT_EQ(eulerCharacteristic(strips.mesh), 1); // one disc
        EXPECT_EQ(boundaryHalfEdges(strips.mesh), cellsA + cellsB + 4); // the seam is inside
        expectAnnouncedExactlyTheGone(strips.all, gone.vertices);
        // The chain with more edges keeps all its vertices where they were.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            ASSERT_TRUE(kept[k].alive());
            EXPECT_EQ(kept[k].point(), keptPositions[k]);
        }
        if (cellsA == cellsB) {
            EXPECT_EQ(gone.vertices.size(), strips.chainB.size());
        }
    }
}

// The smallest area of a face, and the shortest edge.
std::pair<double, double> smallestFace(const TopoMesh& mesh)
{
    double area = std::numeric_limits<double>::infinity();
    double edge = std::numeric_limits<double>::infinity();
    for (kpGeom::TopoMeshFace f : mesh.faces()) {
        const kpGeom::TopoMeshEdge e = f.edge();
        const kpLinear::Point a = e.vertex().point(), b = e.next().vertex().point(), c = e.prev().vertex().point();
        area = std::min(area, 0.5 * kpLinear::cross(b - a, c - a).length());
        for (kpGeom::TopoMeshEdge side : f.edges())
            edge = std::min(edge, kpLinear::distance(side.vertex().point(), side.endVertex().point()));
    }
    return {area, edge};
}

// Chains that lie on each other exactly, zipped with tolerance 0: a B vertex on an A vertex projects to exactly
// t = 0 or t = 1, and must pair or split where it makes an edge of some length, never at an edge's own end.
TEST(MeshStitchSeam, CoincidentChainsAtToleranceZeroMakeNoDegenerateFaces)
{
    for (const auto& [cellsA, cellsB] : {std::pair(4, 4), std::pair(3, 6), std::pair(6, 3), std::pair(4, 6)}) {
        SCOPED_TRACE(testing::Message() << cellsA << " against " << cellsB);
        FacingStrips strips(cellsA, cellsB, 0.0);
        const double smallest = smallestFace(strips.mesh).first;
        kpGeom::MeshStitchSeam seam(strips.mesh);
        ASSERT_TRUE(seam.stitch(
            strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainB.back(), 0.0, true));
        EXPECT_EQ(checkTopoMesh(strips.mesh), "");
        EXPECT_EQ(eulerCharacteristic(strips.mesh), 1);
        const auto [area, edge] = smallestFace(strips.mesh);
        EXPECT_GT(area, 0.01 * smallest);
        EXPECT_GT(edge, 0.0);
    }
}

TEST(MeshStitchSeam, WithoutMergeTheChainsLieOnEachOther)
{
    FacingStrips strips(4, 6, 0.01);
    kpGeom::MeshStitchSeam seam(strips.mesh);
    GoneVertices gone;
    gone.listen(seam);
    ASSERT_TRUE(seam.stitch(
        strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainB.back(), 0.1, false));
    EXPECT_TRUE(gone.vertices.empty());
    EXPECT_EQ(checkTopoMesh(strips.mesh), "");
    // B kept its vertices (6 > 4 edges) and plays A; the chains' vertices at x = 2 make one pair.
    EXPECT_EQ(chainsCoincide(strips.chainB.back(), strips.chainB.front(), strips.chainA.back()), 4 + 6 - 2);
}

TEST(MeshStitchSeam, SharpCornerIsContractedAndAnnounced)
{
    FacingStrips strips(6, 5, 0.01);
    // A B vertex pulled sideways and back makes B's walk turn by more than 85 degrees against A's.
    const kpLinear::Point previous = strips.chainB[1].point();
    strips.mesh.setPoint(strips.chainB[2], previous + kpLinear::Vector(0.02, 0.4, 0));
    kpGeom::MeshStitchSeam seam(strips.mesh);
    GoneVertices gone;
    gone.listen(seam);
    ASSERT_TRUE(seam.stitch(
        strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainB.back(), 0.1, false));
    // Without the merge only a contraction removes a vertex.
    EXPECT_FALSE(gone.vertices.empty());
    expectAnnouncedExactlyTheGone(strips.all, gone.vertices);
    EXPECT_EQ(checkTopoMesh(strips.mesh), "");
    EXPECT_EQ(eulerCharacteristic(strips.mesh), 2); // still two discs
    EXPECT_GT(chainsCoincide(strips.chainA.front(), strips.chainA.back(), strips.chainB.front()), 0);
}

TEST(MeshStitchSeam, EndOffTheLoopLeavesTheMeshAlone)
{
    FacingStrips strips(4, 4, 0.01);
    const int vertices = strips.mesh.numVertices();
    std::vector<kpLinear::Point> positions;
    for (TopoMeshVertex v : strips.all)
        positions.push_back(v.point());
    kpGeom::MeshStitchSeam seam(strips.mesh);
    // b1 lies on A's loop, not on B's: the walk from b0 goes once round B's loop and gives up.
    EXPECT_FALSE(
        seam.stitch(strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainA[2], 0.1, true));
    EXPECT_FALSE(seam.stitch(
        strips.chainA.front(), strips.chainA.front(), strips.chainB.front(), strips.chainB.back(), 0.1, true));
    EXPECT_EQ(strips.mesh.numVertices(), vertices);
    EXPECT_EQ(checkTopoMesh(strips.mesh), "");
    for (std::size_t k = 0; k < strips.all.size(); ++k)
        EXPECT_EQ(strips.all[k].point(), positions[k]);
}

TEST(MeshStitchSeam, CircularLoopsCloseATube)
{
    // Two tubes around the z axis, end to end, with different numbers of slices.
    TopoMesh mesh;
    const auto lower = quadGrid(mesh, 12, 2, GridWrap::tube);
    const auto upper = quadGrid(mesh, 9, 2, GridWrap::tube);
    for (std::size_t k = 0; k < upper.size(); ++k) {
        const kpLinear::Point p = upper[k].point();
        mesh.setPoint(upper[k], {p.x, p.y, p.z + 2.001});
    }
    // Triangles only, as the zipper keeps them.
    std::vector<kpGeom::TopoMeshFace> quads;
    for (kpGeom::TopoMeshFace f : mesh.faces())
        quads.push_back(f);
    for (kpGeom::TopoMeshFace f : quads)
        mesh.subdivideFace(f, f.edge().vertex(), f.edge().next().next().vertex());
    std::vector<TopoMeshVertex> all(lower.begin(), lower.end());
    all.insert(all.end(), upper.begin(), upper.end());
    kpGeom::MeshStitchSeam seam(mesh);
    GoneVertices gone;
    gone.listen(seam);
    // The lower tube's top ring and the upper tube's bottom ring.
    ASSERT_TRUE(seam.stitchCircular(lower[2 * 12], upper[0], 0.1, true));
    EXPECT_TRUE(seam.preservedA());
    EXPECT_EQ(checkTopoMesh(mesh), "");
    EXPECT_EQ(eulerCharacteristic(mesh), 0); // one tube
    EXPECT_EQ(boundaryHalfEdges(mesh), 12 + 9);
    expectAnnouncedExactlyTheGone(all, gone.vertices);
}

} // namespace

TEST(MeshStitchSeam, EveryGoneVertexHasALivingSurvivorOnTheSeam)
{
    for (const auto& [cellsA, cellsB] : {std::pair(5, 5), std::pair(7, 3), std::pair(3, 7)}) {
        SCOPED_TRACE(testing::Message() << cellsA << " against " << cellsB);
        FacingStrips strips(cellsA, cellsB, 0.01);
        kpGeom::MeshStitchSeam seam(strips.mesh);
        ASSERT_TRUE(seam.stitch(
            strips.chainA.front(), strips.chainA.back(), strips.chainB.front(), strips.chainB.back(), 0.1, true));
        const std::vector<TopoMeshVertex>& kept = seam.preservedA() ? strips.chainA : strips.chainB;
        const double keptY = kept.front().point().y;
        int gone = 0;
        for (TopoMeshVertex v : strips.all) {
            const TopoMeshVertex survivor = seam.survivorOf(v);
            ASSERT_TRUE(survivor.alive());
            if (v.alive()) {
                EXPECT_EQ(survivor, v);
            } else {
                ++gone;
                // The kept chain's vertex, or one put on it for the moved vertex.
                EXPECT_EQ(survivor.point().y, keptY);
            }
        }
        EXPECT_GT(gone, 0);
    }
}
