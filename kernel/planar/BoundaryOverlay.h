#pragma once

#include <kp/Vector.h>
#include <kpLinear/Point.h>

namespace kpGeom {

/// The boundaries of two polygons cut at every point where they meet, and the boundary of their common part.
///
/// Each meeting point is one node, shared by the two boundaries, so that the pieces between nodes lie wholly
/// inside, outside or along the other boundary. The meetings are found as corners that coincide, corners on the
/// other's edges, and edges that cross properly (each strictly on both sides of the other, beyond tol); points
/// within tol count as one. O(n·m) for polygons of n and m corners, plus O(k·(n + m)) for k meetings.
class BoundaryOverlay {
public:
    /// `first` and `second` are closed point lists (the first point repeated at the end) of finite points.
    BoundaryOverlay(const kp::vector<kpLinear::Point2>& first, const kp::vector<kpLinear::Point2>& second, double tol);

    /// Whether the two boundaries meet anywhere.
    bool boundariesMeet() const { return meet_; }

    /// The corners of the common part's boundary, unclosed: the pieces of each boundary inside the other, and the
    /// pieces the two share running the same way (taken once). It runs as the first polygon does and starts at
    /// its vertex 0 when that lies on it, else at the first such piece along the first polygon. Where the common
    /// part has several pieces, the loop through that start; empty when there is no common part.
    kp::vector<kpLinear::Point2> commonBoundary() const;

private:
    struct Split {
        double fraction;
        int node;

        friend bool operator<(const Split& a, const Split& b)
        {
            return a.fraction < b.fraction || (a.fraction == b.fraction && a.node < b.node);
        }
    };

    struct Piece {
        int from;
        int to;

        friend bool operator<(const Piece& a, const Piece& b)
        {
            return a.from < b.from || (a.from == b.from && a.to < b.to);
        }
    };

    /// One polygon's boundary: its points, the node of each corner (the closing one repeats the first) and the
    /// nodes found on each edge.
    struct Ring {
        explicit Ring(const kp::vector<kpLinear::Point2>& closedPoints);

        int edgeCount() const { return points.size() - 1; }

        kp::vector<kpLinear::Point2> points;
        kp::vector<int> cornerNodes;
        kp::vector<kp::vector<Split>> splits;
    };

    int addNode(const kpLinear::Point2& p);
    void addCorners(Ring& ring, const Ring* earlier);
    void splitAtCorners(Ring& ring, const Ring& other);
    void splitAtCrossings();
    bool crossProperly(const kpLinear::Point2& p0, const kpLinear::Point2& p1, const kpLinear::Point2& q0,
        const kpLinear::Point2& q1, double& atP, double& atQ) const;
    int nodeNear(const kpLinear::Point2& p, const kp::vector<Split>& splits) const;

    static kp::vector<Piece> pieces(const Ring& ring);
    void keepBounding(const kp::vector<Piece>& own, const kp::vector<Piece>& others,
        const kp::vector<kpLinear::Point2>& other, bool takesShared, kp::vector<Piece>& kept) const;
    kp::vector<kpLinear::Point2> traceLoop(const kp::vector<Piece>& kept, int preferredStart, bool clockwise) const;
    int nextPiece(const kp::vector<Piece>& kept, const kp::vector<int>& candidates, const kp::vector<bool>& used,
        int arriving, bool clockwise) const;

    double tol_;
    bool meet_ = false;
    kp::vector<kpLinear::Point2> nodes_;
    Ring rings_[2];
};

} // namespace kpGeom
