/*
 * Drives one mesh, built from the fuzzer's bytes, through a run of library operations and aborts
 * the process at the first failed structural check. The entry point at the end owns the mesh and a
 * single byte provider, and hands both by reference to buildMesh and then to table entries picked
 * by the input. Builder, helpers and operations all draw from that one provider, so the order of
 * draws decides what each byte means. Some operations edit the mesh in place; others make a new
 * mesh, or edit a half-edge copy, and swap the outcome in through adopt. An entry returns false to
 * end the sequence, and the mesh is checked before that answer is acted on.
 */
#include <kpGeom/analysis/MeshCharacteristics.h>
#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/analysis/MeshCurvature.h>
#include <kpGeom/analysis/MeshDuplicateTris.h>
#include <kpGeom/analysis/MeshManifold.h>
#include <kpGeom/analysis/MeshOrient.h>
#include <kpGeom/analysis/MeshPtInside.h>
#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/analysis/MeshShortestPath.h>
#include <kpGeom/analysis/MeshTriStrip.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/Components.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpGeom/core/MeshConcatenate.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpGeom/core/MeshExtract.h>
#include <kpGeom/core/MeshMerge.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshPartition.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/core/MeshTransform.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/core/MeshWinding.h>
#include <kpGeom/core/StripOrder.h>
#include <kpGeom/core/TopoMeshConversion.h>
#include <kpGeom/core/TopoMeshExtrude.h>
#include <kpGeom/core/TopoMeshFaceDeletion.h>
#include <kpGeom/core/TopoMeshMirror.h>
#include <kpGeom/curves/LineConversion.h>
#include <kpGeom/curves/MeshCut.h>
#include <kpGeom/curves/MeshSilhouette.h>
#include <kpGeom/curves/MeshStitch.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpGeom/io/PlainTextMesh.h>
#include <kpGeom/surface/BoundaryMakeConvex.h>
#include <kpGeom/surface/CatmullClark.h>
#include <kpGeom/surface/CutSurface.h>
#include <kpGeom/surface/DeformDiffusion.h>
#include <kpGeom/surface/HoleFill.h>
#include <kpGeom/surface/MeshEdgeSwapper.h>
#include <kpGeom/surface/MeshOffset.h>
#include <kpGeom/surface/MeshReduce.h>
#include <kpGeom/surface/MeshSmooth.h>
#include <kpGeom/surface/ReparameterizeMesh.h>
#include <kpMesh/TwinLinking.h>
#include <kpUtil/Progress.h>

#include <MeshCheck.h>
#include <TopoMeshCheck.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// Bytes become a small mesh over a coarse integer grid (so that vertices coincide, triangles repeat, fold and
// share edges three ways), sometimes with a coordinate that is not finite or is huge, and then a sequence of
// operations with their parameters. After every operation the mesh must be whole. A caller's mistake reported
// as std::invalid_argument is no finding; anything else that escapes is.

