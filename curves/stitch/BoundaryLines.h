#pragma once

// The chosen boundary loops of a surface mesh sampled densely into a line mesh of one closed line strip per loop,
// each line-mesh vertex tied to its place on a boundary edge, so that a point that the line topology reports can be
// carried back to the surface.

#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshBoundaries.h>

namespace kpGeom {

/// A place on a boundary edge: edge i of a loop runs from the loop's i-th vertex to the next, and the place is
/// weight · P(first) + (1 − weight) · P(second); weight 1 is the first vertex itself.
struct BoundarySample {
    int loop;
    int edge;
    float weight;
};

class BoundaryLines {
public:
    /// The most samples that `build` makes; beyond them a tolerance is too small for the boundaries.
    static constexpr long long maxSamples = 1LL << 26;

    /// Samples the loops of `boundaries` listed in `chosen` (other indices are ignored). The mesh, its adjacency and
    /// the table must outlive the object unchanged.
    BoundaryLines(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries,
        const kp::vector<int>& chosen);

    /// Samples every loop at a fifth of `tolerance` and keeps those of at least ten samples, one line strip each.
    /// The loops are followed fan by fan: where several fans of triangles touch at a vertex, the table's walk may
    /// go on in another fan, or stop, but a loop goes on in the fan it came in by, so that each loop is one closed
    /// curve of the surface. Every step of a chosen loop, and where the table's walk stopped, the step it took from
    /// the loop's last vertex, lies on one sampled loop. They come in the order of the chosen loops and of the steps
    /// along each; where no fan touches another, they are the table's loops as they stand. A loop that does not
    /// close (a walk that meets an edge used twice the same way) has no samples and no line on its last step. A
    /// tolerance that is not positive and finite samples only the loops' vertices. False, with no line mesh, when
    /// fewer than two loops are kept or the samples would number more than `maxSamples`.
    bool build(double tolerance);

    /// The line mesh of the last successful `build`: no triangles, one vertex per sample.
    const CompactMesh& lineMesh() const { return *lineMesh_; }

    /// The position of a sample, in floats as the mesh stores them.
    kpLinear::PointFlt samplePosition(const BoundarySample& sample) const;

    /// Where a line-strip point lies on the surface: the mesh vertices at the two ends of its edge, and the weight
    /// of the first.
    struct Place {
        int first;
        int second;
        float weight;
    };
    Place placeOf(int strip, int index) const;

    /// A mesh vertex of the loop of line strip `strip`.
    int vertexOfStrip(int strip) const
    {
        return loops_[samples_[lineMesh_->getLineStrips()[strip][0]].loop].vertices[0];
    }

private:
    struct Loop {
        kp::vector<int> vertices;
        bool closed;
    };

    void findLoops();
    // The number of samples that loop l gives, or -1 when they would be too many.
    long long countSamples(int l, double spacing) const;
    void sample(int l, double spacing);
    // The samples of edge i of loop l: round(length / spacing) but 1 for the last step of an open loop; -1 when
    // too many.
    long long edgeSamples(int l, int i, double spacing) const;

    const CompactMesh* mesh_;
    const MeshAdjTris* adjTris_;
    const MeshBoundaries* boundaries_;
    kp::vector<int> chosen_;
    const MeshVertex* vertices_;
    kp::vector<Loop> loops_;
    kp::Reference<CompactMesh> lineMesh_;
    kp::vector<BoundarySample> samples_;
};

} // namespace kpGeom
