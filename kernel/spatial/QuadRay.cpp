#include <kpGeom/kernel/QuadRay.h>

#include "Float4.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kpGeom {

using kpLinear::PointFlt;
using kpLinear::VectorFlt;

namespace {

constexpr QuadRay::Lanes everyLane(float x)
{
    return {{x, x, x, x}};
}

constexpr QuadRay::Lanes everyLaneBits(std::uint32_t bits)
{
    return everyLane(std::bit_cast<float>(bits));
}

constexpr float infinity = std::numeric_limits<float>::infinity();

bool isFinite(const VectorFlt& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The t interval over which the rays lie in one slab of a box.
struct Slab {
    Float4 entry;
    Float4 exit;
};

// The same vector in every lane, by component.
struct Broadcast3 {
    explicit Broadcast3(const VectorFlt& v)
        : x(Float4::broadcast(v.x)), y(Float4::broadcast(v.y)), z(Float4::broadcast(v.z))
    {
    }
    Float4 x, y, z;
};

// One vector per lane, by component.
struct Lanes3 {
    Float4 x, y, z;
};

Float4 dot(const Lanes3& a, const Broadcast3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Lanes3 cross(const Lanes3& a, const Broadcast3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

constinit const QuadRay::Lanes QuadRay::maxfloat = everyLane(std::numeric_limits<float>::max());
constinit const QuadRay::Lanes QuadRay::zero = everyLane(0.0f);
constinit const QuadRay::Lanes QuadRay::sgn_mask = everyLaneBits(0x80000000u);
constinit const QuadRay::Lanes QuadRay::abs_mask = everyLaneBits(0x7fffffffu);
constinit const QuadRay::Lanes QuadRay::eps = everyLane(kpLinear::epsilonTolFlt);
// Read by every tracing thread; written only while none runs.
constinit QuadRay::Lanes QuadRay::cullDistance = everyLane(kpLinear::epsilonTolFlt);

void QuadRay::setBackfaceCullDistance(float distance)
{
    cullDistance = everyLane(distance);
}

QuadRay::QuadRay(const PointFlt& origin, const VectorFlt& d0, const VectorFlt& d1, const VectorFlt& d2,
    const VectorFlt& d3, bool findNearestHit)
    : origin_(origin), meanDirection_(0.25f * (((d0 + d1) + d2) + d3)), findNearestHit_(findNearestHit)
{
    const VectorFlt* directions[numLanes] = {&d0, &d1, &d2, &d3};
    const bool originFinite = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
    finiteLanes_ = 0;
    for (int lane = 0; lane < numLanes; ++lane) {
        const VectorFlt& d = *directions[lane];
        for (int axis = 0; axis < 3; ++axis) {
            direction_[axis][lane] = d[axis];
            // Divided once per packet, so that the box tests follow exactly the ray that the triangle tests see.
            inverse_[axis][lane] = 1.0f / d[axis];
        }
        t_[lane] = maxfloat.lane[lane];
        if (originFinite && isFinite(d))
            finiteLanes_ |= 1u << lane;
    }
}

std::uint32_t QuadRay::searchingLanes() const
{
    return findNearestHit_ ? finiteLanes_ : finiteLanes_ & ~hitMask_;
}

void QuadRay::intersect(const BoundingBox& box, kpUtil::BitField32& lanes) const
{
    lanes.clearAll();
    LaneSet live = searchingLanes();
    if (!live)
        return;
    const auto slab = [&](int axis) {
        const Float4 inverse = Float4::load(inverse_[axis]);
        const Float4 toMin = Float4::broadcast(box.min[axis] - origin_[axis]) * inverse;
        const Float4 toMax = Float4::broadcast(box.max[axis] - origin_[axis]) * inverse;
        // A ray parallel to the slab that starts on one of its faces gives 0 × inf, not a number: it runs in that
        // face, inside the closed slab for every t.
        const LaneSet inFace = unordered(toMin, toMax);
        return Slab {select(inFace, Float4::broadcast(-infinity), min(toMin, toMax)),
            select(inFace, Float4::broadcast(infinity), max(toMin, toMax))};
    };

    const Slab x = slab(0);
    const Slab y = slab(1);
    live &= (x.entry <= y.exit) & (y.entry <= x.exit);
    if (!live)
        return;
    Float4 entry = max(x.entry, y.entry);
    Float4 exit = min(x.exit, y.exit);
    const Slab z = slab(2);
    live &= (entry <= z.exit) & (z.entry <= exit);
    if (!live)
        return;
    entry = max(entry, z.entry);
    exit = min(exit, z.exit);
    live &= (entry < Float4::load(t_)) & (exit > Float4::broadcast(0.0f));
    lanes.setBits(live);
}

void QuadRay::intersect(const MeshTriangle& triangle, const MeshVertex* vertices)
{
    const PointFlt c0(vertices[triangle[0]].x, vertices[triangle[0]].y, vertices[triangle[0]].z);
    const PointFlt c1(vertices[triangle[1]].x, vertices[triangle[1]].y, vertices[triangle[1]].z);
    const PointFlt c2(vertices[triangle[2]].x, vertices[triangle[2]].y, vertices[triangle[2]].z);
    const VectorFlt e1 = c1 - c0;
    const VectorFlt e2 = c2 - c0;
    const VectorFlt s = origin_ - c0;
    const Lanes3 d {Float4::load(direction_[0]), Float4::load(direction_[1]), Float4::load(direction_[2])};
    const Float4 eps4 = Float4::load(eps.lane);
    const Float4 zeros = Float4::load(zero.lane);

    const Lanes3 p = cross(d, Broadcast3(e2));
    const Float4 det = dot(p, Broadcast3(e1));
    const Float4 absDet = det.abs();
    LaneSet live = finiteLanes_ & (absDet >= eps4);
    if (!live)
        return;
    // With the sign of det taken out, the barycentric bounds read the same on both faces.
    const Float4 u = dot(p, Broadcast3(s)).flipSignBy(det);
    live &= ~((absDet < u) | (u < zeros));
    if (!live)
        return;
    const VectorFlt q = cross(s, e1);
    const Float4 v = dot(d, Broadcast3(q)).flipSignBy(det);
    live &= ~((absDet < u + v) | (v < zeros));
    if (!live)
        return;
    // Only a triangle ahead of the origin can hit: the sign of t is the sign of q · e2 against det.
    const Float4 along = Float4::broadcast(dot(q, e2));
    if (!(live & ~along.flipSignBy(det).negativeSign()))
        return;
    const Float4 t = along / det;
    const LaneSet frontFaces = det >= eps4;
    const LaneSet hits = live & (t > eps4) & (frontFaces | (t >= Float4::load(cullDistance.lane)));
    if (!hits)
        return;
    hitMask_ |= hits;
    const Float4 nearest = Float4::load(t_);
    select(hits, min(nearest, t), nearest).store(t_);
}

} // namespace kpGeom
