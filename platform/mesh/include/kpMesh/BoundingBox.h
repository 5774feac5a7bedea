#pragma once

#include <kp/Export.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace kpGeom {

/// A closed box aligned with the axes, in floats: the minimum x, y, z, then the maximum x, y, z. The box of the
/// octrees, of triangles and of the queries against them.
///
/// Every test includes the faces: a point on a face is contained, and boxes that touch intersect. A box is invalid
/// (empty) when its minimum is above its maximum on some axis; `setInvalid` gives the empty box that any extension
/// replaces, and the default box is that one. An invalid box contains no point and meets no box.
class BoundingBox {
public:
    kpLinear::PointFlt min;
    kpLinear::PointFlt max;

    /// The empty box, as `setInvalid` leaves it.
    BoundingBox() { setInvalid(); }
    /// The box with these bounds, taken as given.
    BoundingBox(const kpLinear::PointFlt& minimum, const kpLinear::PointFlt& maximum) : min(minimum), max(maximum) { }
    /// The box of the single point p.
    explicit BoundingBox(const kpLinear::PointFlt& p) : min(p), max(p) { }
    /// The cube centred at p that reaches `halfSize` along each axis: every point within that distance of p lies in
    /// it.
    BoundingBox(const kpLinear::PointFlt& p, float halfSize)
        : min(p.x - halfSize, p.y - halfSize, p.z - halfSize), max(p.x + halfSize, p.y + halfSize, p.z + halfSize)
    {
    }

    /// Bound i of the six: 0, 1, 2 the minimum x, y, z, then 3, 4, 5 the maximum x, y, z.
    float operator[](int i) const
    {
        assert(i >= 0 && i < 6);
        return i < 3 ? min[i] : max[i - 3];
    }

    /// Makes the box empty: the largest float as minimum and its negative as maximum, so that the first `extend`
    /// makes it that point or box.
    void setInvalid()
    {
        constexpr float largest = std::numeric_limits<float>::max();
        min = kpLinear::PointFlt(largest, largest, largest);
        max = kpLinear::PointFlt(-largest, -largest, -largest);
    }
    /// All six bounds 0: the box of the origin.
    void zero()
    {
        min = kpLinear::PointFlt(0, 0, 0);
        max = kpLinear::PointFlt(0, 0, 0);
    }
    /// Whether the minimum is at most the maximum on every axis.
    bool isValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }

    /// Grows the box to hold p. A coordinate that is NaN changes nothing.
    void extend(const kpLinear::PointFlt& p)
    {
        for (int i = 0; i < 3; ++i) {
            if (p[i] < min[i])
                min[i] = p[i];
            if (p[i] > max[i])
                max[i] = p[i];
        }
    }
    /// Grows the box to hold `other`; an invalid `other` changes nothing.
    void extend(const BoundingBox& other)
    {
        for (int i = 0; i < 3; ++i) {
            if (other.min[i] < min[i])
                min[i] = other.min[i];
            if (other.max[i] > max[i])
                max[i] = other.max[i];
        }
    }
    /// Moves every face outwards by `amount` (inwards when it is negative). An invalid box stays invalid for any
    /// amount below the largest float.
    void extend(float amount)
    {
        for (int i = 0; i < 3; ++i) {
            min[i] -= amount;
            max[i] += amount;
        }
    }

    /// Grows the box about its centre into the smallest cube that holds it: every side becomes the longest one.
    /// The bounds are rounded outwards, so the cube holds the box exactly. An invalid box is left as it is.
    KPGEOM_API void extendToCube();

    /// Replaces the box by the box of its eight corners mapped by m (points on the left), rounded outwards, so that
    /// it holds the image of the box. An invalid box is left as it is.
    KPGEOM_API void transform(const kpLinear::AffineMatrix& m);
    KPGEOM_API void transform(const kpLinear::AffineMatrixFlt& m);

    /// Whether p lies in the box: minimum <= p <= maximum on every axis.
    bool contains(const kpLinear::PointFlt& p) const
    {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    /// Whether `other` lies in the box, faces included: bound by bound comparisons, so a box with a NaN bound lies
    /// in no box, and an invalid box holds no valid one.
    bool contains(const BoundingBox& other) const
    {
        return min.x <= other.min.x && other.max.x <= max.x && min.y <= other.min.y && other.max.y <= max.y &&
            min.z <= other.min.z && other.max.z <= max.z;
    }
    /// Whether the two boxes share a point; boxes that touch do.
    bool intersects(const BoundingBox& other) const { return intersects2D(other) && overlaps(other, 2); }
    /// Whether the two boxes share a point in x and y, whatever their z ranges.
    bool intersects2D(const BoundingBox& other) const { return overlaps(other, 0) && overlaps(other, 1); }

    /// The squared distance from p to the nearest point of the box, 0 when the box contains p. Computed in
    /// double from the float bounds. Meaningless for an invalid box.
    double distance2(const kpLinear::PointFlt& p) const
    {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            const double gap = std::max({double(min[i]) - double(p[i]), double(p[i]) - double(max[i]), 0.0});
            sum += gap * gap;
        }
        return sum;
    }
    /// The distance from p to the nearest point of the box, 0 when the box contains p.
    double distance(const kpLinear::PointFlt& p) const { return std::sqrt(distance2(p)); }

    /// The centre, halfway between the bounds on each axis. Computed as 0.5 min + 0.5 max, which neither
    /// overflows nor depends on anything but the two bounds: the octrees split their boxes there.
    kpLinear::PointFlt center() const
    {
        return kpLinear::PointFlt(
            0.5f * min.x + 0.5f * max.x, 0.5f * min.y + 0.5f * max.y, 0.5f * min.z + 0.5f * max.z);
    }
    /// Half the extent along each axis: the vector from the centre to the maximum corner.
    kpLinear::VectorFlt halfDiagonal() const { return 0.5f * (max - min); }

    /// Corner i (0 to 7): bit 0 of i picks the maximum x, bit 1 the maximum y, bit 2 the maximum z.
    kpLinear::PointFlt getPoint(int i) const
    {
        assert(i >= 0 && i < 8);
        return kpLinear::PointFlt((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    }

    friend bool operator==(const BoundingBox& a, const BoundingBox& b) { return a.min == b.min && a.max == b.max; }

private:
    bool overlaps(const BoundingBox& other, int axis) const
    {
        return min[axis] <= other.max[axis] && other.min[axis] <= max[axis];
    }
};

/// Whether each of the six bounds of a differs from that of b by at most `tol`. Two boxes made invalid by
/// `setInvalid` are equivalent.
inline bool equivalent(const BoundingBox& a, const BoundingBox& b, float tol)
{
    for (int i = 0; i < 6; ++i)
        if (!(std::abs(a[i] - b[i]) <= tol))
            return false;
    return true;
}

} // namespace kpGeom
