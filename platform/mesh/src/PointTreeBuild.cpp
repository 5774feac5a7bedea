#include "PointTreeBuild.h"

#include <limits>

namespace kpGeom::detail {

namespace {

// The root is padded by this fraction of its side, so that the given points do not all sit on its faces.
constexpr float padFraction = 1.0f / 1024;
// The padding is also at least this fraction of the largest coordinate, some ulps, so that the root of points
// far from the origin can be split.
constexpr float relativePad = 1.0f / (1 << 20);
// The half side of the root of coincident points at the origin: any positive size will do, and a normal float
// keeps the splits exact.
constexpr float smallestHalfSide = 1e-30f;

bool isFinite(const BoundingBox& box)
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(box[i]))
            return false;
    return true;
}

} // namespace

BoundingBox pointTreeRoot(int count, const MeshVertex* points, const BoundingBox& box)
{
    BoundingBox root;
    if (box.isValid() && isFinite(box))
        root = box;
    for (int i = 0; i < count; ++i)
        if (isFinite(points[i]))
            root.extend(pointOf(points[i]));
    if (!root.isValid())
        root.zero();

    root.extendToCube();
    float largest = 0;
    for (int i = 0; i < 6; ++i)
        largest = std::max(largest, std::abs(root[i]));
    const float side = root.max.x - root.min.x;
    root.extend(std::max({side * padFraction, largest * relativePad, smallestHalfSide}));

    // Points near the largest float would pad to infinity; the root stays finite, and still holds them.
    constexpr float limit = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        root.min[axis] = std::max(root.min[axis], -limit);
        root.max[axis] = std::min(root.max[axis], limit);
    }
    return root;
}

} // namespace kpGeom::detail
