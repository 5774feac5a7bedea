#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpLinear/Point.h>
#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/Octree.h>
#include <kpMesh/OctreeLeafItems.h>
#include <kpMesh/VisitStamps.h>

#include <span>

// Which segments of a line mesh pass near its vertices. A line mesh is a `CompactMesh` whose lines are straight
// segments between its vertices, usually grouped into closed line strips (sampled boundary loops, say). For a
// vertex v and a distance d the answer is every segment that passes closer than d to v, leaving out the segments
// that end at v: a segment's own end is always at distance 0 and says nothing.
//
// Both classes search the point octree of the mesh's vertices with a box query and read the segments of each leaf
// from its `OctreeLines` (`MeshCache::getOctree`, `MeshCache::getOctreeLines`). The mesh, the octree and the line
// table are referred to, not copied: the caller keeps them alive and unchanged while an object is in use. A segment
// is listed in every leaf it touches, faces included, so lines that lie on one of the octree's split planes (flat
// data on the plane through the root's centre) are also listed in the large empty leaves across it, and queries
// near them scan those lists: an octree built on a box shifted off such planes keeps the queries local.
//
// All comparisons are strict: a distance of 0 reports nothing, and a segment at exactly the distance is not close.
// Distances are compared in single precision, as the positions are stored, except that the distance to the inside
// of a segment is measured in double.

namespace kpGeom {

/// The close segments of every vertex at once, kept as a table of sets; used by the line topology.
///
/// One thread at a time. `compute` costs one box query per vertex that some line uses, each the octree leaves it
/// meets and their segments; all results go to one stream that is packed into the table at the end.
class KPGEOM_API MeshLineProximity {
public:
    /// An empty table over the line mesh, the octree of its vertices and the segments of each leaf.
    MeshLineProximity(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines);

    /// Fills the table: for each vertex used by a line, the lines closer than `distance` to it that do not end at
    /// it, each once, in the order the octree walk met them. A later call rebuilds the table.
    void compute(double distance);

    /// The number of close lines of `vertex`: 0 for a vertex that no line uses, and for every vertex before the
    /// first `compute`.
    int numLines(int vertex) const { return static_cast<int>(closeLines(vertex).size()); }
    /// The first close line of `vertex`, followed by the others; valid until the next `compute`.
    const int* lineIndices(int vertex) const { return closeLines(vertex).data(); }
    /// The close lines of `vertex` (empty for a vertex outside the table).
    std::span<const int> closeLines(int vertex) const
    {
        return vertex >= 0 && vertex < close_.numSets() ? close_[vertex] : std::span<const int>();
    }

    /// Whether line strips i and j run within the distance of each other along their whole lengths: every point of
    /// each has a close line that starts on the other. An empty strip passes. Linear in the mesh's vertex count.
    /// @throws std::invalid_argument if `i` or `j` is not a line strip of the mesh
    bool checkLineStripsClose(int i, int j) const;

private:
    // Every point of strip j has a close line whose first vertex lies on strip i.
    bool checkClose(int i, int j) const;

    const CompactMesh* mesh_;
    const Octree* octree_;
    const OctreeLines* lines_;
    ArrayOfSets close_;
};

/// Close segments one vertex at a time, from several threads at once over one prepared object.
///
///     MeshLineProximity2::Alg alg(mesh, octree, lines);
///     alg.compute(distance);
///     auto context = alg.allocContext();          // one per thread
///     const int* close = nullptr;
///     const int count = alg.getCloseLines(*context, vertex, close);
class MeshLineProximity2 {
public:
    class Alg;

    /// The state of one caller's queries: visit stamps per line, the result buffer and the octree walk. A
    /// context belongs to one thread; its reference count is not atomic, so it is never shared.
    class KPGEOM_API Context : public kp::ReferenceCount {
    public:
        /// A context for `lineCount` lines over `octree`, which it refers to and which must outlive it.
        Context(int lineCount, const Octree& octree);
        ~Context() override;

    private:
        friend class Alg;

        int lineCount_;
        VisitStamps visited_;
        kp::vector<int> found_;
        OctreeBBoxIntersectIt walk_;
    };

    /// The prepared search: the mesh's positions and lines, and a midpoint and length per segment for a quick
    /// rejection. After `compute` it is only read, so any number of threads may query it, each with its own
    /// context.
    class KPGEOM_API Alg {
    public:
        /// Refers to the mesh, its octree and line table, and reads the mesh's positions and lines; `compute` must
        /// run before the first query.
        Alg(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines);
        ~Alg();

        /// Records the midpoint and length of every segment and the distance of the queries that follow. Linear in
        /// the lines.
        void compute(float distance);

        /// A new context for this object's lines and octree.
        kp::Reference<Context> allocContext() const;

        /// The lines closer than the distance to `vertex` that do not end at it, each once: their number, with
        /// `lines` set to the first (null when there is none). The list lives in the context and stays valid until
        /// its next query. Costs the octree leaves within the distance and their segments.
        /// @throws std::invalid_argument if `compute` has not run, `vertex` is not a vertex of the mesh, or
        ///         `context` was made for another line count
        int getCloseLines(Context& context, int vertex, const int*& lines) const;

    private:
        struct Segment {
            kpLinear::PointFlt midpoint;
            float length;
        };

        const Octree* octree_;
        const OctreeLines* octreeLines_;
        const MeshVertex* vertices_;
        const MeshLine* lines_;
        int numVertices_;
        int numLines_;
        kp::vector<Segment> segments_;
        float distance_ = 0;
        float distance2_ = 0;
        bool computed_ = false;
    };
};

} // namespace kpGeom
