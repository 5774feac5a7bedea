/*
 * Checks that meshSplit turns a mesh into one mesh per connected component, and that
 * splitEdgeKeepTriangles inserts a vertex in an edge without leaving anything but triangles.
 * Results of the split are compared as lists of corner positions from facesOf, since the parts
 * have vertices and faces of their own and handles of the input cannot be compared with theirs.
 * The input has to come out of the split unchanged. The edge split works in place, so its counts
 * are taken immediately before each call.
 */
#include <MeshShapes.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/core/Components.h>
#include <kpGeom/core/TopoMeshEdgeSplit.h>
#include <kpGeom/core/TopoMeshSplit.h>

#include <stdexcept>
#include <vector>

using namespace kpGeom;
using kpLinear::Point;

namespace {

using Corners = std::vector<Point>;

// Each face as the positions of its corners, in loop order, faces in list order.
std::vector<Corners> facesOf(const TopoMesh& mesh)
{
    std::vector<Corners> faces;
    for (TopoMeshFace f : mesh.faces()) {
        faces.emplace_back();
        for (TopoMeshEdge e : f.edges())
            faces.back().push_back(e.vertex().point());
    }
    return faces;
}

TEST(TopoMeshSplit, GivesEachComponentItsOwnMesh)
{
    kp::Reference<TopoMesh> mesh(new TopoMesh);
    // Nine vertices go in, and the three parts hold nine again, but not the same nine: vertex a is
    // needed by two parts and is duplicated, while the isolated vertex belongs to no face and is
    // dropped.
    const TopoMeshVertex a = mesh->allocVertex(Point(0, 0, 0)), b = mesh->allocVertex(Point(1, 0, 0)),
                         c = mesh->allocVertex(Point(0, 1, 0)), d = mesh->allocVertex(Point(-1, 0, 0)),
                         e = mesh->allocVertex(Point(0, -1, 0)), f = mesh->allocVertex(Point(5, 5, 5)),
                         g = mesh->allocVertex(Point(6, 5, 5)), h = mesh->allocVertex(Point(5, 6, 5));
    mesh->allocVertex(Point(9, 9, 9)); // isolated
    mesh->allocTriangle(a, b, c);
    mesh->allocTriangle(f, g, h); // apart from the others
    // Sharing a corner does not connect two faces, only a shared edge does, so this triangle
    // becomes a part of its own.
    mesh->allocTriangle(a, d, e); // touches the first only at a
    meshTwin(*mesh);

    const auto parts = meshSplit(mesh);
    EXPECT_EQ(mesh->refCount(), 1) << "the argument's reference is released";
    ASSERT_EQ(parts.size(), 3);
    // Parts come in the order of their first faces in the input list, hence the distant triangle
    // before the one that touches the first.
    const std::vector<Corners> expected[3] = {{{Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}},
        {{Point(5, 5, 5), Point(6, 5, 5), Point(5, 6, 5)}}, {{Point(0, 0, 0), Point(-1, 0, 0), Point(0, -1, 0)}}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(parts[k]->refCount(), 1);
        EXPECT_EQ(parts[k]->numVertices(), 3);
        EXPECT_EQ(facesOf(*parts[k]), expected[k]);
        EXPECT_EQ(kpTest::checkTopoMesh(*parts[k]), "");
    }
    EXPECT_EQ(mesh->numFaces(), 3) << "the input is not changed";
    EXPECT_EQ(mesh->numVertices(), 9);
}

TEST(TopoMeshSplit, KeepsOrderOrientationAndTwins)
{
    kp::Reference<TopoMesh> mesh(new TopoMesh);
    // The three shapes are appended to the same mesh one after the other, so their faces occupy
    // consecutive stretches of the face list.
    kpTest::topoMeshOf(*kpTest::torus(16, 8), *mesh);
    kpTest::quadGrid(*mesh, 4, 3, kpTest::GridWrap::tube);
    kpTest::topoMeshOf(*kpTest::cube(2), *mesh);
    // Deleting the middle row of the tube leaves two rings of it.
    std::vector<TopoMeshFace> faces;
    for (TopoMeshFace f : mesh->faces())
        faces.push_back(f);
    // The torus has 2 * 16 * 8 = 256 triangles, so the tube starts at place 256. Its rows hold
    // four quads each, and offsets 4 to 7 are the middle one.
    const int torusFaces = 2 * 16 * 8;
    for (int k = 4; k < 8; ++k)
        mesh->deleteFace(faces[torusFaces + k]);

    // Taken after the deletion, so it lists just the faces that the parts have to reproduce.
    const std::vector<Corners> all = facesOf(*mesh);
    const auto parts = meshSplit(mesh);
    ASSERT_EQ(static_cast<int>(parts.size()), meshComponents(*mesh));
    // Torus, two rings of the tube, and cube.
    ASSERT_EQ(parts.size(), 4);
    std::vector<Corners> gathered;
    for (const auto& part : parts) {
        EXPECT_EQ(kpTest::checkTopoMesh(*part), "");
        for (const Corners& corners : facesOf(*part))
            gathered.push_back(corners);
    }
    EXPECT_EQ(gathered, all) << "each part keeps its faces in list order and corner order";
    EXPECT_EQ(kpTest::boundaryHalfEdges(*parts[0]), 0) << "the torus comes back closed";
    EXPECT_EQ(kpTest::boundaryHalfEdges(*parts[3]), 0) << "and so does the cube";
    // With 2 × 2 quads on each side the cube has 6 * 4 = 24 of them, and a closed quad surface
    // like this has two more vertices than quads.
    EXPECT_EQ(parts[3]->numVertices(), 6 * 4 + 2);

    // Without a face there is no component, so a mesh with a single vertex gives an empty list and
    // not a part with that vertex.
    kp::Reference<TopoMesh> empty(new TopoMesh);
    empty->allocVertex(Point(0, 0, 0));
    EXPECT_TRUE(meshSplit(empty).empty());
    EXPECT_THROW(meshSplit(nullptr), std::invalid_argument);
}

TEST(TopoMeshSplit, SurvivesAwkwardMeshes)
{
    // The awkward shapes may contain twins that run the same way and vertices with several fans.
    // The split is not expected to repair these, so the check has to tolerate them in the parts.
    kpTest::TopoMeshCheckOptions lenient;
    lenient.allowSameWayTwins = true;
    lenient.requireSingleFans = false;
    for (const auto& [name, shape] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        kp::Reference<TopoMesh> mesh(new TopoMesh);
        kpTest::topoMeshOf(*shape, *mesh);
        int faces = 0;
        for (const auto& part : meshSplit(mesh)) {
            EXPECT_EQ(kpTest::checkTopoMesh(*part, lenient), "");
            faces += part->numFaces();
        }
        // Every face must end up in exactly one part; a lost or doubled face would change the sum.
        EXPECT_EQ(faces, mesh->numFaces());
    }
}

} // namespace

