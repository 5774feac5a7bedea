/*
 * Checks how a selected part of a CompactMesh becomes a TopoMesh and how entities are looked up
 * between the two. A test makes a mesh and its adjacency table, hands both to a MeshConvertRep,
 * with bit sets or with the mesh's own selection, and calls extract(); lookups in both directions
 * follow. Expected values come from the source mesh's triangles or, for twins, from a second
 * TopoMesh linked by meshTwin. The last tests cover refused input and the debug lines.
 */
#include "DebugLines.h"

#include <IndexedMesh.h>
#include <MeshShapes.h>
#include <RandomSelection.h>
#include <TopoMeshCheck.h>
#include <gtest/gtest.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace kpGeom;
using kpTest::adjacencyOf;
using kpTest::MeshRef;
using kpTest::randomSelection;
using kpTest::Selection;

namespace {

// Callers pass the mesh's triangle or vertex count as the size, because the converter refuses a
// set of another length. bitsOf(3, {0, 1}) gives the bits 1, 1, 0.
BitVector bitsOf(int size, const std::vector<int>& set)
{
    BitVector bits(size);
    for (const int i : set)
        bits.setBit(i);
    return bits;
}

// Maps the start vertex of each half-edge back to the source mesh, beginning at the face's first
// one. Comparing the result with a MeshTriangle therefore catches a rotated or reversed face too:
// (1, 2, 0) is not (0, 1, 2).
std::vector<int> cornersOf(TopoMeshFace f, const MeshConvertRep& rep)
{
    std::vector<int> corners;
    for (const TopoMeshEdge e : f.edges())
        corners.push_back(rep.getCompactMeshIndex(e.vertex()));
    return corners;
}

} // namespace

TEST(MeshConvertRep, CopiesTheSelectionWithItsWindingAndTwins)
{
    // Two triangles on the edge (1, 2) of a square, and a third that stays out.
    const MeshRef mesh(new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0},
        std::vector<int> {0, 1, 2, 2, 1, 3, 1, 4, 3}));
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    MeshConvertRep rep(*mesh, bitsOf(3, {0, 1}), bitsOf(5, {0, 1, 2, 3}), adjTris);
    TopoMesh& copy = rep.extract();

    EXPECT_EQ(kpTest::checkTopoMesh(copy), "");
    EXPECT_EQ(copy.numVertices(), 4);
    EXPECT_EQ(copy.numFaces(), 2);
    // Both half-edges of a linked pair count, so the one shared edge gives 2 and the four outer
    // edges give 0.
    int twins = 0;
    for (const TopoMeshEdge e : copy.edges())
        twins += e.twin() ? 1 : 0;
    EXPECT_EQ(twins, 2);
    // Triangle 0 runs along this edge from 1 to 2 and triangle 1 from 2 to 1, so the half-edge
    // found from vertex 1 needs a twin that starts at vertex 2.
    const TopoMeshEdge shared = TopoMesh::findEdge(rep.getTopoMeshVertex(1), rep.getTopoMeshVertex(2));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared.twin().vertex(), rep.getTopoMeshVertex(2));

    for (int t = 0; t < 2; ++t) {
        const MeshTriangle& triangle = mesh->getTriangles()[t];
        const TopoMeshFace f = rep.copy(MeshCoord(t, 1, 0, 0)).face;
        EXPECT_EQ(rep.getCompactMeshIndex(f), t);
        EXPECT_EQ(cornersOf(f, rep), (std::vector<int> {triangle[0], triangle[1], triangle[2]}));
    }
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(rep.getCompactMeshIndex(rep.getTopoMeshVertex(v)), v);
        EXPECT_EQ(rep.getTopoMeshVertex(v).point(), mesh->getVertices()[v].asPoint());
    }
    // Vertex 4 and triangle 2 were not selected; their lookups answer with null handles instead of
    // failing.
    EXPECT_FALSE(rep.getTopoMeshVertex(4));
    EXPECT_FALSE(rep.copy(MeshCoord(2, 1, 0, 0)).face);
}

TEST(MeshConvertRep, SelectedVerticesWithoutSelectedTrianglesAreIsolated)
{
    // Vertex 4 has only the unselected triangle 2; vertex 5 has no triangle at all.
    const MeshRef mesh(new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 5, 5, 5},
        std::vector<int> {0, 1, 2, 2, 1, 3, 1, 4, 3}));
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    MeshConvertRep rep(*mesh, bitsOf(3, {0}), bitsOf(6, {0, 1, 2, 4, 5}), adjTris);
    const TopoMesh& copy = rep.extract();

    EXPECT_EQ(copy.numVertices(), 5);
    EXPECT_EQ(copy.numFaces(), 1);
    // An isolated vertex exists but has no half-edge, so code that walks around a vertex of the
    // copy has to test edge() first.
    for (const int v : {4, 5}) {
        ASSERT_TRUE(rep.getTopoMeshVertex(v));
        EXPECT_FALSE(rep.getTopoMeshVertex(v).edge());
    }
    EXPECT_FALSE(rep.getTopoMeshVertex(3));
}

