#include <kpGeom/kernel/MergeSegments.h>

#include <kpMesh/BitVector.h>
#include <kpMesh/BoundingBox.h>
#include <kpMesh/KDTree.h>
#include <kpMesh/MeshTypes.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kpGeom {

using kpLinear::PointFlt;

namespace {

// A segment that repeats the chain's last one must match it to this fraction of the shorter of the two.
constexpr float copyTolFraction = 0.01f;

enum class ChainEnd { front, back };

// The working data of one call: the segments' end points in a tree, end point 2i the start of segment i and 2i + 1
// its end, and the segments chained so far.
class SegmentChainer {
public:
    SegmentChainer(const std::deque<Segment>& segments, float tol)
        : numSegments_(static_cast<int>(segments.size())),
          tree_(2 * numSegments_),
          used_(numSegments_),
          tol_(tol),
          bound2_(std::max(2 * tol, tol * tol))
    {
        ends_.reserve(2 * numSegments_);
        for (const Segment& segment : segments) {
            ends_.push_back({segment.start.x, segment.start.y, segment.start.z});
            ends_.push_back({segment.end.x, segment.end.y, segment.end.z});
        }
        for (int k = 0; k < ends_.size(); ++k)
            tree_.insert(ends_.data(), k);
    }

    void chainAll(kp::vector<kp::Reference<Polyline>>& out)
    {
        for (int s = 0; s < numSegments_; ++s) {
            if (used_.test(s))
                continue;
            used_.setBit(s);
            std::deque<PointFlt> chain {endPoint(2 * s), endPoint(2 * s + 1)};
            while (extend(chain, ChainEnd::front)) { }
            while (extend(chain, ChainEnd::back)) { }
            closeIfEndsMeet(chain);
            out.push_back(polylineOf(chain));
        }
    }

private:
    PointFlt endPoint(int k) const { return PointFlt(ends_[k].x, ends_[k].y, ends_[k].z); }
    static int otherEnd(int k) { return k % 2 == 0 ? k + 1 : k - 1; }

    bool joins(const PointFlt& a, const PointFlt& b) const
    {
        return BoundingBox(a, tol_).contains(b) && kpLinear::distance2(a, b) < bound2_;
    }

    // Adds the far end of the nearest segment that joins the chain at that end; false when none does.
    bool extend(std::deque<PointFlt>& chain, ChainEnd end)
    {
        const bool front = end == ChainEnd::front;
        const PointFlt& e = front ? chain.front() : chain.back();
        const PointFlt& neighbour = front ? chain[1] : chain[chain.size() - 2];
        const std::optional<int> next = nextSegmentEnd(e, neighbour);
        if (!next)
            return false;
        used_.setBit(*next / 2);
        const PointFlt far = endPoint(otherEnd(*next));
        if (front)
            chain.push_front(far);
        else
            chain.push_back(far);
        return true;
    }

    // The end point nearest e, of a segment not yet used, that joins e. A segment that goes back over the chain's
    // last one, from e to its neighbour, is a copy of it and is dropped.
    std::optional<int> nextSegmentEnd(const PointFlt& e, const PointFlt& neighbour)
    {
        tree_.searchAll(ends_.data(), BoundingBox(e, tol_), found_);
        const kpLinear::VectorFlt outward = kpLinear::NormalT<float, 3>(e - neighbour).vector();
        const float lastLength = kpLinear::distance(e, neighbour);
        std::optional<int> nearest;
        float best = bound2_;
        for (int k : found_) {
            const int s = k / 2;
            if (used_.test(s))
                continue;
            int nearEnd = k;
            if (kpLinear::distance2(e, endPoint(otherEnd(k))) < kpLinear::distance2(e, endPoint(k)))
                nearEnd = otherEnd(k);
            const PointFlt nearPoint = endPoint(nearEnd);
            const PointFlt farPoint = endPoint(otherEnd(nearEnd));
            const kpLinear::VectorFlt along = kpLinear::NormalT<float, 3>(farPoint - nearPoint).vector();
            const float copyTol = copyTolFraction * std::min(lastLength, kpLinear::distance(nearPoint, farPoint));
            const bool goesBack = kpLinear::dot(outward, along) < 0;
            if (goesBack && kpLinear::equivalent(nearPoint, e, copyTol) &&
                kpLinear::equivalent(farPoint, neighbour, copyTol)) {
                used_.setBit(s);
                continue;
            }
            const float d = kpLinear::distance2(e, nearPoint);
            if (d < best) {
                best = d;
                nearest = nearEnd;
            }
        }
        return nearest;
    }

    // Ends that join close the chain into a loop; it is then closed by position, as a polyline is.
    void closeIfEndsMeet(std::deque<PointFlt>& chain) const
    {
        if (chain.size() >= 3 && joins(chain.front(), chain.back()))
            chain.back() = chain.front();
    }

    static kp::Reference<Polyline> polylineOf(const std::deque<PointFlt>& chain)
    {
        kp::vector<PolylineVertex> vertices;
        vertices.reserve(static_cast<int>(chain.size()));
        for (const PointFlt& p : chain)
            vertices.push_back({kpLinear::Point(p), static_cast<double>(vertices.size())});
        return kp::makeReference<Polyline>(vertices.size(), vertices.data());
    }

    int numSegments_;
    kp::vector<MeshVertex> ends_;
    KDTree tree_;
    BitVector used_;
    float tol_;
    float bound2_;
    std::vector<int> found_;
};

} // namespace

void MergeSegments::operator()(
    kp::vector<kp::Reference<Polyline>>& out, const std::deque<Segment>& segments, float tol) const
{
    out.clear();
    SegmentChainer chainer(segments, tol);
    chainer.chainAll(out);
}

} // namespace kpGeom