TEST(TopoMeshEdgeSplit, KeepsTrianglesOnAnInnerAndABoundaryEdge)
{
    // A grid of 2 × 1 cells, two triangles to a cell: split one edge between two triangles and one on the rim.
    const kpTest::MeshRef grid = kpTest::grid(2, 1);
    kpGeom::TopoMesh mesh;
    const std::vector<kpGeom::TopoMeshVertex> vertices = kpTest::topoMeshOf(*grid, mesh);
    // The second round works on the mesh that the first one has already split, which is why all
    // counts are read anew inside the loop.
    for (const bool boundary : {false, true}) {
        SCOPED_TRACE(boundary ? "boundary edge" : "inner edge");
        kpGeom::TopoMeshEdge e;
        // The search does not stop at the first hit, so the last suitable half-edge is the one
        // that gets split.
        for (kpGeom::TopoMeshEdge candidate : mesh.edges())
            if (candidate.onBoundary() == boundary && candidate.vertex().valence() > 0)
                e = candidate;
        ASSERT_TRUE(e);
        const kpGeom::TopoMeshVertex start = e.vertex();
        const kpGeom::TopoMeshVertex end = e.endVertex();
        const kpLinear::Point middle = kpLinear::combine(0.5, start.point(), 0.5, end.point());
        const int faces = mesh.numFaces();
        const int boundaryEdges = kpTest::boundaryHalfEdges(mesh);

        const kpGeom::TopoMeshVertex created = kpGeom::splitEdgeKeepTriangles(mesh, e, middle);
        EXPECT_EQ(created.point(), middle);
        // The handle stays valid and keeps its start; it now covers the first half, from start to
        // the new vertex.
        EXPECT_EQ(e.vertex(), start);
        EXPECT_EQ(e.endVertex(), created);
        // Each triangle beside the edge is cut in two by a line from the new vertex to the
        // opposite corner: two more faces for an inner edge, one more on the rim. On the rim the
        // one boundary half-edge also becomes two.
        EXPECT_EQ(mesh.numFaces(), faces + (boundary ? 1 : 2));
        EXPECT_EQ(kpTest::boundaryHalfEdges(mesh), boundaryEdges + (boundary ? 1 : 0));
        if (boundary) {
            EXPECT_TRUE(e.onBoundary());
            // The second half has no handle yet and is looked up from the new vertex. Both halves
            // must still be boundary edges.
            const kpGeom::TopoMeshEdge after = created.edgeTo(end);
            ASSERT_TRUE(after);
            EXPECT_TRUE(after.onBoundary());
        }
        for (kpGeom::TopoMeshFace f : mesh.faces())
            EXPECT_EQ(f.numVertices(), 3);
        EXPECT_EQ(kpTest::checkTopoMesh(mesh), "");
    }
    // One new vertex for each of the two rounds.
    EXPECT_EQ(mesh.numVertices(), int(vertices.size()) + 2);
}