namespace {

using namespace kpGeom;

// Kept low so that indices collide: at full size, 40 triangles draw 120 corners from 24 vertices,
// five uses of each on average.
constexpr int maxVertices = 24;
// Bounds the triangles of the first mesh only; later steps may go beyond it. The reverse winding
// operation also uses it as the top of its range of triangle indices.
constexpr int maxTriangles = 40;
// An upper limit: the sequence also ends when the input runs out or an operation returns false.
constexpr int maxOperations = 8;
// Operations that grow the mesh stop the sequence beyond this, so that one input stays cheap.
constexpr int maxGrown = 600;

// Aborts instead of throwing, so the handler for std::invalid_argument in the main loop cannot
// swallow a broken mesh, and the fuzzer records the input as a crash. The step name goes to stderr
// first, because the stack alone does not tell which intermediate check it was.
[[noreturn]] void fail(const char* step, const std::string& problem)
{
    std::fprintf(stderr, "mesh not whole after %s: %s\n", step, problem.c_str());
    std::abort();
}

void requireWhole(const CompactMesh& mesh, const char* step)
{
    // The checker answers with a description of the problem, and an empty string means that it
    // found none.
    if (std::string problem = kpTest::checkMesh(mesh); !problem.empty())
        fail(step, problem);
}

void requireWhole(const TopoMesh& mesh, const char* step)
{
    // Corners are drawn at random, so two triangles can run along a shared edge in the same
    // direction, and a vertex can join several separate groups of triangles. Both come from the
    // input and not from an operation, so the check has to let them pass.
    kpTest::TopoMeshCheckOptions options;
    options.allowSameWayTwins = true;
    options.requireSingleFans = false;
    if (std::string problem = kpTest::checkTopoMesh(mesh, options); !problem.empty())
        fail(step, problem);
}

float coordinate(FuzzedDataProvider& in)
{
    // Each coordinate costs one byte. With the input used up the provider returns 0, which lands
    // on the grid at -1.
    const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
    switch (b) {
    case 250:
        return std::numeric_limits<float>::quiet_NaN();
    case 251:
        return std::numeric_limits<float>::infinity();
    case 252:
        // Finite, but its square, 1e60, overflows a float while it still fits a double.
        return 1e30f;
    case 253:
        // Close to the lowest float: doubling it already gives minus infinity in single precision.
        return -3e38f;
    case 254:
        // Not zero, yet its square underflows to zero in single precision, so lengths and areas
        // computed in floats can vanish.
        return 1e-30f;
    default:
        // Five grid values, -1 to 3: byte 7 gives 7 % 5 - 1 = 1, and byte 255 gives -1. With 251
        // of the 256 bytes ending here, ordinary positions far outnumber the special ones.
        return float(b % 5) - 1.0f;
    }
}

// Fills an empty mesh: positions and triangles first, then the optional arrays, whose indices must
// stay below the vertex count. Zero vertices is a valid outcome and leaves a mesh without
// triangles, lines or strips.
void buildMesh(FuzzedDataProvider& in, CompactMesh& mesh)
{
    const int numVertices = in.ConsumeIntegralInRange(0, maxVertices);
    // Flat layout, x, y and z of one vertex after the other, which is why the size is three times
    // the vertex count.
    std::vector<float> positions(3 * numVertices);
    for (float& c : positions)
        c = coordinate(in);
    std::vector<int> corners;
    // Without vertices the corner range would be 0 to -1, and the provider aborts when the minimum
    // exceeds the maximum.
    if (numVertices > 0) {
        const int numTriangles = in.ConsumeIntegralInRange(0, maxTriangles);
        for (int i = 0; i < 3 * numTriangles; ++i)
            corners.push_back(in.ConsumeIntegralInRange(0, numVertices - 1));
    }
    // Corners are passed on unfiltered, so a triangle may name one vertex twice, as in 3, 3, 5, or
    // repeat another triangle.
    mesh.assign(positions, corners);

    // Four independent bits: 1 adds texture coordinates, 2 lines, 4 normals and 8 a line strip. A
    // value of 10 gives lines and a strip; the upper four bits have no effect.
    const std::uint8_t extras = in.ConsumeIntegral<std::uint8_t>();
    if ((extras & 1) && numVertices > 0) {
        MeshUV* uvs = mesh.allocUVArray();
        // Derived from the index, so no input is spent. The pairs repeat every six vertices:
        // vertices 1 and 7 both get (1, 1).
        for (int v = 0; v < numVertices; ++v)
            uvs[v] = {float(v % 3), float(v % 2)};
    }
    // Asks for two vertices, though both ends are drawn independently and may still be the same
    // one.
    if ((extras & 2) && numVertices > 1) {
        const int numLines = in.ConsumeIntegralInRange(1, 4);
        mesh.resizeLineArray(numLines);
        for (int l = 0; l < numLines; ++l)
            for (int e = 0; e < 2; ++e)
                mesh.getLines()[l][e] = in.ConsumeIntegralInRange(0, numVertices - 1);
    }
    // One strip of one to six points. The sole length has to equal the number of points allocated,
    // since the strip owns all of them; points may repeat.
    if ((extras & 8) && numVertices > 0) {
        const int points = in.ConsumeIntegralInRange(1, 6);
        mesh.resizeLineStripArrays(points, 1);
        MeshSequence& strips = mesh.getLineStrips();
        strips.writeLengths()[0] = points;
        for (int k = 0; k < points; ++k)
            strips.writePoints()[k] = in.ConsumeIntegralInRange(0, numVertices - 1);
    }
    // Comes after the triangles are assigned, because the normals are computed from the mesh and
    // not read from the input.
    if (extras & 4)
        meshComputeNormals(mesh);
}

// Selects each triangle and vertex by a bit of the input, or everything.
void select(FuzzedDataProvider& in, CompactMesh& mesh)
{
    // When set, `all` short-circuits the draws below, so selecting everything costs one byte.
    // Otherwise each triangle and each vertex takes a byte of its own: 40 triangles and 24
    // vertices use 64 more.
    const bool all = in.ConsumeBool();
    BitVector& triangles = mesh.getSelectedTriangles();
    BitVector& vertices = mesh.getSelectedVertices();
    // Bits are set here and none is cleared, so a selection that an earlier step left behind is
    // added to.
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        if (all || in.ConsumeBool())
            triangles.setBit(t);
    // Drawn apart from the triangles: a selected triangle may have unselected corners, and the
    // other way round.
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        if (all || in.ConsumeBool())
            vertices.setBit(v);
}

// Used before the half-edge representation for edge swapping is built, as that constructor is
// given no bit vectors. The in-place subdivision passes full ones explicitly instead.
void selectAll(CompactMesh& mesh)
{
    mesh.getSelectedTriangles().setAll();
    mesh.getSelectedVertices().setAll();
}

// Replaces `mesh` by `result` when it is small enough; false stops the sequence.
bool adopt(CompactMesh& mesh, CompactMesh* result, const char* step)
{
    // Takes ownership at once, so the result is freed on each way out. A null result counts as
    // nothing to replace: the mesh stays and the sequence goes on.
    std::unique_ptr<CompactMesh> owned(result);
    if (!owned)
        return true;
    // Runs before the size test, so a result too large to keep is still checked once.
    requireWhole(*owned, step);
    if (owned->getNumTriangles() > maxGrown || owned->getNumVertices() > maxGrown)
        return false;
    // After the swap `owned` holds the old contents and frees them on return.
    mesh.swap(*owned);
    return true;
}

// The process id keeps fuzzers running side by side from overwriting each other's file. The string
// is static, so it is built once and its c_str() stays valid for the life of the process.
const std::string& scratchFile()
{
    static const std::string name = "/tmp/kpGeomMeshOperationsFuzz-" + std::to_string(::getpid());
    return name;
}

// Runs `edit` on a half-edge copy of the whole mesh and makes the mesh of what it leaves.
template <class Edit> bool editHalfEdgeCopy(CompactMesh& mesh, const char* step, Edit edit)
{
    // Full bit vectors stand in for a selection, so whatever the mesh has selected plays no part
    // here.
    SimpleMeshCache cache;
    const BitVector triangles(mesh.getNumTriangles(), true);
    const BitVector vertices(mesh.getNumVertices(), true);
    MeshConvertRep rep(mesh, triangles, vertices, *cache.getAdjTris(mesh));
    TopoMesh& copy = rep.extract();
    // Checked before the edit as well, so that damage done by the conversion is not reported under
    // the name of the edit.
    requireWhole(copy, "half-edge copy");
    edit(copy);
    requireWhole(copy, step);
    // The mesh is replaced in this last step only: if `edit` throws std::invalid_argument, adopt
    // is not reached. The `copy` reference comes from `rep`, which therefore has to stay in scope
    // until the conversion back is done.
    return adopt(mesh, meshConvertRep(copy), step);
}

kpLinear::Plane plane(FuzzedDataProvider& in)
{
    // Braces evaluate their elements from left to right, so the same bytes give the same x, y and
    // z with every compiler. Function arguments carry no such promise.
    const kpLinear::Point at {coordinate(in), coordinate(in), coordinate(in)};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return {at, kpLinear::Normal::xAxis};
    case 1:
        return {at, kpLinear::Normal::yAxis};
    case 2:
        return {at, kpLinear::Normal::zAxis};
    default:
        return {at, kpLinear::Normal()};
    }
}