TEST(MeshConvertRep, LooksUpEntitiesAndCoordinates)
{
    const MeshRef mesh = kpTest::grid(4, 3);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const Selection selection = randomSelection(*mesh, 7, 50, 8);
    MeshConvertRep rep(*mesh, selection.triangles, selection.vertices, adjTris);
    TopoMesh& copy = rep.extract();

    // A coordinate evaluates to the same point on the copy as on the mesh, or to nothing off the copy.
    for (int t = 0; t < mesh->getNumTriangles(); ++t) {
        // Three different weights make the point depend on the corner order: a face with two
        // corners swapped would evaluate to another point.
        const MeshCoord coord(t, 0.2, 0.3, 0.5);
        TopoMeshCoord onCopy;
        rep.copy(onCopy, coord);
        if (selection.triangles.test(t)) {
            // A selected triangle has a face only if its corners are selected as well, so this
            // relies on randomSelection choosing the vertices to match.
            ASSERT_TRUE(onCopy.face);
            EXPECT_EQ(rep.getCompactMeshIndex(onCopy.face), t);
            const kpLinear::Point expected = coord.evaluate(mesh->getVertices(), mesh->getTriangles());
            EXPECT_NEAR(kpLinear::distance(onCopy.evaluate(), expected), 0.0, 1e-12);
        } else {
            EXPECT_FALSE(onCopy.face);
            // The weights must be zero too, so that nothing of the input coordinate is left in
            // onCopy.
            EXPECT_EQ(onCopy.weights[0] + onCopy.weights[1] + onCopy.weights[2], 0.0);
        }
    }

    kp::unordered_set<TopoMeshFace> faces;
    for (const TopoMeshFace f : copy.faces())
        faces.insert(f);
    kp::vector<TopoMeshVertex> vertices;
    for (const TopoMeshVertex v : copy.vertices())
        vertices.push_back(v);
    // Entities made after extract() have no source in the CompactMesh. They go last into both
    // containers and have to come back as -1.
    const TopoMeshVertex made = copy.allocVertex({9, 9, 9});
    faces.insert(copy.allocTriangle(made, vertices[0], vertices[1]));
    vertices.push_back(made);

    Array<int> faceIndices, vertexIndices;
    rep.getCompactMeshIndices(faces, faceIndices);
    rep.getCompactMeshIndices(vertices, vertexIndices);
    // The comparison is position by position, so the lookups have to answer with the selected
    // indices in order and the -1 at the end.
    std::vector<int> expectedFaces, expectedVertices;
    for (const int t : selection.triangles.indices())
        expectedFaces.push_back(t);
    for (const int v : selection.vertices.indices())
        expectedVertices.push_back(v);
    expectedFaces.push_back(-1);
    expectedVertices.push_back(-1);
    EXPECT_EQ(std::vector<int>(faceIndices.begin(), faceIndices.end()), expectedFaces);
    EXPECT_EQ(std::vector<int>(vertexIndices.begin(), vertexIndices.end()), expectedVertices);

    // The first face and vertex of another mesh have the creation order of the copy's first ones.
    TopoMesh other;
    const TopoMeshVertex first = other.allocVertex({0, 0, 0});
    const TopoMeshFace face = other.allocTriangle(first, other.allocVertex({1, 0, 0}), other.allocVertex({0, 1, 0}));
    // Equal ids give the next checks their meaning: a lookup by id alone would answer with the
    // index of the copy's first face instead of -1.
    ASSERT_EQ(face.id(), copy.firstFace().id());
    EXPECT_EQ(rep.getCompactMeshIndex(face), -1);
    EXPECT_EQ(rep.getCompactMeshIndex(first), -1);
    EXPECT_EQ(rep.getCompactMeshIndex(TopoMeshFace()), -1);
}

TEST(MeshConvertRep, SelectionConstructorTakesTheMeshSelection)
{
    const MeshRef mesh = kpTest::grid(4, 3);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const Selection selection = randomSelection(*mesh, 3, 50, 8);
    // The constructor without bit sets takes the selection stored in the mesh, so it has to be in
    // place before fromMesh is made.
    mesh->getSelectedTriangles() = selection.triangles;
    mesh->getSelectedVertices() = selection.vertices;
    MeshConvertRep fromBits(*mesh, selection.triangles, selection.vertices, adjTris);
    MeshConvertRep fromMesh(*mesh, adjTris);
    const TopoMesh& a = fromBits.extract();
    const TopoMesh& b = fromMesh.extract();

    ASSERT_EQ(a.numVertices(), b.numVertices());
    ASSERT_EQ(a.numFaces(), b.numFaces());
    // Only f is tested for the end of the list; g lasts as long because the counts were asserted
    // equal.
    for (auto f = a.firstFace(), g = b.firstFace(); f; f = f.listNext(), g = g.listNext())
        EXPECT_EQ(cornersOf(f, fromBits), cornersOf(g, fromMesh));
    for (auto v = a.firstVertex(), w = b.firstVertex(); v; v = v.listNext(), w = w.listNext())
        EXPECT_EQ(fromBits.getCompactMeshIndex(v), fromMesh.getCompactMeshIndex(w));
}

