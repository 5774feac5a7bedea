/*
 * Finds triangles that repeat another one or have collapsed, and removes them on request. The
 * search fills three lists: triangles that repeat a vertex index, those with two corners at one
 * position, and duplicates by vertex set. A triangle can be both a duplicate and degenerate, so
 * whoever needs the distinct ones merges the lists through a bit vector. Removal hands that bit
 * vector to deleteFoundTriangles.
 */
#include <kpGeom/analysis/MeshDuplicateTris.h>

#include "FoundTriangleDeletion.h"

#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Ordering.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace kpGeom {

namespace {

using CornerSet = std::array<int, 3>;

// Exact comparison without a tolerance: corners that differ in the last bit are different
// positions.
bool samePosition(const MeshVertex& a, const MeshVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool meshTriangleLess(const CornerSet& a, const CornerSet& b)
{
    return std::tie(a[0], a[1], a[2]) < std::tie(b[0], b[1], b[2]);
}

// The index test comes first and excludes the other, so a triangle enters at most one of the two
// lists: (5,5,8) is topological only. Three distinct positions on one line are not reported, since
// only coinciding corners are checked.
void findDegenerateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    const MeshVertex* vertices = mesh.getVertices();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const int a = triangles[t][0], b = triangles[t][1], c = triangles[t][2];
        if (a == b || a == c || b == c)
            result.topoDegenerateTris.push_back(t);
        else if (samePosition(vertices[a], vertices[b]) || samePosition(vertices[a], vertices[c]) ||
            samePosition(vertices[b], vertices[c]))
            result.geomDegenerateTris.push_back(t);
    }
}

// Compares vertex indices, not positions. Sorting the corners makes the comparison ignore both
// starting corner and winding, so (3,1,2) and (2,1,3) are duplicates, even though they face
// opposite ways.
void findDuplicateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result)
{
    const int n = mesh.getNumTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();
    kp::vector<CornerSet> corners(n);
    for (int t = 0; t < n; ++t) {
        corners[t] = {triangles[t][0], triangles[t][1], triangles[t][2]};
        std::sort(corners[t].begin(), corners[t].end());
    }
    // The sort keeps equal corner sets in index order, so the lowest of each group is the one left unlisted.
    kpUtil::Ordering order(n);
    order.sort([&](int i, int j) { return meshTriangleLess(corners[i], corners[j]); });
    // Equal sets are neighbours after the sort, so comparing each with its predecessor is enough.
    // If triangles 0, 2 and 5 share their corners, 2 and 5 are listed. The list follows the order
    // of the corner sets, not that of the triangle indices.
    for (int k = 1; k < n; ++k)
        if (corners[order[k]] == corners[order[k - 1]])
            result.duplicateTris.push_back(order[k]);
}

} // namespace

// The lists hold indices from the mesh that was searched, so that mesh must be passed with its
// triangles still numbered the same. With nothing found, output comes back empty.
void MeshDuplicateTrisResult::getBadTriangles(const CompactMesh& mesh, kp::vector<int>& output) const
{
    output.clear();
    if (!*this)
        return;
    BitVector bad(mesh.getNumTriangles());
    for (const kp::vector<int>* list : {&duplicateTris, &topoDegenerateTris, &geomDegenerateTris})
        for (const int t : *list)
            bad.setBit(t);
    output.reserve(bad.count());
    for (const int t : bad.indices())
        output.push_back(t);
}

// Clears all three lists first, so a result object can be reused. Returns true when something was
// found, not when the mesh is good.
bool meshDuplicateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result)
{
    kpOS::StopWatch watch;
    result.topoDegenerateTris.clear();
    result.geomDegenerateTris.clear();
    result.duplicateTris.clear();
    findDegenerateTris(mesh, result);
    findDuplicateTris(mesh, result);
    debugChannel().print("meshDuplicateTris:  verts(%d) tris(%d) dup(%d) degenerate(%d) %f s\n", mesh.getNumVertices(),
        mesh.getNumTriangles(), static_cast<int>(result.duplicateTris.size()),
        static_cast<int>(result.topoDegenerateTris.size() + result.geomDegenerateTris.size()), watch.stop());
    return static_cast<bool>(result);
}

// Both result and adjTris must describe the mesh as it is on entry. The deletion renumbers
// triangles, so neither fits the mesh afterwards if anything was removed.
void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshDuplicateTrisResult& result)
{
    if (!result)
        return;
    debugChannel().print("kpGeom::meshRemoveDuplicateTris\n");
    debugChannel().print("           vertices(%d) triangles(%d)\n", mesh.getNumVertices(), mesh.getNumTriangles());
    kpOS::StopWatch watch;
    // A triangle on two lists sets the same bit twice, so the count printed below is of distinct
    // triangles.
    BitVector found(mesh.getNumTriangles());
    for (const kp::vector<int>* list : {&result.duplicateTris, &result.topoDegenerateTris, &result.geomDegenerateTris})
        for (const int t : *list)
            found.setBit(t);
    debugChannel().print("  selected %d duplicate/degenerate tris: %f s\n", found.count(), watch.stop());
    deleteFoundTriangles(mesh, adjTris, found);
}

// Searches and removes in one call, leaving the mesh untouched when nothing is found. One
// representative of each duplicate group stays, unless it is degenerate itself.
void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    MeshDuplicateTrisResult result;
    if (meshDuplicateTris(mesh, result))
        meshRemoveDuplicateTris(mesh, adjTris, result);
}

} // namespace kpGeom
