/*
 * Copies a subset of one mesh's vertices and triangles into another mesh, renumbering the corners
 * to match. The subset's order decides the new numbers, which pass through a table indexed by
 * source vertex that is filled only while the triangles are translated. The channels are then
 * copied into a separate mesh, which is swapped into the destination before its listeners are
 * told. The shorter overloads supply a fresh table or take the subset from the selection.
 */
#include <kpGeom/core/MeshExtract.h>

#include "ChannelLayout.h"
#include "SubsetExtraction.h"

#include <kp/Vector.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

[[noreturn]] void fail(const std::string& problem)
{
    throw std::invalid_argument("meshExtract: " + problem);
}

// Enters the subset's vertices in the table from source vertices to extracted ones, and takes them out again at
// the end of the scope.
class ExtractedNumbers {
public:
    // Expects a table that has an entry for each source vertex and holds -1 throughout. For the
    // subset vertices 7, 3 it sets numbers[7] = 0 and numbers[3] = 1. A vertex listed twice keeps
    // its later position.
    ExtractedNumbers(const CompactMesh& source, const MeshSubset& subset, kp::vector<int>& numbers)
        : subset_(subset), numbers_(numbers)
    {
        // All vertices are checked before the first entry is written: if the constructor throws,
        // the destructor does not run, and nothing would take the entries out again.
        for (int k = 0; k < subset.numVertices(); ++k) {
            const int v = subset.vertices()[k];
            if (v < 0 || v >= source.getNumVertices())
                fail("the subset lists vertex " + std::to_string(v) + " of a mesh of " +
                    std::to_string(source.getNumVertices()) + " vertices");
        }
        for (int k = 0; k < subset.numVertices(); ++k)
            numbers[subset.vertices()[k]] = k;
    }
    // A copy would clear the entries at its own end, while the first object still relies on them.
    ExtractedNumbers(const ExtractedNumbers&) = delete;
    ExtractedNumbers& operator=(const ExtractedNumbers&) = delete;
    ~ExtractedNumbers()
    {
        // Resets just the listed entries, so a small subset of a large mesh does not pay for the
        // whole table.
        for (int k = 0; k < subset_.numVertices(); ++k)
            numbers_[subset_.vertices()[k]] = -1;
    }

    const kp::vector<int>& numbers() const { return numbers_; }

private:
    const MeshSubset& subset_;
    kp::vector<int>& numbers_;
};

kp::vector<MeshTriangle> extractedTriangles(
    const CompactMesh& source, const MeshSubset& subset, const kp::vector<int>& numbers)
{
    kp::vector<MeshTriangle> triangles(subset.numTriangles());
    for (int k = 0; k < subset.numTriangles(); ++k) {
        const int t = subset.triangles()[k];
        if (t < 0 || t >= source.getNumTriangles())
            fail("the subset lists triangle " + std::to_string(t) + " of a mesh of " +
                std::to_string(source.getNumTriangles()) + " triangles");
        for (int corner = 0; corner < 3; ++corner) {
            triangles[k][corner] = numbers[source.getTriangles()[t][corner]];
            // The table holds -1 for vertices outside the subset, so a triangle can be extracted
            // only with all three of its corners.
            if (triangles[k][corner] < 0)
                fail("triangle " + std::to_string(t) + " has the corner " +
                    std::to_string(source.getTriangles()[t][corner]) + ", which the subset does not list");
        }
    }
    return triangles;
}

} // namespace

void meshExtract(
    CompactMesh& destination, const CompactMesh& source, const MeshSubset& subset, kp::vector<int>& numbers)
{
    if (&destination == &source)
        fail("the destination is the source");
    const int numVertices = subset.numVertices();
    debugChannel().print("MeshExtract:  extracting %d(%d) vertices, %d(%d) triangles\n", numVertices,
        source.getNumVertices(), subset.numTriangles(), source.getNumTriangles());
    kpOS::StopWatch watch;
    kp::vector<MeshTriangle> triangles;
    {
        // The scope ends the use of the table as soon as the corners are translated. The entries
        // are also removed when a bad triangle throws, and the caller can use the table again.
        const ExtractedNumbers entered(source, subset, numbers);
        triangles = extractedTriangles(source, subset, entered.numbers());
    }

    // Built aside and swapped in: the destination keeps its listeners and nothing else.
    CompactMesh extracted(numVertices);
    // The channels are walked by index until a null one ends them, so all that the source has are
    // taken over, each with its own width.
    for (int c = 0; const MeshAttributes* from = source.getAttributes(c); ++c) {
        MeshAttributes& to = allocChannelLike(extracted, *from);
        const int width = from->getNumComponents();
        for (int k = 0; k < numVertices; ++k)
            std::copy_n(from->element(subset.vertices()[k]), width, to.element(k));
    }
    extracted.copyTriangles(triangles.size(), triangles.data());
    destination.swap(extracted);

    MeshModification notice(destination, MeshModification::structureChanged);
    for (int c = 1; const MeshAttributes* channel = destination.getAttributes(c); ++c)
        notice.vertexAttribsModified(channel->getName());
    destination.modified(notice);
    debugChannel().print("  copied triangles: %f s\n", watch.stop());
}

void meshExtract(CompactMesh& destination, const CompactMesh& source, const MeshSubset& subset)
{
    // Filling this table costs time in proportion to the whole source. For many small subsets of
    // one mesh, the overload above can be given the same table each time.
    kp::vector<int> numbers(source.getNumVertices(), -1);
    meshExtract(destination, source, subset, numbers);
}

void meshExtract(CompactMesh& destination, const CompactMesh& source)
{
    meshExtract(destination, source, *meshSubsetFromSelection(source));
}

} // namespace kpGeom
