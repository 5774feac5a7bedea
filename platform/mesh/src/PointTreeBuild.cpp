#include "PointTreeBuild.h"

#include <algorithm>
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

// Whether the closed box holds every finite point, so that extending it by them would change nothing; decided in
// chunks on the pool. The box given is mostly that of the points.
bool holdsAll(const BoundingBox& box, int count, const MeshVertex* points)
{
    constexpr int numChunks = 64;
    bool outside[numChunks] = {};
    forEachPart(numChunks, [&](int chunk) {
        const int end = kpUtil::ThreadedAlgBase::getBeginIndex(chunk + 1, numChunks, count);
        for (int i = kpUtil::ThreadedAlgBase::getBeginIndex(chunk, numChunks, count); i < end; ++i) {
            const MeshVertex& p = points[i];
            const bool within = box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y &&
                box.min.z <= p.z && p.z <= box.max.z;
            outside[chunk] = outside[chunk] || (!within && detail::isFinite(p));
        }
    });
    return std::none_of(outside, outside + numChunks, [](bool o) { return o; });
}

} // namespace

BoundingBox pointTreeRoot(int count, const MeshVertex* points, const BoundingBox& box)
{
    BoundingBox root;
    if (box.isValid() && isFinite(box))
        root = box;
    if (!(root.isValid() && count >= parallelFrom && holdsAll(root, count, points)))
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
