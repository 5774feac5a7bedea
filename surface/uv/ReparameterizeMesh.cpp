/*
 * Flattens a mesh into the unit square by solving for texture coordinates on a working copy and
 * carrying them back to the caller's mesh. The copy is compacted, stripped of unused vertices and
 * checked for its topology; if it is not a disk with possible holes, it has to be cut first. The
 * boundary loop of greatest extent becomes the outer one and supplies two pinned vertices for the
 * solve. A remap from the caller's vertices to those of the copy is built during preparation and
 * read in the final step, so the two must agree.
 */
#include <kpGeom/surface/ReparameterizeMesh.h>

#include <kpGeom/core/Components.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpGeom/surface/CutSurface.h>
#include <kpLinear/Range.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>

#include <cmath>

namespace kpGeom {

// Keeps a pointer to the caller's mesh as well as a copy, so the mesh has to outlive this object.
reparameterizeMesh::reparameterizeMesh(CompactMesh& mesh)
    : mesh_(&mesh), copy_(mesh), output_(kpOS::AppOutput::getInstance())
{
}

reparameterizeMesh::~reparameterizeMesh() = default;

bool reparameterizeMesh::flatten()
{
    kpUtil::Progress progress;
    return flatten(progress);
}

bool reparameterizeMesh::flatten(kpUtil::Progress& progress)
{
    kpUtil::Progress phase;
    // The fractions handed to subPhase over the whole run add up to 1, so a step that is added or
    // dropped needs the others rebalanced.
    progress.subPhase(0.025, phase);
    phase.setCaption("Copying Mesh");
    Remap remap;
    prepareMesh(phase, remap);
    if (progress.cancelled())
        return false;

    progress.subPhase(0.1, phase);
    progress.setCaption("Finding Mesh Boundaries");
    kp::vector<kp::vector<boundaryEdge>> loops;
    int genus = getMeshGenus(loops);
    if (progress.cancelled())
        return false;
    output_.info("- - - MeshReparameterize: genus = %d\n", genus);
    if (genus < 0)
        return false;
    // A handle, or a closed surface without any boundary, cannot be laid flat as it is. Without
    // cut_ the run ends here.
    if (genus > 0 || loops.empty()) {
        if (!cut_)
            return false;
        cutSurface().makeDisk(copy_);
        // getMeshGenus appends to loops, so those from before the cut must go first. A cut that
        // still leaves no loop is caught below, where getExtremeVerts returns -1.
        loops.clear();
        genus = getMeshGenus(loops);
        if (genus != 0)
            return false;
    }

    progress.subPhase(0.025, phase);
    progress.setCaption("Getting Extreme Vertices");
    int pinned[2] = {0, 0};
    const int outer = getExtremeVerts(loops, pinned);
    if (outer < 0) {
        output_.error("There must be a boundary for the disk, none found. No changes made.\n");
        output_.info("- - - MeshReparameterize: outerBoundary = %d\n", outer);
        return false;
    }

    progress.subPhase(0.025, phase);
    progress.setCaption("Creating Plane");
    kp::vector<kpLinear::Point> points;
    rotateAndProject(loops[outer], points, pinned);

    progress.subPhase(0.025, phase);
    kp::vector<int> freeIndex;
    buildFreeIndex(freeIndex, pinned);

    progress.subPhase(0.025, phase);
    progress.setCaption("Filling Mesh Holes");
    kp::vector<MeshTriangle> holes;
    fillHoles(loops, outer, holes);

    progress.subPhase(0.75, phase);
    progress.setCaption("Solving");
    kp::vector<kpLinear::Point2> uvs;
    const int code = doCG(uvs, points, freeIndex, holes, phase);
    if (code != 0 || progress.cancelled())
        return false;

    progress.subPhase(0.025, phase);
    progress.setCaption("Applying to Mesh");
    return applyUvsToMesh(uvs, remap);
}

void reparameterizeMesh::prepareMesh(kpUtil::Progress& progress, Remap& remap)
{
    copy_.deleteUVs();
    copy_.deleteNormals();
    meshCompact(copy_, progress, remap);

    // compact_ does not decide whether compaction happens, as that has already been done; it skips
    // this comparison and accepts a changed number of boundaries.
    if (!compact_) {
        const int original = cache_.getBoundaries(*mesh_)->size();
        const int compacted = cache_.getBoundaries(copy_)->size();
        output_.info("prepareMesh: numBoundaries o = %d, c = %d\n", original, compacted);
        if (original != compacted) {
            output_.info("prepareMesh: compacting changed topology, reverting\n");
            copy_ = *mesh_;
            MeshModification notice(copy_, MeshModification::structureChanged);
            copy_.modified(notice);
            // The copy again has the caller's numbering, so the remap must become the identity
            // rather than keep the compacted indices.
            remap.resize(copy_.getNumVertices(), copy_.getNumVertices());
            remap.setSequential();
        }
    }

    // Vertices without triangles are left out: they would be unknowns without an equation, and scans are full
    // of them. The caller's vertices that stand for them map nowhere.
    const int numVertices = copy_.getNumVertices();
    // Used vertices are marked 0 and then numbered in ascending order. With 5 vertices and the
    // single triangle (0, 2, 4), the marks 0, -1, 0, -1, 0 become 0, -1, 1, -1, 2 and used is 3.
    kp::vector<int> renumbered(numVertices, -1);
    for (int t = 0; t < copy_.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            renumbered[copy_.getTriangles()[t][k]] = 0;
    int used = 0;
    for (int& v : renumbered)
        if (v == 0)
            v = used++;
    if (used == numVertices)
        return;
    renumberVertices(copy_, std::span<const int>(renumbered.data(), renumbered.size()), used);
    MeshModification notice(copy_, MeshModification::structureChanged);
    copy_.modified(notice);
    // Chains both renumberings into one. If the compaction sent vertex 7 to 4 and the table sends
    // 4 to 2, the result sends 7 to 2; a vertex already deleted stays deleted.
    Remap composed(remap.domain(), used);
    for (int i = 0; i < remap.domain(); ++i)
        composed.set(i, remap(i) >= 0 ? renumbered[remap(i)] : Remap::deleted);
    remap = composed;
}

// Returns the genus of the copy, or -1 when it cannot be flattened. Loops are appended after the
// last check has passed, so a failure leaves the list as it was.
int reparameterizeMesh::getMeshGenus(kp::vector<kp::vector<boundaryEdge>>& loops)
{
    const int numTriangles = copy_.getNumTriangles();
    for (int t = 0; t < numTriangles; ++t)
        if (testDegenerate(t, copy_.getTriangles()[t])) {
            output_.info("getMeshGenus: testDegenerate == true\n");
            return -1;
        }
    // The count below assumes one piece; and a second piece would hold no pinned vertex, leaving its
    // coordinates free.
    if (meshComponents(copy_, *cache_.getAdjTris(copy_), nullptr) != 1)
        return -1;

    const kp::Reference<const MeshBoundaries> boundaries = cache_.getBoundaries(copy_);
    const int numBoundaries = boundaries->size();
    output_.info("getMeshGenus: numBoundaries %d \n", numBoundaries);
    int boundaryEdges = 0;
    for (int k = 0; k < numBoundaries; ++k) {
        if (boundaries->getLength(k) < 3) {
            output_.info("getMeshGenus: boundary length < 3 \n");
            return -1;
        }
        boundaryEdges += boundaries->getLength(k);
    }
    const int numVertices = copy_.getNumVertices();
    output_.info("getMeshGenus: numBoundaryEdges %d \n", boundaryEdges);
    output_.info("getMeshGenus: numVertices %d \n", numVertices);
    output_.info("getMeshGenus: numTriangles %d \n", numTriangles);
    // Triangles count an interior edge twice and a boundary edge once, so adding the boundary
    // edges makes it twice for both kinds. A square of two triangles gives (4 + 6) / 2 = 5 edges,
    // then chi = 1 + 4 + 2 - 5 = 2 and genus 0.
    const int numEdges = (boundaryEdges + 3 * numTriangles) / 2;
    output_.info("getMeshGenus: numEdges %d \n", numEdges);
    // The Euler characteristic with every boundary loop capped by a disk.
    const int chi = numBoundaries + numVertices + numTriangles - numEdges;
    output_.info(
        "getMeshGenus: chi = %d + %d + %d - %d = %d \n", numBoundaries, numVertices, numTriangles, numEdges, chi);
    const int genus = (2 - chi) / 2;
    output_.info("getMeshGenus: genus = ( 2 - %d ) / 2 = %d \n", chi, genus);
    if (genus < 0) {
        output_.info("getMeshGenus: genus = %d \n", genus);
        return -1;
    }
    for (int k = 0; k < numBoundaries; ++k) {
        const auto loop = (*boundaries)[k];
        kp::vector<boundaryEdge>& edges = loops.emplace_back();
        // The modulo closes the loop: vertices 4, 7, 9 give the edges (4, 7), (7, 9) and (9, 4).
        for (std::size_t i = 0; i < loop.size(); ++i)
            edges.push_back({loop[i], loop[(i + 1) % loop.size()]});
    }
    return genus;
}

bool reparameterizeMesh::testDegenerate(int triangle, const MeshTriangle& corners)
{
    // Compares indices, not positions, so a triangle of zero area with three distinct vertices
    // passes.
    if (corners[0] != corners[1] && corners[1] != corners[2] && corners[2] != corners[0])
        return false;
    output_.error(
        "Found degenerate triangle %d (%d,%d,%d), mesh not changed. \n", triangle, corners[0], corners[1], corners[2]);
    return true;
}

// Picks the loop with the largest extent along a coordinate axis and pins the two vertices at its
// ends. Returns -1, leaving pinned untouched, if there is no loop or none has any extent.
int reparameterizeMesh::getExtremeVerts(const kp::vector<kp::vector<boundaryEdge>>& loops, int pinned[2])
{
    const MeshVertex* vertices = copy_.getVertices();
    double best = 0.0;
    int outer = -1;
    for (int k = 0; k < loops.size(); ++k) {
        if (loops[k].empty())
            continue;
        kpLinear::Point low = vertices[loops[k][0].first].asPoint();
        kpLinear::Point high = low;
        int lowVertex[3];
        int highVertex[3];
        for (int axis = 0; axis < 3; ++axis)
            lowVertex[axis] = highVertex[axis] = loops[k][0].first;
        for (const boundaryEdge& edge : loops[k]) {
            const kpLinear::Point p = vertices[edge.first].asPoint();
            for (int axis = 0; axis < 3; ++axis) {
                if (p[axis] < low[axis]) {
                    low[axis] = p[axis];
                    lowVertex[axis] = edge.first;
                }
                if (p[axis] > high[axis]) {
                    high[axis] = p[axis];
                    highVertex[axis] = edge.first;
                }
            }
        }
        const double dx = std::abs(high.x - low.x);
        const double dy = std::abs(high.y - low.y);
        const double dz = std::abs(high.z - low.z);
        // Ties prefer x, then y. Extents of 2, 5 and 1 select y, so the lowest and highest
        // vertices in y are the candidates.
        const int axis = dx >= dy && dx >= dz ? 0 : (dy >= dx && dy >= dz ? 1 : 2);
        const double extent = axis == 0 ? dx : (axis == 1 ? dy : dz);
        // The strict comparison from zero keeps the first of equal loops and guarantees that the
        // two pinned vertices differ.
        if (extent > best) {
            best = extent;
            pinned[0] = lowVertex[axis];
            pinned[1] = highVertex[axis];
            outer = k;
        }
    }
    return outer;
}

bool reparameterizeMesh::applyUvsToMesh(const kp::vector<kpLinear::Point2>& uvs, const Remap& remap)
{
    kpLinear::Range2d box;
    // All checks come before the first write, so a failed solve leaves the caller's mesh without a
    // new or half-filled array.
    for (const kpLinear::Point2& uv : uvs) {
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y))
            return false;
        box.include(uv);
    }
    const kpLinear::Vector2 size = box.size();
    // One scale for both axes keeps the proportions: a box of 4 by 2 is scaled by 0.25 to 1 by
    // 0.5. A box flat in one direction uses the other side, and one flat in both gives infinity
    // and is refused.
    const double scale = std::min(1.0 / size.x, 1.0 / size.y);
    if (!std::isfinite(scale))
        return false;

    MeshUV* out = mesh_->getUVs() ? mesh_->getUVs() : mesh_->allocUVArray();
    for (int i = 0; i < mesh_->getNumVertices(); ++i) {
        const int j = i < remap.domain() ? remap(i) : Remap::deleted;
        // Vertices that map nowhere have no solved coordinate, so their entry in the array is not
        // written.
        if (j < 0)
            continue;
        out[i].u = static_cast<float>((uvs[j].x - box.min().x) * scale);
        out[i].v = static_cast<float>((uvs[j].y - box.min().y) * scale);
    }
    MeshModification notice(*mesh_, MeshModification::dataChanged);
    notice.uvsModified();
    mesh_->modified(notice);
    return true;
}

} // namespace kpGeom
