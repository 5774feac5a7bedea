/*
 * Checks TopoMeshVtr, which gives the vertices, edges and faces of a TopoMesh consecutive indices
 * and answers incidence counts by index. The test meshes are fans of triangles around vertex 0,
 * whose counts follow from simple formulas. The tables are filled in steps, and numbered runs
 * these in the order that gives complete results; one test leaves that order on purpose. The
 * numbering refers to the mesh it was made from and does not copy it, so the mesh has to outlive
 * it.
 */
#include <MeshShapes.h>
#include <TopoMeshCheck.h>
#include <gtest/gtest.h>
#include <kpGeom/core/TopoMeshVtr.h>
#include <kpMesh/TwinLinking.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

// A fan of n triangles around a centre vertex, made first; closed around the centre or open, twins linked.
TopoMesh fan(int n, bool closed)
{
    TopoMesh mesh;
    const TopoMeshVertex centre = mesh.allocVertex({0, 0, 0});
    std::vector<TopoMeshVertex> rim;
    // An open fan has one more rim vertex than triangles; in a closed one the last triangle
    // returns to the first rim vertex.
    const int rimCount = closed ? n : n + 1;
    for (int k = 0; k < rimCount; ++k) {
        // Dividing by n + 2 keeps an open fan from coming round to its start: with n = 5 the last
        // rim vertex, k = 5, lies at 5/7 of a turn.
        const double angle = 2 * std::numbers::pi * k / (closed ? n : n + 2);
        rim.push_back(mesh.allocVertex({std::cos(angle), std::sin(angle), 0}));
    }
    // The modulus takes effect in the closed fan only. In the open one k + 1 is at most n, which
    // is still a valid rim index.
    for (int k = 0; k < n; ++k)
        mesh.allocTriangle(centre, rim[static_cast<std::size_t>(k)], rim[static_cast<std::size_t>((k + 1) % rimCount)]);
    meshTwin(mesh);
    return mesh;
}

// The result keeps a reference to the mesh, so a temporary must not be passed here.
TopoMeshVtr numbered(const TopoMesh& mesh)
{
    TopoMeshVtr vtr(mesh);
    vtr.resizeVerts();
    vtr.resizeEdgesAndFaces();
    // The edge map must be finished before the faces of the edges are collected; otherwise each
    // edge reports no faces.
    vtr.finishEdgeMap();
    vtr.resizeEdgeFaces();
    vtr.resizeVertexEdgesAndFaces();
    return vtr;
}

} // namespace

TEST(TopoMeshVtr, CountsTheIncidencesOfSmallMeshes)
{
    struct Case {
        std::string name;
        TopoMesh mesh;
        int edges;
        int centreEdges;
        int centreFaces;
    };
    // An open fan of n triangles has n + 1 spokes and n rim edges, so n = 5 gives 11 edges with 6
    // at the centre. Closing it saves one spoke: n = 6 gives 12 edges with 6 at the centre.
    Case cases[] = {
        {"one triangle", fan(1, false), 3, 2, 1},
        {"two triangles on an edge", fan(2, false), 5, 3, 2},
        {"open fan of 5", fan(5, false), 11, 6, 5},
        {"closed fan of 6", fan(6, true), 12, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kpTest::checkTopoMesh(c.mesh), "");
        const TopoMeshVtr vtr = numbered(c.mesh);
        EXPECT_EQ(vtr.getNumVerts(), c.mesh.numVertices());
        EXPECT_EQ(vtr.getNumFaces(), c.mesh.numFaces());
        EXPECT_EQ(vtr.getNumEdges(), c.edges);
        // Index 0 is the centre because fan allocates it first and the numbering follows list
        // order.
        EXPECT_EQ(vtr.getNumVertEdges(0), c.centreEdges);
        EXPECT_EQ(vtr.getNumVertFaces(0), c.centreFaces);

        // Every half-edge is a corner of one face and a side of one numbered edge.
        int corners = 0, edgeSides = 0, vertexFaces = 0, vertexEdges = 0;
        for (int f = 0; f < vtr.getNumFaces(); ++f)
            corners += vtr.getNumFaceVerts(f);
        for (int e = 0; e < vtr.getNumEdges(); ++e)
            edgeSides += vtr.getNumEdgeFaces(e);
        for (int v = 0; v < vtr.getNumVerts(); ++v) {
            vertexFaces += vtr.getNumVertFaces(v);
            vertexEdges += vtr.getNumVertEdges(v);
        }
        EXPECT_EQ(corners, c.mesh.numEdges());
        EXPECT_EQ(edgeSides, c.mesh.numEdges());
        EXPECT_EQ(vertexFaces, c.mesh.numEdges());
        // Each numbered edge is counted once at either end.
        EXPECT_EQ(vertexEdges, 2 * vtr.getNumEdges());
    }
}

