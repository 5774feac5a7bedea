/*
 * Checks that a deformer spreads the moves given for a few held vertices over a mesh, in place.
 * Each test builds a Deformable, constructs the deformer on its mesh and two adjacency tables,
 * names the held vertices through initialize, then passes one vector per held vertex to deform.
 * The results are compared with an untouched copy of the starting shape. The last test covers the
 * arguments that must end in std::invalid_argument.
 */
#include <kpGeom/surface/DeformDiffusion.h>

#include <kpGeom/core/Adjacency.h>
#include <kpMesh/MeshModification.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include "MeshShapes.h"

#include <gtest/gtest.h>

#include <vector>

using kpGeom::Array;
using kpGeom::CompactMesh;
using kpGeom::DeformDiffusion;
using kpLinear::Vector;

namespace {

// The mesh with its two adjacency tables, as the deformer wants them.
struct Deformable {
    // The mesh is copied first, then the triangle table is filled, because the vertex table is
    // built from it.
    explicit Deformable(const CompactMesh& original) : mesh(original)
    {
        kpGeom::meshAdjTris(mesh, adjTris);
        kpGeom::meshAdjVertices(mesh, adjTris, adjVertices);
    }
    // A copy of its own, so deforming it leaves the caller's mesh usable as the rest shape in the
    // comparisons.
    CompactMesh mesh;
    kpGeom::MeshAdjTris adjTris;
    kpGeom::MeshAdjVertices adjVertices;
};

Array<int> indices(const std::vector<int>& values)
{
    Array<int> array(static_cast<int>(values.size()));
    for (int i = 0; i < array.size(); ++i)
        array[i] = values[i];
    return array;
}

// Entry i is the move of the vertex at entry i of the list given to initialize, so both lists must
// keep the same order and length.
Array<Vector> displacements(const std::vector<Vector>& values)
{
    Array<Vector> array(static_cast<int>(values.size()));
    for (int i = 0; i < array.size(); ++i)
        array[i] = values[i];
    return array;
}

// Appends the type of every notice it receives to the caller's vector. It keeps only a reference,
// so the vector must outlive the callback.
struct NoticeTypes : kpRTB::FunctionArg<kpGeom::EntityModification&> {
    std::vector<int>& types;
    explicit NoticeTypes(std::vector<int>& t) : types(t) { }
    void invoke(kpGeom::EntityModification& notice) override { types.push_back(notice.getType()); }
};

} // namespace

TEST(DeformDiffusion, FreeVerticesFollowTheHarmonicInterpolation)
{
    // On a flat grid a linear field is harmonic for the cotangent weights, also in the boundary rows: lifting
    // the right column by 1 and holding the left one raises every vertex by its x.
    const int cells = 6;
    Deformable shape(*kpTest::grid(cells, 4));
    std::vector<int> held;
    std::vector<Vector> moves;
    for (int j = 0; j <= 4; ++j) {
        // Vertices are numbered row by row with cells + 1 per row, so row 1 holds vertices 7 and
        // 13, its left and right ends.
        held.insert(held.end(), {j * (cells + 1), j * (cells + 1) + cells});
        moves.insert(moves.end(), {Vector(0, 0, 0), Vector(0, 0, 1)});
    }
    DeformDiffusion deformer(shape.mesh, shape.adjTris, shape.adjVertices);
    ASSERT_TRUE(deformer.initialize(indices(held)));
    std::vector<int> notices;
    kpRTB::SignalClient client;
    // Connected after initialize, so the list records only what deform sends.
    shape.mesh.modificationSignal().addCallback(new NoticeTypes(notices), client);
    ASSERT_TRUE(deformer.deform(displacements(moves)));
    const CompactMesh rest = *kpTest::grid(cells, 4);
    for (int v = 0; v < shape.mesh.getNumVertices(); ++v) {
        // No constraint moves along x, so x must stay bit for bit, while z may carry solver
        // rounding. The column at x = 0.5 should rise to 0.5.
        EXPECT_EQ(shape.mesh.getVertices()[v].x, rest.getVertices()[v].x) << v;
        EXPECT_NEAR(shape.mesh.getVertices()[v].z, rest.getVertices()[v].x, 1e-6) << v;
    }
    // The whole deformation is announced by exactly one notice, however many vertices moved.
    EXPECT_EQ(notices, std::vector<int> {kpGeom::MeshModification::positionsMoved});
}