TEST(MeshConvertRep, SurvivesTheAwkwardShapes)
{
    for (const auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        MeshConvertRep rep(
            *mesh, BitVector(mesh->getNumTriangles(), true), BitVector(mesh->getNumVertices(), true), adjTris);
        const TopoMesh& copy = rep.extract();
        // The options let through twins that run the same way and vertices with several fans,
        // which such shapes can force on the copy.
        EXPECT_EQ(kpTest::checkTopoMesh(copy, {.allowSameWayTwins = true, .requireSingleFans = false}), "");
        // Vertices do not depend on faces: one whose triangles all repeat a corner is still
        // copied.
        EXPECT_EQ(copy.numVertices(), mesh->getNumVertices());

        // Every triangle of three distinct corners is a face with those corners; the others make none.
        std::set<int> withFaces;
        for (const TopoMeshFace f : copy.faces()) {
            const int t = rep.getCompactMeshIndex(f);
            const MeshTriangle& triangle = mesh->getTriangles()[t];
            EXPECT_EQ(cornersOf(f, rep), (std::vector<int> {triangle[0], triangle[1], triangle[2]}));
            withFaces.insert(t);
        }
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshTriangle& c = mesh->getTriangles()[t];
            // For corners (2, 2, 5) the right side is false, so a face made from them fails the
            // test just as a missing face for (2, 3, 5) does.
            EXPECT_EQ(withFaces.count(t) == 1, c[0] != c[1] && c[1] != c[2] && c[2] != c[0]) << "triangle " << t;
        }
    }
}

// The twin of every half-edge, as (face, corner) in list order; (-1, -1) on a boundary.
std::vector<std::pair<int, int>> twinsOf(const TopoMesh& mesh)
{
    // Records identify half-edges within one mesh only. Translated to (face, corner), the links of
    // two meshes can be compared.
    std::map<const void*, std::pair<int, int>> place;
    int face = 0;
    for (const TopoMeshFace f : mesh.faces()) {
        int corner = 0;
        for (const TopoMeshEdge e : f.edges())
            place[e.record()] = {face, corner++};
        ++face;
    }
    // A second pass is needed because a twin may lie in a later face, whose place the first pass
    // has not reached yet. Faces (0, 1, 2) and (2, 1, 3) give (1, 0) for corner 1 of face 0, (0,
    // 1) for corner 0 of face 1, and (-1, -1) for the other four.
    std::vector<std::pair<int, int>> twins;
    for (const TopoMeshFace f : mesh.faces())
        for (const TopoMeshEdge e : f.edges())
            twins.push_back(e.twin() ? place[e.twin().record()] : std::pair {-1, -1});
    return twins;
}

