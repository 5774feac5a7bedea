#pragma once

#include <kp/Export.h>
#include <kp/UnorderedMap.h>
#include <kp/UnorderedSet.h>
#include <kp/Vector.h>
#include <kpMesh/TopoMesh.h>
#include <kpUtil/BitField.h>

// Dividing a surface region with several boundary loops into pieces, by cuts along its edges that join the
// loops.

namespace kpGeom {

/// Divides the faces of a triangulated region with boundary loops into sub-regions separated by cuts along its
/// edges. Each cut climbs the gradient of a harmonic field (cotangent weights, 0 on the loop it starts from, 1 on
/// the loops it aims at) from a vertex of one loop to a vertex of another, avoiding earlier cuts. The loops are
/// joined in a cycle: loop 0 to the nearest loop not yet reached, from there to the nearest one not yet reached,
/// and so on, then back to loop 0 from the vertex half a loop away from where the last cut arrived. Further cuts
/// then give every loop at least two cut ends. An annulus falls into two regions.
///
/// The mesh is not changed; it must outlive the object, and its faces should be triangles. One object serves one
/// `cutIt`. One harmonic solve per cut, each at most 1001 conjugate-gradient steps over the vertices off the
/// loops; choosing the next loop compares all vertex pairs of two loops.
class KPGEOM_API CutRegion {
public:
    /// Divides the faces of `mesh`, whose boundary loops it records now (linear in the mesh); the cuts wait for
    /// `cutIt`.
    explicit CutRegion(const TopoMesh& mesh);
    virtual ~CutRegion();
    CutRegion(const CutRegion&) = delete;
    CutRegion& operator=(const CutRegion&) = delete;

    /// Replaces `regions` by one face set per sub-region: the faces connected across edges that are not cut, in
    /// the order of their first face in the mesh's face list. With fewer than two loops nothing is cut and each
    /// connected piece is one region.
    /// @return false, with `regions` empty, when some loop cannot be given a second cut end
    bool cutIt(kp::vector<kp::unordered_set<TopoMeshFace>>& regions);

private:
    /// One end of a cut, seen from one loop: positions in this loop's and the other loop's vertex lists.
    struct CutEnd {
        int ownPosition;
        int otherPosition;
        int otherLoop;
    };
    struct BoundaryLoop {
        kp::vector<TopoMeshVertex> vertices;
        // The first position of each vertex in `vertices`.
        kp::unordered_map<TopoMeshVertex, int> positions;
        kp::vector<CutEnd> cutEnds;
    };

    bool preprocess();
    void setupScalarField(int source, const kpUtil::BitField& targets);
    void doCG();
    void findStartVertexOnBoundary(int loop, int& position, TopoMeshVertex& vertex);
    bool buildGradientLine(TopoMeshVertex start, TopoMeshVertex& end);
    bool doGradientWalk(int source, int& target, int& startPosition, int& endPosition);
    bool buildCutSpecificTarget(int source, int target, int startPosition);
    bool buildCutUnvisitedTarget(int source, int& target, kpUtil::BitField& visited);
    bool buildCutAnyTarget(int source, int& target, bool excludeConnected);
    bool finishOff(int home);
    void enumerateSubRegions(kp::vector<kp::unordered_set<TopoMeshFace>>& regions);
    // Solves the field from `source` towards `targets`, walks it from `startPosition` (or the steepest start,
    // when outside the loop) and records the cut; `reached` receives the loop where it ended.
    bool cutTowards(int source, const kpUtil::BitField& targets, int startPosition, int& reached);

    int id(TopoMeshVertex v) const { return vertexIds_.find(v)->second; }
    bool onBoundary(TopoMeshVertex v) const { return boundaryVertices_.count(v) > 0; }
    bool onCut(TopoMeshVertex v) const { return cutVertices_.count(v) > 0; }

    kp::vector<BoundaryLoop> loops_;
    const TopoMesh* mesh_;
    kp::vector<TopoMeshVertex> freeVertices_;
    kp::unordered_map<TopoMeshVertex, int> vertexIds_;
    kp::vector<double> field_;
    kp::unordered_set<TopoMeshVertex> boundaryVertices_;
    kp::unordered_set<TopoMeshVertex> cutVertices_;
    kp::unordered_set<TopoMeshEdge> cutEdges_;
    kp::vector<int> freeToId_;
    kp::vector<int> idToFree_;
};

} // namespace kpGeom
