/*
 * Inverts a list of subsets into a lookup from each mesh element to the list positions of the
 * subsets holding it. A triangle gets a single position, a vertex a set of them. Both functions
 * check the indices of every subset before writing to the result, so a bad index throws with the
 * caller's membership still untouched.
 */
#include <kpGeom/core/SubsetMembership.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void checkIndices(const Array<int>& indices, int count, const char* operation, const char* what)
{
    for (int index : indices)
        if (index < 0 || index >= count)
            throw std::invalid_argument(std::string(operation) + ": a subset lists " + what + " " +
                std::to_string(index) + ", which the mesh does not have");
}

} // namespace

void meshTriSubsetMembership(
    const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets, Remap& membership)
{
    for (const auto& subset : subsets)
        checkIndices(subset->triangles(), mesh.getNumTriangles(), "meshTriSubsetMembership", "triangle");
    membership.resize(mesh.getNumTriangles(), subsets.size());
    int index = 0;
    // Written in list order, so a triangle that two subsets list ends up with the later index.
    for (const auto& subset : subsets) {
        for (int t : subset->triangles())
            membership.set(t, index);
        ++index;
    }
}

void meshVertSubsetMembership(
    const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets, ArrayOfSets& membership)
{
    long long total = 0;
    for (const auto& subset : subsets) {
        checkIndices(subset->vertices(), mesh.getNumVertices(), "meshVertSubsetMembership", "vertex");
        total += subset->numVertices();
    }
    if (total > INT_MAX)
        throw std::invalid_argument("meshVertSubsetMembership: the subsets list more vertices than an int counts");

    // The subsets' vertex lists as one table, whose inverse is the answer.
    ArrayOfSets lists(subsets.size(), static_cast<int>(total));
    int set = 0;
    int next = 0;
    for (const auto& subset : subsets) {
        // Subsets {4, 7} and {7} give starts 0 and 2 and elements 4, 7, 7; the inverse then maps
        // vertex 7 to sets 0 and 1.
        lists.starts()[set++] = next;
        for (int v : subset->vertices())
            lists.elements()[next++] = v;
    }
    membership.assignInverse(lists, mesh.getNumVertices());
}

} // namespace kpGeom
