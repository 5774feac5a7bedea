#include <kpGeom/kernel/PolylineBBoxCache.h>

#include <cassert>

namespace kpGeom {

PolylineBBoxCache::PolylineBBoxCache(const Polyline& polyline) : polyline_(&polyline) { }

void PolylineBBoxCache::initialize(const Polyline& polyline)
{
    polyline_ = &polyline;
    boxes_.clear();
}

const kpLinear::Range3d& PolylineBBoxCache::getSegmentBBox(int segment)
{
    assert(polyline_);
    // A polyline of fewer than two vertices has no box to build, so it is looked at again on every request.
    if (boxes_.empty() && polyline_->getNumVertices() > 1) {
        boxes_.resize(polyline_->getNumVertices() - 1);
        for (int i = 0; i < boxes_.size(); ++i) {
            boxes_[i].set(polyline_->getVertex(i).point);
            boxes_[i].include(polyline_->getVertex(i + 1).point);
        }
    }
    assert(segment >= 0 && segment < boxes_.size());
    return boxes_[segment];
}

} // namespace kpGeom