TEST(DeformDiffusion, OneMoveForAllConstraintsMovesTheWholePiece)
{
    // A cylinder held at two vertices, and beside it a torus without a constraint and a vertex of no triangle:
    // only the cylinder moves, all of it by the one vector.
    const kpTest::MeshRef cylinder = kpTest::cylinder(12, 5);
    const kpTest::MeshRef torus = kpTest::torus(10, 6);
    std::vector<float> xyz(cylinder->vertexCoordinates().begin(), cylinder->vertexCoordinates().end());
    std::vector<int> corners(cylinder->triangleIndices().begin(), cylinder->triangleIndices().end());
    const int offset = cylinder->getNumVertices();
    xyz.insert(xyz.end(), torus->vertexCoordinates().begin(), torus->vertexCoordinates().end());
    // The torus vertices follow those of the cylinder in the joined mesh, so its corner indices
    // shift by the cylinder's vertex count.
    for (const int v : torus->triangleIndices())
        corners.push_back(v + offset);
    xyz.insert(xyz.end(), {7, 7, 7});
    const CompactMesh rest(xyz, corners);
    Deformable shape(rest);
    DeformDiffusion deformer(shape.mesh, shape.adjTris, shape.adjVertices);
    deformer.initialize(indices({3, 40}));
    const Vector move(0.5, -2, 3);
    deformer.deform(displacements({move, move}));
    for (int v = 0; v < rest.getNumVertices(); ++v) {
        // Indices below offset belong to the cylinder; the torus and the loose last vertex must
        // keep their places.
        const Vector expected = v < offset ? move : Vector::zero;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(shape.mesh.getVertices()[v][c], rest.getVertices()[v][c] + expected[c], 1e-5) << v;
    }
}

TEST(DeformDiffusion, EveryCallStartsFromTheRestShape)
{
    const kpTest::MeshRef rest = kpTest::cap(8);
    Deformable shape(*rest);
    DeformDiffusion deformer(shape.mesh, shape.adjTris, shape.adjVertices);
    deformer.initialize(indices({0, 63, 20}));
    const Array<Vector> moves = displacements({Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 0, 2)});
    deformer.deform(moves);
    const CompactMesh once = shape.mesh;
    // Vertex 63 is held with a zero move, so the next deform has to bring it back to its rest
    // position instead of adding to this edit.
    shape.mesh.getVertices()[63].set(100.0f, 100.0f, 100.0f); // edited in place meanwhile
    deformer.deform(moves);
    EXPECT_EQ(shape.mesh.vertexCoordinates().size(), once.vertexCoordinates().size());
    // Compared without a tolerance: the same moves must give identical floats. This form of
    // std::equal needs the second range to be at least as long as the first.
    EXPECT_TRUE(std::equal(shape.mesh.vertexCoordinates().begin(), shape.mesh.vertexCoordinates().end(),
        once.vertexCoordinates().begin()));
    EXPECT_EQ(shape.mesh.getVertices()[63], rest->getVertices()[63]);

    // With every vertex constrained nothing is left to solve.
    std::vector<int> all(rest->getNumVertices());
    std::vector<Vector> own;
    for (int v = 0; v < rest->getNumVertices(); ++v) {
        all[v] = v;
        own.push_back(Vector(v, 0, 0));
    }
    // The mesh is still deformed here, yet the results below are measured from the original
    // positions: a second initialize changes the constraints, not the rest shape.
    deformer.initialize(indices(all));
    deformer.deform(displacements(own));
    for (int v = 0; v < rest->getNumVertices(); ++v)
        EXPECT_EQ(shape.mesh.getVertices()[v].x, static_cast<float>(rest->getVertices()[v].x + v));
}

TEST(DeformDiffusion, CallerMistakesAreRefused)
{
    Deformable shape(*kpTest::grid(2, 2));
    DeformDiffusion deformer(shape.mesh, shape.adjTris, shape.adjVertices);
    // A vertex may be listed only once, since two entries could ask for different moves.
    EXPECT_THROW(deformer.initialize(indices({1, 1})), std::invalid_argument);
    // A 2 × 2 grid has 9 vertices, numbered 0 to 8, so 9 is the first index past the end.
    EXPECT_THROW(deformer.initialize(indices({9})), std::invalid_argument);
    EXPECT_THROW(deformer.initialize(indices({-1})), std::invalid_argument);
    // The same deformer still accepts a valid list after the refused ones. With two vertices held,
    // the single vector below is one too few.
    deformer.initialize(indices({0, 4}));
    EXPECT_THROW(deformer.deform(displacements({Vector(1, 1, 1)})), std::invalid_argument);

    // An empty table does not match the mesh's nine vertices, and the constructor itself must
    // refuse it.
    kpGeom::MeshAdjTris none;
    EXPECT_THROW(DeformDiffusion(shape.mesh, none, shape.adjVertices), std::invalid_argument);
}