// One entry of the table. `name` appears in failure messages, and `run` is a plain function
// pointer, so the lambdas stored there cannot capture: all they work on must come through the two
// parameters.
struct Operation {
    const char* name;
    // False stops the sequence (the mesh grew too large).
    bool (*run)(FuzzedDataProvider& in, CompactMesh& mesh);
};

// The input picks an entry by its position, reduced to the table's size. Adding, removing or
// moving an entry therefore gives saved inputs a different sequence of operations.
const Operation operations[] = {
    {"weld",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            kpUtil::Progress progress;
            meshCompact(mesh, progress);
            return true;
        }},
    {"repair",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            MeshRepair repair(mesh);
            repair.checkGoodAngles(in.ConsumeBool());
            repair.checkSelfIntersection(in.ConsumeBool());
            // The flag is not examined: a repair that changes nothing is as acceptable as one that
            // does, provided the mesh is whole afterwards.
            bool repaired = false;
            repair.repairAll(&repaired);
            return true;
        }},
    {"make manifold",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            meshMakeManifold(mesh);
            return true;
        }},
    {"remove duplicate triangles",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            // Each operation makes a cache of its own, so the adjacency describes the mesh as this
            // step finds it and does not outlive the edit that follows.
            SimpleMeshCache cache;
            meshRemoveDuplicateTris(mesh, *cache.getAdjTris(mesh));
            return true;
        }},
    {"orient",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            SimpleMeshCache cache;
            meshMakeOriented(mesh, *cache.getAdjTris(mesh));
            return true;
        }},
    {"reverse winding",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0:
                meshReverseWinding(mesh, in.ConsumeBool());
                break;
            case 1: {
                SimpleMeshCache cache;
                // The index is not tied to the current mesh: on one with 10 triangles, -1 and 10
                // to 40 name no triangle. If the library answers with std::invalid_argument, the
                // main loop accepts that.
                meshReverseWinding(mesh, *cache.getAdjTris(mesh), in.ConsumeIntegralInRange(-1, maxTriangles));
                break;
            }
            default:
                select(in, mesh);
                meshReverseSelectedWinding(mesh);
            }
            return true;
        }},
    {"normals",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            if (in.ConsumeBool())
                meshComputeNormals(mesh);
            else
                meshComputeTriangleNormals(mesh);
            return true;
        }},
    {"transform",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            // Four rows of three, the last row being the translation. Entries come from
            // coordinate(), so the matrix may be singular or contain NaN and infinity, and later
            // operations then start from the positions it produces.
            kpLinear::AffineMatrixFlt matrix;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    matrix(r, c) = coordinate(in);
            meshTransform(mesh, matrix);
            return true;
        }},
    {"fill holes",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            const auto boundaries = cache.getBoundaries(mesh);
            // Holds positions in `boundaries`, not vertex indices. It stays empty when no hole is
            // chosen, and the fill is then called with nothing to do.
            kp::list<int> holes;
            for (int k = 0; k < boundaries->size(); ++k)
                if (in.ConsumeBool())
                    holes.push_back(k);
            kpUtil::Progress progress;
            meshHoleFill(mesh, *cache.getAdjTris(mesh), *cache.getAdjVertices(mesh), *boundaries, holes,
                HoleQuality(in.ConsumeIntegralInRange(0, 3)), progress);
            // The growth is already in the mesh at this point. Returning false does not undo it;
            // the main loop still checks the mesh and then stops.
            return mesh.getNumTriangles() <= maxGrown && mesh.getNumVertices() <= maxGrown;
        }},
    {"decimate to a fraction",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            kpUtil::Progress progress;
            kp::vector<kpLinear::Point> removed;
            // Eighths from -0.125 to 1.25, so fractions below zero and above one are tried too; a
            // draw of 4 asks for a half.
            meshReduceToFraction(mesh, in.ConsumeIntegralInRange(-1, 10) / 8.0, progress, removed);
            return true;
        }},
    {"decimate within a tolerance",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            kpUtil::Progress progress;
            kp::vector<kpLinear::Point> removed;
            meshReduceWithTolerance(mesh, in.ConsumeIntegralInRange(0, 8) / 4.0, progress, removed);
            return true;
        }},
    {"smooth",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            select(in, mesh);
            SimpleMeshCache cache;
            const auto adjVertices = cache.getAdjVertices(mesh);
            kpUtil::Progress progress;
            if (in.ConsumeBool()) {
                // The bilateral filter is given normals if the mesh has none. The Laplacian branch
                // runs with the mesh as it is.
                if (!mesh.getNormals())
                    meshComputeNormals(mesh);
                meshSmoothBilateral(mesh, *adjVertices, in.ConsumeIntegralInRange(0, 8) / 2.0, progress);
            } else {
                meshSmoothLaplacian(mesh, *adjVertices, progress);
            }
            return true;
        }},
    {"offset",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            // Quarter steps from -1 to 1, which covers both sides of the surface and a distance of
            // zero.
            const double distance = in.ConsumeIntegralInRange(-4, 4) / 4.0;
            MeshOffset offset(
                mesh, *cache.getOctree(mesh, 0), *cache.getBoundaries(mesh), *cache.getAdjTris(mesh), distance);
            return adopt(mesh, offset.calculate(in.ConsumeBool()), "offset");
        }},
    {"subdivide",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            const BitVector triangles(mesh.getNumTriangles(), true);
            const BitVector vertices(mesh.getNumVertices(), true);
            // Two routes to the same subdivision: one builds a separate mesh that replaces this
            // one, the other changes a half-edge copy and merges it back.
            if (in.ConsumeBool()) {
                MeshConvertRep rep(mesh, triangles, vertices, *cache.getAdjTris(mesh));
                TopoMesh& copy = rep.extract();
                requireWhole(copy, "half-edge copy");
                std::unique_ptr<TopoMesh> subdivided(computeSubdivMesh(copy, 1));
                requireWhole(*subdivided, "subdivide");
                // The normals are computed and then dropped; the call is made to exercise it on
                // the subdivided mesh.
                kp::map<TopoMeshVertex, kpLinear::Normal> normals;
                computeSubdivMeshNormals(*subdivided, normals);
                return adopt(mesh, meshConvertRep(*subdivided), "subdivided back to indexed");
            }
            // Estimates one level as four triangles for each present one, before doing the work:
            // 150 triangles give 600 and pass, 151 give 604 and end the sequence. The other route
            // finds out its size afterwards, in adopt.
            if (4 * mesh.getNumTriangles() > maxGrown)
                return false;
            MeshModifyRep rep(mesh, triangles, vertices, *cache.getAdjTris(mesh));
            TopoMesh& copy = rep.extract();
            computeSubdivMeshInPlace(copy, 1);
            requireWhole(copy, "subdivide in place");
            // The copy was checked just above, so a failure reported under the operation's own
            // name points at this merge.
            Array<int> indices;
            rep.merge(indices, nullptr);
            return true;
        }},
    {"swap edges",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            selectAll(mesh);
            SimpleMeshCache cache;
            MeshModifyRep rep(mesh, *cache.getAdjTris(mesh));
            TopoMesh& copy = rep.extract();
            MeshEdgeSwapper swapper;
            using Criterion = void (*)(TopoMeshEdge, bool&);
            const Criterion criteria[] = {MeshEdgeSwapper::minimizeOppositeAngleSum, MeshEdgeSwapper::preserveBoundary,
                MeshEdgeSwapper::preserveFeatures, MeshEdgeSwapper::preventFoldover};
            // Each criterion is switched on by its own draw, giving 16 combinations, from no veto
            // at all to all four together.
            for (Criterion criterion : criteria)
                if (in.ConsumeBool())
                    swapper.getVetoSignal().addCallback(
                        new kpRTB::Function2ArgsGlobal<TopoMeshEdge, bool&>(criterion), swapper);
            if (in.ConsumeBool())
                meshSwapEdgesRepeatedly(copy, swapper);
            else
                meshSwapEdgesOnce(copy, swapper);
            requireWhole(copy, "swap edges");
            Array<int> indices;
            rep.merge(indices, nullptr);
            return true;
        }},
    {"flatten",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            reparameterizeMesh flattener(mesh);
            flattener.enableMeshCompact(in.ConsumeBool());
            flattener.enableMeshCutSurface(in.ConsumeBool());
            kpUtil::Progress progress;
            flattener.flatten(progress);
            return true;
        }},
    {"cut to a disk",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            cutSurface().makeDisk(mesh);
            return true;
        }},
    {"stitch",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            const auto boundaries = cache.getBoundaries(mesh);
            // Quarter steps from -0.25 to 2. Negative values and zero are passed on to the
            // stitching, past the length limit below.
            const double tolerance = in.ConsumeIntegralInRange(-1, 8) / 4.0;
            // Stitching samples the boundaries at a fifth of the tolerance: a transformed mesh a thousand times the
            // tolerance across gives hundreds of thousands of samples, a second's honest work that would only
            // slow the search down.
            double length = 0;
            // Adds up the closed outline of each boundary; the modulo joins the last vertex to the
            // first, so with n = 4 the edge at i = 3 runs to loop[0].
            for (int b = 0; b < boundaries->size(); ++b) {
                const auto loop = (*boundaries)[b];
                const int n = static_cast<int>(loop.size());
                for (int i = 0; i < n; ++i)
                    length += kpLinear::distance(
                        mesh.getVertices()[loop[i]].asPoint(), mesh.getVertices()[loop[(i + 1) % n]].asPoint());
            }
            // At a tolerance of 0.25 this admits up to 1250 units of boundary. The comparison is
            // written negated so that a NaN length, for which <= is false, is skipped as well.
            // Testing the tolerance first keeps zero out of the division.
            if (tolerance > 0 && !(length / tolerance <= 5000))
                return true;
            meshStitch(mesh, cache.getAdjTris(mesh), boundaries, tolerance, in.ConsumeIntegralInRange(0, 5) / 10.0);
            return mesh.getNumTriangles() <= maxGrown && mesh.getNumVertices() <= maxGrown;
        }},
    {"cut along curves",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            // A curve point needs a triangle to lie on, and the range 0 to -1 below would make the
            // provider abort.
            if (mesh.getNumTriangles() == 0)
                return true;
            select(in, mesh);
            std::deque<std::deque<MeshCoord>> curves(in.ConsumeIntegralInRange(1, 2));
            for (auto& curve : curves) {
                const int points = in.ConsumeIntegralInRange(0, 6);
                for (int k = 0; k < points; ++k) {
                    // Drawn afresh for each point, so neighbours on a curve may lie in triangles
                    // that do not touch. A curve may also have no points.
                    const int triangle = in.ConsumeIntegralInRange(0, mesh.getNumTriangles() - 1);
                    const double w0 = in.ConsumeIntegralInRange(0, 4) / 4.0;
                    // Scaling by 1 - w0 keeps the three weights non-negative with a sum of 1.
                    // Draws of 1 and 2 give 0.25, 0.5 * 0.75 = 0.375 and the remaining 0.375; a
                    // first draw of 4 puts the point on a corner.
                    const double w1 = in.ConsumeIntegralInRange(0, 4) / 4.0 * (1 - w0);
                    curve.emplace_back(triangle, w0, w1, 1 - w0 - w1);
                }
            }
            SimpleMeshCache cache;
            meshCut(mesh, *cache.getAdjTris(mesh), curves, in.ConsumeIntegralInRange(0, 4) / 8.0);
            return true;
        }},
    {"make the boundary convex",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            kp::vector<int> kept;
            if (in.ConsumeBool())
                meshBoundaryMakeConvex(mesh, kept);
            else
                meshBoundaryMakeConvexForZeDuzo(mesh, kept);
            return mesh.getNumTriangles() <= maxGrown;
        }},
    {"strips",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            MeshTriStrip(mesh, *cache.getAdjTris(mesh))
                .computeStrips(in.ConsumeIntegralInRange(3, 12), in.ConsumeBool());
            return true;
        }},
    {"delete selected",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            select(in, mesh);
            MeshDeleteSelected deleter(mesh);
            deleter();
            return true;
        }},
    {"deform",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            if (mesh.getNumVertices() == 0)
                return true;
            SimpleMeshCache cache;
            DeformDiffusion deformer(mesh, *cache.getAdjTris(mesh), *cache.getAdjVertices(mesh));
            std::vector<int> chosen;
            for (int v = 0; v < mesh.getNumVertices(); ++v)
                if (in.ConsumeBool())
                    chosen.push_back(v);
            // The two arrays run in parallel: displacement k belongs to constrained vertex k. The
            // vertices are in ascending order without repeats, and both arrays are empty if none
            // was chosen.
            Array<int> constrained(int(chosen.size()));
            Array<kpLinear::Vector> displacements(int(chosen.size()));
            for (int k = 0; k < int(chosen.size()); ++k) {
                constrained[k] = chosen[k];
                // The z part is fixed at 0.25, so a constrained vertex is moved even when x is
                // drawn as zero.
                displacements[k] = {in.ConsumeIntegralInRange(-2, 2) * 0.5, 0.0, 0.25};
            }
            // The constraints have to be set before deform, whose displacements are matched to
            // them by position.
            deformer.initialize(constrained);
            deformer.deform(displacements);
            return true;
        }},
    {"triangulate polygons",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            const int n = mesh.getNumVertices();
            if (n == 0)
                return true;
            const int points = in.ConsumeIntegralInRange(3, 7);
            // Room for one polygon, whose length must equal the number of points. Corners may
            // repeat, so the polygon can touch or cross itself.
            mesh.resizePolyArrays(points, 1);
            MeshSequence& polys = mesh.getPolys();
            polys.writeLengths()[0] = points;
            for (int k = 0; k < points; ++k)
                polys.writePoints()[k] = in.ConsumeIntegralInRange(0, n - 1);
            // Separates a fault in setting up the polygon from one in triangulating it.
            requireWhole(mesh, "adding a polygon");
            meshTriangulate(mesh);
            return true;
        }},
    {"split by size",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            kp::vector<CompactMesh*> split;
            meshSplit(mesh, in.ConsumeIntegralInRange(3, 20), split);
            // The pieces arrive as raw pointers; this takes ownership of them all, so they are
            // freed whether or not one is kept.
            std::vector<std::unique_ptr<CompactMesh>> owned(split.begin(), split.end());
            for (const auto& each : owned)
                requireWhole(*each, "split by size");
            // Now and then the sequence goes on with a single piece. The test for empty comes
            // first because size() - 1 would wrap around for an unsigned zero.
            if (!owned.empty() && in.ConsumeBool())
                mesh.swap(*owned[in.ConsumeIntegralInRange<std::size_t>(0, owned.size() - 1)]);
            return true;
        }},
    {"measure",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            // Read-only queries: they must neither fail nor change the mesh.
            MeshCharacteristics characteristics(mesh);
            characteristics.checkGoodTriangles();
            characteristics.checkManifold();
            characteristics.checkOriented();
            characteristics.checkNonIntersecting();
            characteristics.checkGoodAngles(in.ConsumeIntegralInRange(0, 180));
            SimpleMeshCache cache;
            const auto adjTris = cache.getAdjTris(mesh);
            const auto adjVertices = cache.getAdjVertices(mesh);
            const int n = mesh.getNumVertices();
            if (n > 0) {
                Array<int> path;
                // Start and end are drawn independently: they may be the same vertex, or have no
                // path between them.
                meshShortestPathBetweenVertices(
                    mesh, *adjVertices, in.ConsumeIntegralInRange(0, n - 1), in.ConsumeIntegralInRange(0, n - 1), path);
                // Curvature is asked for only when normals exist; the buffer has one float per
                // vertex.
                if (mesh.getNormals()) {
                    std::vector<float> curvature(n);
                    meshCurvature(mesh, *adjTris, *adjVertices, kpLinear::AffineMatrixFlt(),
                        MeshCurvature(in.ConsumeIntegralInRange(0, 3)), curvature.data());
                }
            }
            const auto octree = cache.getOctree(mesh, in.ConsumeIntegralInRange(0, 4));
            const auto octreeTris = cache.getOctreeTris(mesh);
            // The query point can have NaN, infinite or huge coordinates, not just grid values.
            const kpLinear::Point p {coordinate(in), coordinate(in), coordinate(in)};
            MeshCoord closest;
            MeshClosestPoint(mesh, *octree, *octreeTris).compute(p, &closest);
            // The inside test reads vertex normals, which its mesh is required to have.
            if (mesh.getNormals())
                MeshPtInside(mesh, *octree, *octreeTris, 1e-6).evaluate(p);
            return true;
        }},
    {"select",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            select(in, mesh);
            SimpleMeshCache cache;
            MeshSelect selection(mesh, *cache.getAdjTris(mesh));
            switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
                selection.invertTriangleSelection();
                break;
            case 1:
                selection.selectTrianglesFromOnlySelectedVertices();
                break;
            case 2:
                // A triangle has three corners, so the range from -1 to 4 includes counts that no
                // triangle can match.
                selection.selectTrianglesFromVertices(in.ConsumeIntegralInRange(-1, 4));
                break;
            case 3:
                selection.selectTrianglesRecursive(in.ConsumeBool());
                break;
            case 4:
                selection.selectVerticesFromTriangles();
                break;
            default:
                selection.selectAllTrianglesFromVertices();
            }
            return true;
        }},
    {"merge with a moved copy",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            // Decided before merging, since the copy doubles both counts: 300 triangles pass and
            // 301 end the sequence.
            if (2 * mesh.getNumTriangles() > maxGrown || 2 * mesh.getNumVertices() > maxGrown)
                return false;
            // The mesh is the destination, so the source has to be a separate object. `placement`
            // keeps only a pointer to it, which is why the copy must live until the merge is done.
            const CompactMesh copy(mesh);
            MeshPlacement placement;
            placement.mesh = &copy;
            // Shifts the copy along x by 0, 0.5 or 1. At 0 it lies exactly on the original, so
            // each vertex and triangle has a coincident partner.
            placement.transform(3, 0) = in.ConsumeIntegralInRange(0, 2) * 0.5f;
            const kp::list<MeshPlacement> sources {placement};
            if (in.ConsumeBool()) {
                kpUtil::Progress progress;
                // The distance runs from -0.25 to 1 in quarter steps; at 1 it equals the spacing
                // of the grid the first mesh was built on.
                MeshMerge(mesh, sources, in.ConsumeIntegralInRange(-1, 4) * 0.25f).merge(progress);
            } else {
                meshConcatenate(mesh, sources);
            }
            return true;
        }},
    {"extract",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            select(in, mesh);
            CompactMesh extracted;
            meshExtract(extracted, mesh, *meshSubsetFromSelection(mesh));
            requireWhole(extracted, "extract");
            // Otherwise the extract is dropped and the sequence continues with the full mesh.
            if (in.ConsumeBool())
                mesh.swap(extracted);
            return true;
        }},
    {"order strips and fans",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            SimpleMeshCache cache;
            MeshTriStrip(mesh, *cache.getAdjTris(mesh)).computeStrips(in.ConsumeIntegralInRange(3, 8), false);
            // The reordering below works on the strips just made, so they are checked first to
            // tell the two steps apart.
            requireWhole(mesh, "strips");
            meshRemapStripsAndFans(mesh, in.ConsumeIntegralInRange(-1, 32));
            return true;
        }},
    {"components",
        [](FuzzedDataProvider&, CompactMesh& mesh) {
            SimpleMeshCache cache;
            Array<int> labels;
            meshComponents(mesh, *cache.getAdjTris(mesh), &labels);
            return true;
        }},
    {"mirror",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            // Both parameters are drawn before the copy is made. The lambda refers to them by
            // reference, which holds because editHalfEdgeCopy calls it before returning.
            const kpLinear::Plane mirror = plane(in);
            const bool whole = in.ConsumeBool();
            return editHalfEdgeCopy(mesh, "mirror", [&](TopoMesh& copy) {
                if (whole)
                    makeSymmetric(copy, mirror);
                else
                    makeSymmetricable(copy, mirror);
            });
        }},
    {"delete and extrude faces",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            return editHalfEdgeCopy(mesh, "delete and extrude faces", [&](TopoMesh& copy) {
                kp::unordered_set<TopoMeshFace> doomed;
                TopoMeshFace extruded;
                // This walk only collects faces. Deleting or extruding here would change the list
                // that listNext() is following.
                for (TopoMeshFace f = copy.firstFace(); f; f = f.listNext()) {
                    // 0 marks the face for deletion and the first 1 picks the face to extrude; 2,
                    // 3 and any later 1 leave the face alone.
                    const int choice = in.ConsumeIntegralInRange(0, 3);
                    if (choice == 0)
                        doomed.insert(f);
                    else if (choice == 1 && !extruded)
                        extruded = f;
                }
                if (extruded) {
                    kpLinear::AffineMatrix lift;
                    // Row 3 is the translation, so the extruded face is moved by one unit along z.
                    lift(3, 2) = 1;
                    extrudeFace(copy, extruded, lift);
                    doomed.erase(extruded);
                    meshTwin(copy);
                }
                deleteTopoMeshFaces(copy, doomed);
            });
        }},
    {"lines",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            const bool closed = in.ConsumeBool();
            requireWhole(*meshExtractLines(mesh, mesh.getLineStrips(), closed), "extract lines");
            // Strip 0 exists only if there is at least one, whereas the call above is made with an
            // empty set of strips too.
            if (mesh.getNumLineStrips() > 0) {
                requireWhole(*meshExtractLine(mesh, mesh.getLineStrips(), 0, closed), "extract a line");
                SimpleMeshCache cache;
                // Goes from strip to curve on the surface and back to a line mesh, so both
                // conversions are exercised.
                const auto curve = meshConvertLine(mesh, *cache.getAdjTris(mesh), mesh.getLineStrips(), 0);
                requireWhole(*meshExtractLine(mesh, *curve), "extract a curve");
            }
            return true;
        }},
    {"silhouette",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            if (!mesh.getNormals())
                meshComputeNormals(mesh);
            MeshSilhouette silhouette(mesh, in.ConsumeIntegralInRange(0, 4) * 0.25f);
            SimpleMeshCache cache;
            const auto adjTris = cache.getAdjTris(mesh);
            // The adjacency is optional for the silhouette, so both ways are tried. `adjTris` is a
            // named variable and so outlasts the two computations below.
            if (in.ConsumeBool())
                silhouette.setAdjacentTrianglesForDuplicateEdgeDetection(*adjTris);
            // The same three numbers serve the orthographic and the perspective computation, and
            // may be zero or not finite.
            const kpLinear::VectorFlt direction {coordinate(in), coordinate(in), coordinate(in)};
            requireWhole(*silhouette.computeOrtho(direction), "silhouette");
            requireWhole(*silhouette.computePersp({direction.x, direction.y, direction.z}), "silhouette");
            return true;
        }},
    {"write and read back",
        [](FuzzedDataProvider& in, CompactMesh& mesh) {
            const kpOS::Filename file(scratchFile().c_str());
            CompactMesh back;
            if (in.ConsumeBool()) {
                // Reads only after a write that reported success; otherwise `back` stays empty and
                // goes through the check below like that. Writer and reader are given the same
                // unit.
                if (meshWriteObj(mesh, file, ObjFileUnitsType::Millimeters))
                    meshReadObj(back, file, in.ConsumeBool(), ObjFileUnitsType::Millimeters);
            } else {
                meshWrite(mesh, file);
                meshRead(back, file);
            }
            // Asks that the mesh read back is whole, not that it equals the one written. The
            // sequence continues with the original.
            requireWhole(back, "read back");
            // The name is shared by all inputs of this process, so the file is removed to keep a
            // later read from finding old contents.
            std::remove(scratchFile().c_str());
            return true;
        }},
};