TEST(TopoMeshVtr, NumbersInListOrderThroughTheLowerHalfEdge)
{
    const TopoMesh mesh = fan(2, false);
    const TopoMeshVtr vtr = numbered(mesh);
    int k = 0;
    for (const TopoMeshVertex v : mesh.vertices()) {
        EXPECT_EQ(vtr.getVertIndex(v), k);
        EXPECT_EQ(vtr.getVertex(k++), v);
    }
    k = 0;
    for (const TopoMeshFace f : mesh.faces()) {
        EXPECT_EQ(vtr.getFaceIndex(f), k);
        EXPECT_EQ(vtr.getFace(k++), f);
    }
    k = 0;
    for (const TopoMeshEdge e : mesh.edges()) {
        // A pair of twins shares one number, given through the half-edge with the lower id. The
        // other half-edge answers -1, so the 6 half-edges here yield 5 numbers.
        const bool numbers = !e.twin() || e.id() < e.twin().id();
        EXPECT_EQ(vtr.getEdgeIndex(e), numbers ? k : -1);
        if (numbers) {
            EXPECT_EQ(vtr.getEdge(k), e);
            ++k;
        }
    }
    // The shared edge has two faces; outside the numbering there is nothing.
    for (int e = 0; e < vtr.getNumEdges(); ++e)
        EXPECT_EQ(vtr.getNumEdgeFaces(e), vtr.getEdge(e).twin() ? 2 : 1);
    // Indices out of range give an empty handle or a count of zero instead of an error.
    EXPECT_FALSE(vtr.getVertex(-1));
    EXPECT_FALSE(vtr.getEdge(vtr.getNumEdges()));
    EXPECT_EQ(vtr.getNumVertEdges(99), 0);
}

TEST(TopoMeshVtr, FacesOfEdgesWaitForTheLookUpsByIndex)
{
    const TopoMesh mesh = fan(3, false);
    TopoMeshVtr vtr(mesh);
    vtr.resizeVerts();
    vtr.resizeEdgesAndFaces();
    // Called too early on purpose: the 7 edges are already counted, but their faces cannot be
    // found yet.
    vtr.resizeEdgeFaces();
    ASSERT_EQ(vtr.getNumEdges(), 7);
    EXPECT_EQ(vtr.getNumEdgeFaces(0), 0) << "nothing is recorded before finishEdgeMap";

    vtr.finishEdgeMap();
    // The step has to be repeated after finishEdgeMap, since the early call left the counts at
    // zero.
    vtr.resizeEdgeFaces();
    int inner = 0;
    for (int e = 0; e < vtr.getNumEdges(); ++e)
        inner += vtr.getNumEdgeFaces(e) == 2;
    // Three triangles in an open fan have 4 spokes, and the two between neighbouring triangles
    // have a face on both sides.
    EXPECT_EQ(inner, 2);
}

TEST(TopoMeshVtr, CopiesShareAndMovesTakeOver)
{
    const TopoMesh mesh = fan(4, true);
    TopoMeshVtr original = numbered(mesh);
    {
        const TopoMeshVtr copy(original);
        EXPECT_EQ(copy.getNumEdges(), original.getNumEdges());
        EXPECT_EQ(copy.getVertex(2), original.getVertex(2));
        EXPECT_EQ(&copy.getTopoMesh(), &mesh);
    }
    // The copy has gone; the numbering it shared is still there.
    EXPECT_EQ(original.getNumEdges(), 8);
    EXPECT_EQ(original.getNumVertEdges(0), 4);

    TopoMeshVtr moved(std::move(original));
    EXPECT_EQ(moved.getNumEdges(), 8);
    const TopoMesh other = fan(3, false);
    // After a reset to another mesh the vertex count is available at once, whereas the edges count
    // as zero until they are numbered again.
    moved.reset(other);
    EXPECT_EQ(moved.getNumEdges(), 0);
    EXPECT_EQ(moved.getNumVerts(), other.numVertices());
}
