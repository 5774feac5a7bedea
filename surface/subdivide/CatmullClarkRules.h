#pragma once

#include <kpGeom/surface/CatmullClark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The point rules of Catmull-Clark subdivision and the bookkeeping that every form of it shares.

namespace kpGeom::catmullClark {

/// A value per handle of one mesh, found by the handle's creation order: the tables of face, edge and vertex
/// points of a level. Sized by the largest order in the list it is made for, so handles made later are not in it.
template <class Handle, class T> class HandleTable {
public:
    template <class List> explicit HandleTable(const List& list, const T& initial = T())
    {
        std::uint32_t largest = 0;
        for (const Handle h : list)
            largest = std::max(largest, h.id());
        values_.assign(static_cast<int>(largest) + 1, initial);
    }

    /// For the handles of a list, in list order: the lists are in creation order, so the last is the largest.
    explicit HandleTable(const std::vector<Handle>& listed, const T& initial = T())
    {
        values_.assign(listed.empty() ? 1 : static_cast<int>(listed.back().id()) + 1, initial);
    }

    bool covers(Handle h) const { return h && h.id() < static_cast<std::uint32_t>(values_.size()); }
    T& operator[](Handle h) { return values_[static_cast<int>(h.id())]; }
    const T& operator[](Handle h) const { return values_[static_cast<int>(h.id())]; }

private:
    kp::vector<T> values_;
};

/// The running sums of one vertex point.
struct VertexPointSum {
    kpLinear::Vector facePoints {0, 0, 0};
    kpLinear::Vector edgeMidpoints {0, 0, 0};
    kpLinear::Point old {0, 0, 0};
    int faceCount = 0;
    int edgeCount = 0;
};

inline kpLinear::Vector fromOrigin(const kpLinear::Point& p)
{
    return kpLinear::Vector(p);
}

/// (a + b + the face points on both sides) / 4.
inline kpLinear::Point catmullClarkEdgePoint(
    const kpLinear::Point& a, const kpLinear::Point& b, const kpLinear::Point& faceA, const kpLinear::Point& faceB)
{
    return kpLinear::Point((fromOrigin(a) + fromOrigin(b) + fromOrigin(faceA) + fromOrigin(faceB)) / 4.0);
}

inline kpLinear::Point midpoint(const kpLinear::Point& a, const kpLinear::Point& b)
{
    return kpLinear::combine(0.5, a, 0.5, b);
}

/// ((n − 3)·P + Q + 2·R) / n; a vertex without faces stays where it was.
inline kpLinear::Point catmullClarkVertexPoint(const VertexPointSum& sum)
{
    if (sum.faceCount == 0 || sum.edgeCount == 0)
        return sum.old;
    const double n = sum.faceCount;
    const kpLinear::Vector q = sum.facePoints / n;
    const kpLinear::Vector r = sum.edgeMidpoints / static_cast<double>(sum.edgeCount);
    return kpLinear::Point(((n - 3.0) * fromOrigin(sum.old) + q + 2.0 * r) / n);
}

/// The vertex point of a vertex inside the surface, from its fan: `neighbour(e)` is the old vertex at the far end
/// of the outgoing half-edge e and `facePoint(f)` the face point of f.
template <class NeighbourOf, class FacePointOf>
kpLinear::Point interiorVertexPoint(TopoMeshVertex v, bool fromBoundary, NeighbourOf neighbour, FacePointOf facePoint)
{
    VertexPointSum sum;
    sum.old = v.point();
    for (const TopoMeshEdge e : v.outgoing(fromBoundary)) {
        sum.edgeMidpoints += fromOrigin(midpoint(v.point(), neighbour(e)));
        ++sum.edgeCount;
        sum.facePoints += fromOrigin(facePoint(e.face()));
        ++sum.faceCount;
    }
    return catmullClarkVertexPoint(sum);
}

/// The vertex point of a boundary vertex: a corner of one face stays; otherwise 3/4·P + 1/8·(a + b), with a and b
/// its neighbours along the boundary.
inline kpLinear::Point boundaryVertexPoint(TopoMeshVertex v, const kpLinear::Point& a, const kpLinear::Point& b)
{
    const kpLinear::Point& p = v.point();
    if (v.valence() == 1)
        return p;
    return kpLinear::Point(fromOrigin(p) * 3.0 / 4.0 + fromOrigin(a) / 8.0 + fromOrigin(b) / 8.0);
}

/// Makes every entry of `newer` lead where its value leads in `older`, and drops the entries whose value
/// `older` does not hold.
template <class Handle> void compose(kp::map<Handle, Handle>& newer, const kp::map<Handle, Handle>& older)
{
    for (auto it = newer.begin(); it != newer.end();) {
        const auto found = older.find(it->second);
        if (found == older.end()) {
            it = newer.erase(it);
        } else {
            it->second = found->second;
            ++it;
        }
    }
}

/// The three maps of one level, or none (all null) when the caller does not want them.
struct LevelMaps {
    TopoMeshFaceMap* faces = nullptr;
    TopoMeshEdgeMap* edges = nullptr;
    TopoMeshVertexMap* vertices = nullptr;

    bool wanted() const { return faces != nullptr; }
    void clear() const
    {
        if (wanted()) {
            faces->clear();
            edges->clear();
            vertices->clear();
        }
    }
};

/// Which faces of a level are cut into quads, and so which points the level makes.
enum class LevelCover {
    /// Every face: the whole mesh is subdivided, its boundary as a curve of its own.
    whole,
    /// The faces around the interior vertices: a face point for each face next to one, an edge point for each
    /// interior edge with an interior end, a vertex point for each interior vertex whose faces all have face
    /// points, and a quad at each corner where all four points exist.
    interior,
};

/// Runs `levels` levels of the given cover from `mesh`, each on the result of the one before, composing the maps
/// (when wanted) so that they lead back to `mesh`; the meshes between are deleted. Requires levels >= 1.
TopoMesh* runLevels(const TopoMesh& mesh, int levels, const LevelMaps& maps, LevelCover cover);

} // namespace kpGeom::catmullClark
