#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Range.h>
#include <kpMesh/Polyline.h>

namespace kpGeom {

/// The bounding boxes of the segments of a polyline, segment i running from vertex i to vertex i + 1, built together
/// on the first request.
///
/// The cache points to the polyline, which must outlive it, and owns only its boxes: a copy shares the polyline and
/// copies the boxes. The boxes describe the polyline as it was when they were built; after changing the polyline,
/// call `initialize` again.
class KPGEOM_API PolylineBBoxCache {
public:
    /// A cache of no polyline; call `initialize` before asking for a box.
    PolylineBBoxCache() = default;
    explicit PolylineBBoxCache(const Polyline& polyline);

    /// Points the cache to `polyline` and drops the boxes it holds; the next request builds them again.
    void initialize(const Polyline& polyline);

    /// The polyline of the cache; null for a default cache.
    const Polyline* getPolyline() const { return polyline_; }

    /// The box of the two end vertices of segment `segment`, which must be at least 0 and below the number of
    /// vertices less one. The first request builds the boxes of all segments, linear in the vertices; later ones
    /// cost nothing.
    const kpLinear::Range3d& getSegmentBBox(int segment);

private:
    const Polyline* polyline_ = nullptr;
    kp::vector<kpLinear::Range3d> boxes_;
};

} // namespace kpGeom
