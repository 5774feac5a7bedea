// Which boundaries to reverse so that the two boundaries of every seam run opposite ways: a two-colouring of the
// graph of boundaries joined by seams, where a seam whose boundaries run the same way asks for different colours.

#include "LineTopologyImpl.h"

#include <kp/Map.h>

#include <deque>

namespace kpGeom {

using Impl = MeshLineTopology::TopologyAlg::Impl;

namespace {

class OrientationSolver {
public:
    explicit OrientationSolver(Impl& topology) : topology_(topology) { }

    bool run()
    {
        const int n = topology_.numBoundaries();
        BitVector& reversed = topology_.orientation;
        reversed = BitVector(n);
        if (n <= 1)
            return true;
        for (const Impl::RegionList& list : topology_.regions)
            for (const Impl::Region& r : list) {
                // Seams between the same two boundaries must agree on their relative direction.
                const auto [it, added] = sameDirection_[r.bnd1].try_emplace(r.bnd2, r.sameDirection);
                if (!added && it->second != r.sameDirection)
                    return false;
            }
        visited_ = BitVector(n);
        for (int b = 0; b < n; ++b)
            if (!visited_.test(b) && !propagate(b))
                return false;
        // At most half the boundaries are reversed; exactly half stay as they are.
        if (reversed.count() > n / 2)
            for (int b = 0; b < n; ++b)
                reversed.assignBit(b, !reversed.test(b));
        return true;
    }

private:
    // Breadth first over the boundaries joined by seams; the start keeps its direction.
    bool propagate(int start)
    {
        BitVector& reversed = topology_.orientation;
        std::deque<int> queue {start};
        visited_.setBit(start);
        while (!queue.empty()) {
            const int b = queue.front();
            queue.pop_front();
            const auto seams = sameDirection_.find(b);
            if (seams == sameDirection_.end())
                continue;
            for (const auto& [c, same] : seams->second) {
                const bool wanted = reversed.test(b) != same;
                if (reversed.test(c) != wanted) {
                    // A cycle with an odd number of same-direction seams.
                    if (visited_.test(c))
                        return false;
                    reversed.assignBit(c, wanted);
                }
                if (!visited_.test(c)) {
                    visited_.setBit(c);
                    queue.push_back(c);
                }
            }
        }
        return true;
    }

    Impl& topology_;
    kp::map<int, kp::map<int, bool>> sameDirection_;
    BitVector visited_;
};

} // namespace

bool orientBoundaries(Impl& topology)
{
    return OrientationSolver(topology).run();
}

} // namespace kpGeom
