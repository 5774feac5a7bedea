// Every edit of an indexed mesh, applied to a mesh that carries every kind of array with each value telling its
// vertex or triangle, must leave the mesh whole, and what the edit keeps must still belong to its vertex. The
// same edits must survive the awkward shapes. An edit joins by adding a row to `edits()`.

#include "TrianglesAroundVertices.h"

#include <kpGeom/core/LinePrimitives.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpGeom/core/MeshConcatenate.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpGeom/core/MeshExtract.h>
#include <kpGeom/core/MeshMerge.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshPartition.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/core/MeshSwap.h>
#include <kpGeom/core/MeshTransform.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/core/MeshWinding.h>
#include <kpGeom/core/StripOrder.h>
#include <kpGeom/core/SurfacePrimitives.h>

#include <MeshCheck.h>
#include <MeshShapes.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kpGeom::CompactMesh;
using kpTest::FollowOptions;

// Runs one table of named edits through two tests. Each row holds a function that changes a mesh
// in place and, optionally, the options for comparing the result with the mesh it came from. The
// first test edits a copy of a fully loaded mesh, checks it with `checkMesh` and, where the row
// has options, compares it with the untouched original. The second runs the same rows over partly
// selected awkward shapes and checks wholeness alone. An edit that builds its result in another
// mesh must assign it back to its argument, since the tests look only there.
struct EditCase {
    std::string name;
    std::function<void(CompactMesh&)> edit;
    /// What the edit rewrites on purpose; none when it keeps nothing that could follow a vertex (it produces
    /// positions and triangles alone, or turns what the checker compares).
    std::optional<FollowOptions> follows;
};

// Starts from the default options and switches off the selection comparison alone, for edits after
// which the selected bits need not match those of the original.
FollowOptions withoutSelections()
{
    FollowOptions options;
    options.selections = false;
    return options;
}

// For edits that turn triangles over: normals count as rewritten and triangles are not compared,
// while `selectionsKept` says whether the selections must still match.
FollowOptions turned(bool selectionsKept)
{
    FollowOptions options;
    options.rewritten = {"normals"};
    options.triangles = false;
    options.selections = selectionsKept;
    return options;
}

// Computed afresh from the triangles the mesh has at the moment of the call, so a result taken
// before an edit of the triangles does not describe the mesh after it.
kpGeom::MeshAdjTris adjacencyOf(const CompactMesh& mesh)
{
    return kpGeom::MeshAdjTris(kpTest::trianglesAroundVertices(mesh));
}

// A matrix starts as the identity and row 3 holds the translation, so the point (2, 1, 0) goes to
// (-2, 8, 0). The single -1 on the diagonal makes the determinant negative, which is what turns
// triangles over.
kpLinear::AffineMatrixFlt mirrorInX()
{
    kpLinear::AffineMatrixFlt mirror;
    mirror(0, 0) = -1;
    mirror(3, 1) = 7;
    return mirror;
}

