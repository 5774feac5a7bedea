#include <kpGeom/core/MeshExtract.h>

#include "ChannelLayout.h"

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

// For each source vertex its vertex in the extract, -1 for those left out.
kp::vector<int> extractedNumbers(const CompactMesh& source, const MeshSubset& subset)
{
    kp::vector<int> numbers(source.getNumVertices(), -1);
    for (int k = 0; k < subset.numVertices(); ++k) {
        const int v = subset.vertices()[k];
        if (v < 0 || v >= source.getNumVertices())
            fail("the subset lists vertex " + std::to_string(v) + " of a mesh of " +
                std::to_string(source.getNumVertices()) + " vertices");
        numbers[v] = k;
    }
    return numbers;
}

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
            if (triangles[k][corner] < 0)
                fail("triangle " + std::to_string(t) + " has the corner " +
                    std::to_string(source.getTriangles()[t][corner]) + ", which the subset does not list");
        }
    }
    return triangles;
}

} // namespace

void meshExtract(CompactMesh& destination, const CompactMesh& source, const MeshSubset& subset)
{
    if (&destination == &source)
        fail("the destination is the source");
    const int numVertices = subset.numVertices();
    debugChannel().print("MeshExtract:  extracting %d(%d) vertices, %d(%d) triangles\n", numVertices,
        source.getNumVertices(), subset.numTriangles(), source.getNumTriangles());
    kpOS::StopWatch watch;
    const kp::vector<int> numbers = extractedNumbers(source, subset);
    const kp::vector<MeshTriangle> triangles = extractedTriangles(source, subset, numbers);

    // Built aside and swapped in: the destination keeps its listeners and nothing else.
    CompactMesh extracted(numVertices);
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

void meshExtract(CompactMesh& destination, const CompactMesh& source)
{
    meshExtract(destination, source, *meshSubsetFromSelection(source));
}

} // namespace kpGeom
