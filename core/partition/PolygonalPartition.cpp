#include <kpGeom/core/PolygonalPartition.h>

#include "SubsetOfTriangles.h"

#include <kp/Map.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpGeom/core/SubsetMembership.h>
#include <kpMesh/Array.h>
#include <kpMesh/BitVector.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void checkSizedToTriangles(int size, const CompactMesh& mesh, const char* argument)
{
    if (size != mesh.getNumTriangles())
        throw std::invalid_argument(std::string("polygonalPartition: ") + argument + " covers " + std::to_string(size) +
            " triangles, the mesh has " + std::to_string(mesh.getNumTriangles()));
}

/// The triangle lists of the subsets while polygons move between them. Each triangle's position in the list
/// of the subset that holds it is kept, so that taking it out costs nothing.
class WorkingLists {
public:
    WorkingLists(const kp::list<kp::Reference<MeshSubset>>& subsets, int numTriangles)
        : lists_(subsets.size()), position_(numTriangles)
    {
        std::fill(position_.begin(), position_.end(), -1);
        int s = 0;
        for (const auto& subset : subsets) {
            const Array<int>& triangles = subset->triangles();
            lists_[s].assign(triangles.begin(), triangles.end());
            for (int k = 0; k < triangles.size(); ++k)
                position_[triangles[k]] = k;
            ++s;
        }
    }

    /// Takes `triangle` out of the list of subset `from`, putting the list's last entry in its place, and appends
    /// it to the list of subset `to`. A triangle that `from` does not hold (the subsets overlapped) stays.
    void move(int triangle, int from, int to)
    {
        kp::vector<int>& source = lists_[from];
        const int k = position_[triangle];
        if (k < 0 || k >= source.size() || source[k] != triangle)
            return;
        source[k] = source.back();
        position_[source[k]] = k;
        source.pop_back();
        position_[triangle] = lists_[to].size();
        lists_[to].push_back(triangle);
    }

    const kp::vector<kp::vector<int>>& lists() const { return lists_; }

private:
    kp::vector<kp::vector<int>> lists_;
    Array<int> position_;
};

/// Whether the triangles lie in more than one subset; most polygons lie in one, and are told without allocating.
bool inSeveralSubsets(std::span<const int> triangles, const Remap& subsetOfTriangle)
{
    int holder = -1;
    for (int t : triangles) {
        const int subset = subsetOfTriangle(t);
        if (subset < 0)
            continue;
        if (holder >= 0 && subset != holder)
            return true;
        holder = subset;
    }
    return false;
}

/// Gathers each polygon that lies in several subsets into the first of them. Returns whether any moved.
bool gatherPolygons(
    const ArrayOfSets& trianglesOfPolygon, int numPolygons, const Remap& subsetOfTriangle, WorkingLists& lists)
{
    bool moved = false;
    for (int p = 0; p < numPolygons; ++p) {
        const auto triangles = trianglesOfPolygon[p];
        if (!inSeveralSubsets(triangles, subsetOfTriangle))
            continue;
        moved = true;

        // Iterated in insertion order: the subsets in the order the polygon's triangles first reach them.
        kp::unordered_set<int> holders;
        for (int t : triangles)
            if (subsetOfTriangle(t) >= 0)
                holders.insert(subsetOfTriangle(t));

        kp::multimap<int, int> trianglesBySubset;
        for (int t : triangles)
            if (subsetOfTriangle(t) >= 0)
                trianglesBySubset.insert({subsetOfTriangle(t), t});
        const int receiver = *holders.begin();
        for (int from : holders) {
            if (from == receiver)
                continue;
            const auto [first, last] = trianglesBySubset.equal_range(from);
            for (auto it = first; it != last; ++it)
                lists.move(it->second, from, receiver);
        }
    }
    return moved;
}

/// Splits every list into its pieces connected across edges, each a new subset.
kp::list<kp::Reference<MeshSubset>> splitIntoPieces(
    const CompactMesh& mesh, const MeshTriAdjTris& triAdjTris, const kp::vector<kp::vector<int>>& lists)
{
    const MeshTriangle* triangles = mesh.getTriangles();
    BitVector inList(mesh.getNumTriangles());
    BitVector visited(mesh.getNumTriangles());
    kp::vector<int> queue;
    kp::vector<int> piece;
    kp::vector<int> corners;
    kp::list<kp::Reference<MeshSubset>> pieces;
    for (const kp::vector<int>& list : lists) {
        for (int t : list)
            inList.setBit(t);
        for (int seed : list) {
            if (visited.test(seed))
                continue;
            piece.clear();
            queue.clear();
            queue.push_back(seed);
            for (int head = 0; head < queue.size(); ++head) {
                const int t = queue[head];
                if (visited.test(t))
                    continue;
                visited.setBit(t);
                piece.push_back(t);
                for (int neighbour : triAdjTris.triangles(t))
                    if (!visited.test(neighbour) && inList.test(neighbour))
                        queue.push_back(neighbour);
            }
            pieces.push_back(subsetOfTriangles(triangles, piece, corners));
        }
        for (int t : list)
            inList.clearBit(t);
    }
    return pieces;
}

} // namespace

kp::list<kp::Reference<MeshSubset>> polygonalPartition(const CompactMesh& mesh, const Remap& polygonOfTriangle,
    const MeshTriAdjTris& triAdjTris, const kp::list<kp::Reference<MeshSubset>>& subsets)
{
    checkSizedToTriangles(polygonOfTriangle.domain(), mesh, "the polygon map");
    checkSizedToTriangles(triAdjTris.numTriangles(), mesh, "the triangle adjacency");

    Remap subsetOfTriangle;
    meshTriSubsetMembership(mesh, subsets, subsetOfTriangle);
    ArrayOfSets trianglesOfPolygon;
    invertRemap(polygonOfTriangle, trianglesOfPolygon);
    const int numPolygons = std::min(mesh.getNumPolys(), trianglesOfPolygon.numSets());

    WorkingLists lists(subsets, mesh.getNumTriangles());
    if (!gatherPolygons(trianglesOfPolygon, numPolygons, subsetOfTriangle, lists))
        return subsets;
    return splitIntoPieces(mesh, triAdjTris, lists.lists());
}

} // namespace kpGeom