// The table is built on the first call and shared by both tests. The edits capture nothing, so a
// row can run on many meshes without one run affecting the next.
const std::vector<EditCase>& edits()
{
    static const std::vector<EditCase> cases = {
        {"delete the selected triangles", [](CompactMesh& mesh) { kpGeom::MeshDeleteSelected {mesh}(); },
            withoutSelections()},
        {"delete every triangle",
            [](CompactMesh& mesh) {
                // This deletion works from the selection, so selecting every triangle first makes
                // it remove them all.
                mesh.getSelectedTriangles().setAll();
                kpGeom::MeshDeleteSelected {mesh}();
            },
            withoutSelections()},
        {"delete listed triangles and their lone vertices",
            [](CompactMesh& mesh) {
                // Lists triangles 1, 6, 11 and so on. A mesh with fewer than two triangles gives
                // an empty list, so the awkward shapes can also exercise a deletion of nothing.
                kp::vector<int> listed;
                for (int t = 1; t < mesh.getNumTriangles(); t += 5)
                    listed.push_back(t);
                // The adjacency is an argument, so it is computed from the mesh before the
                // deletion begins.
                kpGeom::MeshDeleteSelected {mesh}(adjacencyOf(mesh), listed);
            },
            withoutSelections()},
        {"extract the selected triangles into a loaded mesh",
            [](CompactMesh& mesh) {
                // Derives the vertex selection from the selected triangles before extracting, so
                // that the two selections agree.
                kpGeom::MeshSelect(mesh, adjacencyOf(mesh)).selectVerticesFromTriangles();
                // The destination already holds data of another size, so the extraction has to
                // deal with old contents and not just fill an empty mesh.
                const kpTest::MeshRef destination = kpTest::fullyLoaded(6, 5);
                kpGeom::meshExtract(*destination, mesh);
                mesh = *destination;
            },
            withoutSelections()},
        {"extract everything in reverse order",
            [](CompactMesh& mesh) {
                // Both lists run backwards: with 4 vertices the list is 3, 2, 1, 0. Every element
                // is kept but changes its index, so data left in its old place would no longer
                // belong to its vertex. An empty mesh gives two empty lists.
                std::vector<int> vertices, triangles;
                for (int v = mesh.getNumVertices() - 1; v >= 0; --v)
                    vertices.push_back(v);
                for (int t = mesh.getNumTriangles() - 1; t >= 0; --t)
                    triangles.push_back(t);
                // The subset is given pointers into the two vectors, which stay alive and
                // unchanged until the extraction is done.
                const kpGeom::MeshSubset subset(static_cast<int>(vertices.size()), vertices.data(),
                    static_cast<int>(triangles.size()), triangles.data());
                CompactMesh destination;
                kpGeom::meshExtract(destination, mesh, subset);
                mesh = destination;
            },
            withoutSelections()},
        {"merge with a placed copy of itself",
            [](CompactMesh& mesh) {
                // One source is a separate copy and the other is `mesh` itself, which is also the
                // target, so the merge has to cope with reading from the mesh it writes.
                const CompactMesh copy = mesh;
                const kp::list<kpGeom::MeshPlacement> sources = {{mirrorInX(), &copy}, {{}, &mesh}};
                kpUtil::Progress progress;
                kpGeom::MeshMerge(mesh, sources, 0.25f).merge(progress);
            },
            std::nullopt},
        {"concatenate a copy and a mirrored copy, turned over",
            [](CompactMesh& mesh) {
                // Both sources point to the copy, so here, unlike in the next row but one, the
                // target is not among its own sources.
                const CompactMesh copy = mesh;
                const kp::list<kpGeom::MeshPlacement> sources = {{{}, &copy}, {mirrorInX(), &copy}};
                kp::vector<bool> flips;
                // Fills `flips` from the placements before the concatenation uses it. The identity
                // has determinant 1 and the mirror -1, so the two sources differ in whether their
                // triangles must be turned.
                kpGeom::testDeterminants(sources, flips);
                kpGeom::meshConcatenate(mesh, sources, nullptr, &flips);
            },
            [] {
                // The lambda is called on the spot while the table is built. It adds to the
                // options for turned triangles that positions change too, because the second copy
                // is mirrored and moved.
                FollowOptions options = turned(false);
                options.rewritten.insert("vertices");
                return options;
            }()},
        {"concatenate the mesh into itself",
            [](CompactMesh& mesh) {
                // The only source is the target under the identity placement. The vertices must
                // therefore come through unchanged even though input and output are the same
                // object.
                const kp::list<kpGeom::MeshPlacement> sources = {{{}, &mesh}};
                kpGeom::meshConcatenate(mesh, sources);
            },
            withoutSelections()},
        {"swap away and back",
            [](CompactMesh& mesh) {
                // The first swap puts the contents into `other` and the second brings them back.
                // Anything that did not travel both ways would show, as this row compares with the
                // default options.
                CompactMesh other = *kpTest::grid(2, 2);
                kpGeom::meshSwap(mesh, other);
                kpGeom::meshSwap(other, mesh);
            },
            FollowOptions {}},
        {"reverse the winding", [](CompactMesh& mesh) { kpGeom::meshReverseWinding(mesh, true); }, std::nullopt},
        {"reverse the winding twice",
            [](CompactMesh& mesh) {
                // One reversal changes what the checker compares, so the row above has no options.
                // The second undoes the first, which allows the full comparison here.
                kpGeom::meshReverseWinding(mesh, true);
                kpGeom::meshReverseWinding(mesh, true);
            },
            FollowOptions {}},
        {"reverse the selected winding", [](CompactMesh& mesh) { kpGeom::meshReverseSelectedWinding(mesh); },
            turned(true)},
        {"reverse the piece around a seed",
            [](CompactMesh& mesh) {
                // The seed is the last triangle. Without the guard a mesh with no triangles would
                // pass -1 as the seed.
                if (mesh.getNumTriangles() > 0)
                    kpGeom::meshReverseWinding(mesh, adjacencyOf(mesh), mesh.getNumTriangles() - 1);
            },
            turned(false)},
        {"renumber by strips and fans without a cache",
            [](CompactMesh& mesh) { kpGeom::meshRemapStripsAndFans(mesh, 0); }, FollowOptions {}},
        {"renumber by strips and fans with a cache",
            [](CompactMesh& mesh) { kpGeom::meshRemapStripsAndFans(mesh, 16); }, FollowOptions {}},
        {"triangulate the polygons of a mesh without triangles",
            [](CompactMesh& mesh) {
                // Strips, fans and triangle normals all describe the triangles, so they go before
                // the triangle array is emptied. The polygons stay and are what the triangulation
                // works from.
                mesh.getTriStrips() = kpGeom::MeshSequence();
                mesh.getTriFans() = kpGeom::MeshSequence();
                mesh.deleteTriangleNormals();
                mesh.resizeTriangleArray(0);
                kpGeom::meshTriangulate(mesh);
            },
            FollowOptions {}},
        {"weld equal positions",
            [](CompactMesh& mesh) {
                // Welding can join vertices, so a selection bit of the original need not have one
                // counterpart afterwards and the selections are not compared.
                kpUtil::Progress progress;
                kpGeom::meshCompact(mesh, progress);
            },
            withoutSelections()},
        {"move by a matrix",
            [](CompactMesh& mesh) {
                // Moves by 2 along x through row 3, the translation row. Every position changes,
                // so the row has no options and only wholeness is checked.
                kpLinear::AffineMatrixFlt matrix = kpLinear::AffineMatrixFlt::Identity;
                matrix(3, 0) = 2.0f;
                kpGeom::meshTransform(mesh, matrix);
            },
            std::nullopt},
        {"compute normals", [](CompactMesh& mesh) { kpGeom::meshComputeNormals(mesh); }, std::nullopt},
        {"copy the selection to a half-edge mesh and merge it back",
            [](CompactMesh& mesh) {
                // The vertex selection is brought into line with the triangles before the
                // half-edge copy is made from it.
                kpGeom::MeshSelect(mesh, adjacencyOf(mesh)).selectVerticesFromTriangles();
                // A named local declared before `rep`, so the adjacency outlives it through both
                // calls below.
                const kpGeom::MeshAdjTris adjacency = adjacencyOf(mesh);
                kpGeom::MeshModifyRep rep(mesh, adjacency);
                // The order matters: `merge` puts back what `extract` took out.
                rep.extract();
                rep.merge();
            },
            std::nullopt},
        {"grow the triangle selection",
            [](CompactMesh& mesh) { kpGeom::MeshSelect(mesh, adjacencyOf(mesh)).selectTrianglesRecursive(false); },
            withoutSelections()},
        {"split and keep the first piece",
            [](CompactMesh& mesh) {
                kp::vector<CompactMesh*> pieces;
                kpGeom::meshSplit(mesh, 12, pieces);
                // The split hands back raw pointers. Taking them all into owners at once frees
                // every piece, not only the first, which is copied into the mesh. When there is no
                // piece the mesh is left as it is.
                std::vector<std::unique_ptr<CompactMesh>> owned(pieces.begin(), pieces.end());
                if (!owned.empty())
                    mesh = *owned.front();
            },
            withoutSelections()},
        {"give every vertex one normal",
            [](CompactMesh& mesh) { kpGeom::addUniformNormals(mesh, kpLinear::Vector(1, 2, 2)); },
            [] {
                // Only the normals are expected to differ; everything else the default options
                // compare must still match the original.
                FollowOptions options;
                options.rewritten = {"normals"};
                return options;
            }()},
        {"update an annular arc of another layout", [](CompactMesh& mesh) { kpGeom::updateAnnularArc(1, 2, 1, mesh); },
            FollowOptions {}},
        // The builders make the mesh their shape, every vertex new: nothing is left to follow.
        {"build a line segment",
            [](CompactMesh& mesh) {
                // This builder and those below are handed a mesh that already has contents, so
                // they are exercised on replacing old data as well as on making the shape.
                kpGeom::constructLineSegment({0, 0, 0}, {1, 2, 3}, mesh);
            },
            std::nullopt},
        {"build a line segment with parameters",
            [](CompactMesh& mesh) {
                kpGeom::constructLineSegment(
                    kpLinear::ParamLine(kpLinear::Point(0, 0, 0), kpLinear::Vector(1, 0, 0)), mesh, 0, 1);
            },
            std::nullopt},
        {"build an arc",
            [](CompactMesh& mesh) {
                kpGeom::constructArc({0, 0, 0}, 1, 0, 2, 1, 8, mesh);
            },
            std::nullopt},
        {"build a circle",
            [](CompactMesh& mesh) {
                kpGeom::constructCircle({0, 0, 0}, 1, 2, 8, mesh);
            },
            std::nullopt},
        {"build the edges of a box",
            [](CompactMesh& mesh) {
                kpGeom::constructBoxEdgeLineStrips(kpGeom::BoundingBox({0, 0, 0}, {1, 2, 3}), mesh);
            },
            std::nullopt},
        {"build a disk",
            [](CompactMesh& mesh) {
                kpGeom::constructDisk({0, 0, 0}, 1, 0, 50, mesh);
            },
            std::nullopt},
        {"build a rectangle on a plane",
            [](CompactMesh& mesh) {
                kpGeom::constructRectangle(kpLinear::ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false), mesh);
            },
            std::nullopt},
        {"build a rectangle",
            [](CompactMesh& mesh) {
                const float r1[2] = {0, 1}, r2[2] = {0, 2};
                kpGeom::constructRectangle(r1, r2, 0, 1, mesh, true);
            },
            std::nullopt},
        {"build a square",
            [](CompactMesh& mesh) {
                const float r[2] = {0, 1};
                kpGeom::constructSquare(r, 0, 2, mesh, false);
            },
            std::nullopt},
        {"build a rectangular corner",
            [](CompactMesh& mesh) {
                const float x[2] = {0, 2}, c[2] = {1, 1};
                kpGeom::constructRectangularCorner(x, x, c, mesh, true);
            },
            std::nullopt},
        {"build a cuboid",
            [](CompactMesh& mesh) {
                const float ranges[3][2] = {{0, 1}, {0, 2}, {0, 3}};
                kpGeom::constructCuboid(ranges, mesh);
            },
            std::nullopt},
        {"build a cube",
            [](CompactMesh& mesh) {
                const float v[2] = {-1, 1};
                kpGeom::constructCube(v, mesh);
            },
            std::nullopt},
        {"build a sphere",
            [](CompactMesh& mesh) {
                kpGeom::constructSphere({0, 0, 0}, 1, 5, mesh);
            },
            std::nullopt},
        {"build an annular arc", [](CompactMesh& mesh) { kpGeom::constructAnnularArc(1, 2, 1, 9, mesh); },
            std::nullopt},
    };
    // The reference is to the static table, so it stays valid for the rest of the run.
    return cases;
}

