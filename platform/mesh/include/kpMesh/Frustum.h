#pragma once

#include <kp/Export.h>
#include <kpLinear/Line.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>

#include <array>
#include <cassert>

namespace kpGeom {

/// A view volume bounded by six planes: the truncated pyramid of a perspective view, or the box of a parallel one.
///
/// Corners 0 to 3 form the near face and corners 4 to 7 the far face, corner k + 4 lying behind corner k. The
/// six faces, in the order of `getPlane`, are (0, 1, 2, 3), (0, 4, 5, 1), (3, 7, 4, 0), (2, 1, 5, 6), (3, 7, 6, 2)
/// and (6, 7, 4, 5). Each plane passes through the centre of its face, and its normal points out of the frustum
/// whichever way the corners wind, so a point inside is below every plane. A face that has collapsed to a line
/// or a point has an invalid plane, which evaluates to 0 everywhere and so excludes nothing.
class KPGEOM_API Frustum {
public:
    static constexpr int numFaces = 6;
    /// The corners of each face, in order.
    static constexpr int faceCorners[numFaces][4] = {
        {0, 1, 2, 3}, {0, 4, 5, 1}, {3, 7, 4, 0}, {2, 1, 5, 6}, {3, 7, 6, 2}, {6, 7, 4, 5}};

    /// The frustum of these corners, in the order above.
    explicit Frustum(const std::array<kpLinear::Point, 8>& corners);

    /// Corner i of 8, in the order above.
    const kpLinear::Point& getCorner(int i) const
    {
        assert(i >= 0 && i < 8);
        return corners_[i];
    }
    const std::array<kpLinear::Point, 8>& getCorners() const { return corners_; }

    /// The plane of face i, its normal pointing out of the frustum.
    const kpLinear::Plane& getPlane(int i) const
    {
        assert(i >= 0 && i < numFaces);
        return planes_[i];
    }

    /// The viewing direction: the unit vector from the centre of the near face to the centre of the far face,
    /// zero when the two centres coincide.
    kpLinear::Vector getVector() const;
    /// The central ray: from the centre of the near face along `getVector`.
    kpLinear::Line getRay() const;

private:
    kpLinear::Point nearCentre() const;
    kpLinear::Point farCentre() const;

    std::array<kpLinear::Point, 8> corners_;
    std::array<kpLinear::Plane, numFaces> planes_;
};

} // namespace kpGeom
