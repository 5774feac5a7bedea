/*
 * Counts the connected components of a mesh by flooding from each triangle or face not reached so
 * far, with a stack in place of recursion. The two versions differ in what connects: a compact
 * mesh joins triangles that share a vertex, a half-edge mesh joins faces across an edge with a
 * twin. Two triangles that touch in one shared vertex therefore count as one component in the
 * first and two in the second.
 */
#include <kpGeom/core/Components.h>

#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

/// Labels the triangles that share vertices with a seed, one component after another, with an explicit stack.
class TriangleFlood {
public:
    // The label pointer is taken once here, so the label array must already have its final size.
    TriangleFlood(const CompactMesh& mesh, const MeshAdjTris& adjTris, Array<int>* vertexLabels)
        : triangles_(mesh.getTriangles()),
          adjTris_(adjTris),
          visited_(mesh.getNumTriangles()),
          stack_(mesh.getNumTriangles()),
          vertexLabels_(vertexLabels ? vertexLabels->data() : nullptr)
    {
    }

    /// Floods the component of triangle `seed` as the next component, unless an earlier one took it.
    void floodFrom(int seed)
    {
        if (visited_.test(seed))
            return;
        visited_.setBit(seed);
        int size = 0;
        stack_[size++] = seed;
        while (size > 0) {
            // This refers to the mesh's triangle, not to the stack slot, so later pushes may reuse
            // the slot.
            const MeshTriangle& triangle = triangles_[stack_[--size]];
            for (int v : triangle.v) {
                // The count of finished components is the number of the current one, so labels
                // start at 0.
                if (vertexLabels_)
                    vertexLabels_[v] = numComponents_;
                for (int neighbour : adjTris_.triangles(v))
                    if (!visited_.test(neighbour)) {
                        // Marked when pushed, so the stack holds each triangle at most once.
                        visited_.setBit(neighbour);
                        stack_[size++] = neighbour;
                    }
            }
        }
        ++numComponents_;
    }

    int numComponents() const { return numComponents_; }

private:
    const MeshTriangle* triangles_;
    const MeshAdjTris& adjTris_;
    BitVector visited_;
    Array<int> stack_;
    int* vertexLabels_;
    int numComponents_ = 0;
};

} // namespace

// Components are numbered in the order of their lowest triangle index. If labels are wanted, a
// vertex that belongs to no triangle keeps the -1 set before the flood.
int meshComponents(const CompactMesh& mesh, const MeshAdjTris& adjTris, Array<int>* vertexLabels)
{
    if (adjTris.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("meshComponents: adjTris is not the table of this mesh");
    const int numTriangles = mesh.getNumTriangles();
    debugChannel().print("meshComponents(): %d triangles\n", numTriangles);
    kpOS::StopWatch watch;

    if (vertexLabels) {
        vertexLabels->setSize(mesh.getNumVertices());
        std::fill(vertexLabels->begin(), vertexLabels->end(), -1);
    }
    TriangleFlood flood(mesh, adjTris, vertexLabels);
    for (int t = 0; t < numTriangles; ++t)
        flood.floodFrom(t);

    debugChannel().print("   %d components: %f s\n", flood.numComponents(), watch.clear());
    return flood.numComponents();
}

int meshComponents(const TopoMesh& mesh)
{
    kp::unordered_set<TopoMeshFace> visited;
    kp::vector<TopoMeshFace> stack;
    int numComponents = 0;
    for (TopoMeshFace seed : mesh.faces()) {
        if (!visited.insert(seed).second)
            continue;
        ++numComponents;
        stack.push_back(seed);
        while (!stack.empty()) {
            const TopoMeshFace face = stack.back();
            stack.pop_back();
            // An edge without a twin leads nowhere. Inserting the face before pushing it keeps it
            // from being stacked twice.
            for (TopoMeshEdge e : face.edges())
                if (const TopoMeshEdge twin = e.twin(); twin && visited.insert(twin.face()).second)
                    stack.push_back(twin.face());
        }
    }
    return numComponents;
}

} // namespace kpGeom