TEST(EditsKeepMeshesWhole, FollowTheirVertices)
{
    for (const EditCase& edit : edits()) {
        SCOPED_TRACE(edit.name);
        // A fresh original for each row stays unedited, as the reference for the comparison; only
        // the copy is changed.
        const kpTest::MeshRef original = kpTest::fullyLoaded();
        CompactMesh mesh = *original;
        edit.edit(mesh);
        // The checkers return text, and an empty string means nothing to report. Comparing with ""
        // makes a failure print what was found, and `EXPECT` lets the remaining edits run.
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
        if (edit.follows) {
            EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original, *edit.follows), "");
        }
    }
}

TEST(EditsKeepMeshesWhole, SurviveTheAwkwardShapes)
{
    for (const auto& [shape, original] : kpTest::awkwardShapes()) {
        // Some of everything selected, so that the deletions and reversals have work.
        for (int v = 0; v < original->getNumVertices(); v += 3)
            original->getSelectedVertices().setBit(v);
        // With 5 triangles this selects 0, 2 and 4, so shapes of two or more triangles have both
        // selected and unselected ones.
        for (int t = 0; t < original->getNumTriangles(); t += 2)
            original->getSelectedTriangles().setBit(t);
        for (const EditCase& edit : edits()) {
            SCOPED_TRACE(shape + ": " + edit.name);
            // Each edit starts from its own copy of the selected shape, so edits do not build on
            // one another. The row's options are not used here.
            CompactMesh mesh = *original;
            edit.edit(mesh);
            EXPECT_EQ(kpTest::checkMesh(mesh), "");
        }
    }
}

} // namespace
