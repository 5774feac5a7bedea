/*
 * Computes bounding boxes of the vertices of a mesh, of a selection of them, of several placed
 * meshes together, and of the triangles around each vertex. The overloads for one mesh all end in
 * the one with a selection, which splits the vertices into ranges, boxes each range and joins the
 * partial boxes. The arrangement builds on these, while the boxes around vertices come from a
 * plain loop over the triangle table.
 */
#include <kpGeom/core/MeshBoundingBox.h>

#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ChunkDriver.h>

#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

kpLinear::PointFlt asPointFlt(const MeshVertex& v)
{
    return {v.x, v.y, v.z};
}

// The box of the vertices of a range, skipping those whose bit is clear when there is a selection.
class BoundingBoxAlg {
public:
    BoundingBoxAlg(const PointMesh& mesh, const BitVector* selection)
        : vertices_(mesh.getVertices()), numVertices_(mesh.getNumVertices()), selection_(selection)
    {
    }

    BoundingBox computeRange(int begin, int end) const
    {
        BoundingBox box;
        for (int v = begin; v < end; ++v)
            if (!selection_ || selection_->test(v))
                box.extend(asPointFlt(vertices_[v]));
        return box;
    }

    // The box is reset first, so whatever it held before has no influence. Joining boxes gives the
    // same result in any order.
    void calculate(BoundingBox& box) const
    {
        box.setInvalid();
        kpUtil::runAsyncChunks(
            numVertices_, [this](int begin, int end) { return computeRange(begin, end); },
            [&box](const BoundingBox& part) { box.extend(part); });
    }

private:
    const MeshVertex* vertices_;
    int numVertices_;
    const BitVector* selection_;
};

} // namespace

// A null selection means all vertices. Otherwise it needs exactly one bit per vertex, because the
// vertex index is used as the bit index.
void meshBoundingBox(const PointMesh& mesh, const BitVector* selection, BoundingBox& box)
{
    if (selection && selection->size() != mesh.getNumVertices())
        throw std::invalid_argument("meshBoundingBox: a selection of " + std::to_string(selection->size()) +
            " bits for " + std::to_string(mesh.getNumVertices()) + " vertices");
    kpOS::StopWatch watch;
    BoundingBoxAlg(mesh, selection).calculate(box);
    debugChannel().print("meshBoundingBox: %d vertices  %f s\n", mesh.getNumVertices(), watch.clear());
}

void meshBoundingBox(const PointMesh& mesh, BoundingBox& box)
{
    meshBoundingBox(mesh, nullptr, box);
}

// Both pointers must have room for three values, one per axis.
void meshBoundingBox(const PointMesh& mesh, double* minimum, double* maximum)
{
    if (!minimum || !maximum)
        throw std::invalid_argument("meshBoundingBox: null minimum or maximum");
    BoundingBox box;
    meshBoundingBox(mesh, nullptr, box);
    for (int i = 0; i < 3; ++i) {
        minimum[i] = box.min[i];
        maximum[i] = box.max[i];
    }
}

// Placements without a mesh are skipped. Each box is computed in the mesh's own coordinates and
// then transformed, which spares transforming the vertices; under a rotation the result can be
// larger than a box around the placed vertices.
void arrangementBoundingBox(const kp::list<MeshPlacement>& placements, BoundingBox& box)
{
    kpOS::StopWatch watch;
    box.setInvalid();
    for (const MeshPlacement& placement : placements) {
        if (!placement.mesh)
            continue;
        BoundingBox placed;
        meshBoundingBox(*placement.mesh, placed);
        placed.transform(placement.transform);
        box.extend(placed);
    }
    debugChannel().print("arrangementBoundingBox: %d meshes  %f s\n", placements.size(), watch.clear());
}

// The box of a vertex covers all corners of the triangles listed for it, itself included. A vertex
// without triangles is left with an invalid box. The caller provides one box per vertex.
void meshComputeNeighbourBBoxes(const CompactMesh& mesh, const MeshAdjTris& adjTris, BoundingBox* boxes)
{
    const int n = mesh.getNumVertices();
    if (adjTris.numVertices() != n)
        throw std::invalid_argument("meshComputeNeighbourBBoxes: a triangle table of " +
            std::to_string(adjTris.numVertices()) + " vertices for a mesh of " + std::to_string(n));
    if (n > 0 && !boxes)
        throw std::invalid_argument("meshComputeNeighbourBBoxes: null boxes");
    const MeshVertex* vertices = mesh.getVertices();
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int v = 0; v < n; ++v) {
        BoundingBox& box = boxes[v];
        box.setInvalid();
        // Corners shared by neighbouring triangles are added more than once, which does not change
        // the box.
        for (const int t : adjTris.triangles(v))
            for (int corner = 0; corner < 3; ++corner)
                box.extend(asPointFlt(vertices[triangles[t][corner]]));
    }
}

} // namespace kpGeom