TEST(MeshConvertRep, LinksTwinsAsMeshTwinDoes)
{
    // A grid with some triangles turned over and some doubled, so that edges have neighbours wound the other way
    // and three or four triangles.
    const MeshRef grid = kpTest::grid(5, 4);
    std::vector<float> positions(grid->vertexCoordinates().begin(), grid->vertexCoordinates().end());
    std::vector<int> corners;
    for (int t = 0; t < grid->getNumTriangles(); ++t) {
        const MeshTriangle& c = grid->getTriangles()[t];
        // Swapping the last two corners turns a triangle over; this happens to 3, 10, 17 and every
        // seventh after them.
        corners.insert(corners.end(), {c[0], t % 7 == 3 ? c[2] : c[1], t % 7 == 3 ? c[1] : c[2]});
        // The double keeps the grid's winding. Triangle 31 is both turned and doubled, so its two
        // copies run opposite ways, while those of triangle 6 run alike.
        if (t % 5 == 1)
            corners.insert(corners.end(), {c[0], c[1], c[2]});
    }
    std::vector<kpTest::NamedMesh> shapes = kpTest::awkwardShapes();
    shapes.push_back(kpTest::named("turned and doubled triangles", MeshRef(new CompactMesh(positions, corners))));
    for (const auto& [name, mesh] : shapes) {
        SCOPED_TRACE(name);
        const MeshAdjTris adjTris = adjacencyOf(*mesh);
        const Selection selection = randomSelection(*mesh, 5, 50, 8);
        // In the partial selection some neighbours are missing, so an edge can become a boundary
        // or drop from three triangles to two.
        for (const bool whole : {true, false}) {
            const BitVector triangles = whole ? BitVector(mesh->getNumTriangles(), true) : selection.triangles;
            const BitVector vertices = whole ? BitVector(mesh->getNumVertices(), true) : selection.vertices;
            MeshConvertRep rep(*mesh, triangles, vertices, adjTris);
            const TopoMesh& copy = rep.extract();

            // The model: the same faces made one by one, linked by `meshTwin` alone.
            TopoMesh model;
            // Keyed by source index. A face of the copy has only selected corners, so the lookups
            // below find each vertex instead of inserting a null handle.
            std::map<int, TopoMeshVertex> modelVertex;
            for (const int v : vertices.indices())
                modelVertex[v] = model.allocVertex(mesh->getVertices()[v].asPoint());
            // The copy's list order and first corners are kept because twinsOf names half-edges by
            // position; in another order the same links would give other pairs.
            for (const TopoMeshFace f : copy.faces()) {
                const MeshTriangle& c = mesh->getTriangles()[rep.getCompactMeshIndex(f)];
                model.allocTriangle(modelVertex[c[0]], modelVertex[c[1]], modelVertex[c[2]]);
            }
            // An edge with three or more triangles can be paired in more than one way, and this
            // holds extract() to the pairing that meshTwin picks.
            meshTwin(model);
            EXPECT_EQ(twinsOf(copy), twinsOf(model));
        }
    }
}

TEST(MeshConvertRep, LeavesOutTrianglesWithUnselectedCorners)
{
    const MeshRef mesh = kpTest::grid(2, 2);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    // Triangle 0 is (0, 1, 4); vertex 4 is not selected.
    MeshConvertRep rep(*mesh, bitsOf(8, {0, 2}), bitsOf(9, {0, 1, 2, 5}), adjTris);
    // Triangle 2 is (1, 2, 5) with all its corners selected, so it is the one face left.
    const TopoMesh& copy = rep.extract();
    EXPECT_EQ(kpTest::checkTopoMesh(copy), "");
    ASSERT_EQ(copy.numFaces(), 1);
    EXPECT_EQ(rep.getCompactMeshIndex(copy.firstFace()), 2);
}

TEST(MeshConvertRep, RefusesSelectionsAndTablesOfAnotherMesh)
{
    const MeshRef mesh = kpTest::grid(2, 2);
    const MeshRef other = kpTest::grid(3, 2);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    const MeshAdjTris otherAdjTris = adjacencyOf(*other);
    // The mesh has 8 triangles and 9 vertices. Each call is wrong in one argument: the triangle
    // bits, the vertex bits, then the table, which is tried on both classes.
    EXPECT_THROW(MeshConvertRep(*mesh, BitVector(9), BitVector(9), adjTris), std::invalid_argument);
    EXPECT_THROW(MeshConvertRep(*mesh, BitVector(8), BitVector(10), adjTris), std::invalid_argument);
    EXPECT_THROW(MeshConvertRep(*mesh, BitVector(8), BitVector(9), otherAdjTris), std::invalid_argument);
    EXPECT_THROW(MeshModifyRep(*mesh, otherAdjTris), std::invalid_argument);
    // A selection that a deletion left without bits selects nothing.
    mesh->getSelectedTriangles() = BitVector();
    mesh->getSelectedVertices() = BitVector();
    MeshConvertRep rep(*mesh, adjTris);
    EXPECT_EQ(rep.extract().numVertices(), 0);
}

TEST(MeshConvertRep, PrintsItsTimingLines)
{
    const MeshRef mesh = kpTest::grid(2, 2);
    const MeshAdjTris adjTris = adjacencyOf(*mesh);
    for (const bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "modify" : "convert");
        kpTest::DebugLines debug;
        // Empty selections still print.
        if (modify)
            MeshModifyRep(*mesh, BitVector(8), BitVector(9), adjTris).extract();
        else
            MeshConvertRep(*mesh, BitVector(8), BitVector(9), adjTris).extract();
        std::vector<std::string> heads;
        // Only the text before the first ": " is compared, as the timing after it differs between
        // runs. Without that mark find() returns npos and the line is kept whole.
        for (const std::string& line : debug.lines)
            heads.push_back(line.substr(0, line.find(": ")));
        // The order shows the nesting: meshTwin reports before the extract() that uses it, and
        // MeshModifyRep adds its line after both. An extra line fails the comparison too.
        std::vector<std::string> expected {"meshTwin", "MeshConvertRep::extract"};
        if (modify)
            expected.push_back("MeshModifyRep::extract");
        EXPECT_EQ(heads, expected);
    }
}