// Taken from the table itself, so a new entry can be drawn without a count to update.
constexpr int numOperations = int(sizeof(operations) / sizeof(operations[0]));

} // namespace

// Called by libFuzzer once per input. Mesh and provider are local, so the mesh of one input does
// not carry over to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    CompactMesh mesh;
    buildMesh(in, mesh);
    // Checks the starting mesh by itself, so that a fault in building it is not put down to the
    // first operation.
    requireWhole(mesh, "construction");
    // Stops when the bytes are gone, because further draws would return the low end of their
    // ranges and repeat the first table entry to no purpose.
    for (int step = 0; step < maxOperations && in.remaining_bytes() > 0; ++step) {
        const Operation& operation = operations[in.ConsumeIntegralInRange(0, numOperations - 1)];
        try {
            const bool goOn = operation.run(in, mesh);
            // Placed before the test of `goOn`, so a mesh that grew past the limit is checked
            // before the sequence ends.
            requireWhole(mesh, operation.name);
            if (!goOn)
                break;
        } catch (const std::invalid_argument&) {
            // A caller's mistake, cheap to test at the entry; the mesh must still be whole.
            requireWhole(mesh, operation.name);
        }
    }
    // Zero is the ordinary result for libFuzzer; -1 would keep the input out of the corpus.
    return 0;
}
