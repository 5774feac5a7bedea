/*
 * Turns eight corners into one outward-facing plane per face, and derives the centres of the two
 * ends and the direction between them. Corners 0 to 3 must be the near end and 4 to 7 the far end,
 * because the centre, direction and ray methods rely on that order.
 */
#include <kpMesh/Frustum.h>

namespace kpGeom {

namespace {

kpLinear::Point centroid(const std::array<kpLinear::Point, 8>& corners, int first, int count)
{
    kpLinear::Vector sum = kpLinear::Vector::zero;
    for (int k = first; k < first + count; ++k)
        sum += kpLinear::Vector(corners[k]);
    return kpLinear::Point(sum / double(count));
}

} // namespace

Frustum::Frustum(const std::array<kpLinear::Point, 8>& corners) : corners_(corners)
{
    const kpLinear::Point centre = centroid(corners_, 0, 8);
    for (int face = 0; face < numFaces; ++face) {
        const kpLinear::Point& a = corners_[faceCorners[face][0]];
        const kpLinear::Point& b = corners_[faceCorners[face][1]];
        const kpLinear::Point& c = corners_[faceCorners[face][2]];
        const kpLinear::Point& d = corners_[faceCorners[face][3]];
        // The mean of all four corners, so that the plane of a warped face passes through its
        // middle instead of favouring three corners.
        const kpLinear::Point faceCentre = kpLinear::Point(
            (kpLinear::Vector(a) + kpLinear::Vector(b) + kpLinear::Vector(c) + kpLinear::Vector(d)) / 4.0);
        // The cross product of the diagonals is the area normal of the quad, also of a slightly warped one, and
        // stays nonzero when two corners of the face coincide.
        kpLinear::Vector normal = cross(c - a, d - b);
        // The corners may wind either way round. A negative product means that the normal points
        // towards the centre of the frustum, so it is reversed to point outwards.
        if (dot(normal, faceCentre - centre) < 0)
            normal = -normal;
        planes_[face] = kpLinear::Plane(faceCentre, kpLinear::Normal(normal));
    }
}

kpLinear::Point Frustum::nearCentre() const
{
    return centroid(corners_, 0, 4);
}

kpLinear::Point Frustum::farCentre() const
{
    return centroid(corners_, 4, 4);
}

kpLinear::Vector Frustum::getVector() const
{
    return kpLinear::Normal(farCentre() - nearCentre()).vector();
}

kpLinear::Line Frustum::getRay() const
{
    return kpLinear::Line(nearCentre(), kpLinear::Normal(farCentre() - nearCentre()));
}

} // namespace kpGeom
