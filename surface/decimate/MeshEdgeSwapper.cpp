#include <kpGeom/surface/MeshEdgeSwapper.h>

#include "EdgeFlipTests.h"

#include <kpLinear/Plane.h>
#include <kpLinear/Tolerances.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kpGeom {

namespace {

using kpLinear::Normal;
using kpLinear::Point;

/// A crease may move by less than this when an edge flips (2.5 degrees).
constexpr double featureAngleTol = 0.04363323129985824;

/// The corners around the edge of e = a → b: c closes e's triangle (a, b, c), d the twin's triangle (b, a, d).
struct EdgeQuad {
    Point a, b, c, d;

    explicit EdgeQuad(TopoMeshEdge e)
        : a(e.vertex().point()),
          b(e.next().vertex().point()),
          c(e.prev().vertex().point()),
          d(e.twin().prev().vertex().point())
    {
    }
};

/// The unit normal of the triangle (p, q, r) in its winding; invalid when the triangle has no area.
Normal triangleNormal(const Point& p, const Point& q, const Point& r)
{
    return Normal(cross(r - q, p - q));
}

/// The angle at `apex` between the directions to p and q.
double cornerAngle(const Point& apex, const Point& p, const Point& q)
{
    return kpLinear::angle(Normal(p - apex), Normal(q - apex));
}

/// The signed dihedral angle at the edge p–q between the triangles (p, q, r) and (q, p, s): the angle between
/// their normals, negative when s lies above the plane of the first. Undefined (false) when either triangle is
/// degenerate.
bool signedDihedralAngle(const Point& p, const Point& q, const Point& r, const Point& s, double& angle)
{
    const Normal n1 = triangleNormal(p, q, r);
    const Normal n2 = triangleNormal(q, p, s);
    angle = 0.0;
    if (!n1.isValid() || !n2.isValid())
        return false;
    angle = kpLinear::angle(n1, n2);
    if (kpLinear::isAbove(s, kpLinear::Plane(p, n1), kpLinear::epsilonTol))
        angle = -angle;
    return true;
}

// The criteria below decide from unnormalised products first, and take the angles only where that is too close
// to call: a decision by more than this, relative to the products' lengths, is the decision that the angles
// give, whose rounding is some million times smaller.
constexpr double clearMargin = 1e-9;

/// Whether a squared length lets a vector be normalised directly: neither zero nor beyond range nor NaN.
bool normalLength2(double length2)
{
    return length2 >= std::numeric_limits<double>::min() && length2 <= std::numeric_limits<double>::max();
}

/// An angle as a rotation (cos, sin) scaled by a positive length: the product of two adds their angles.
struct Turn {
    double x, y;
};

Turn operator*(const Turn& s, const Turn& t)
{
    return {s.x * t.x - s.y * t.y, s.x * t.y + s.y * t.x};
}

/// The angle between the directions u and v as a turn.
inline Turn turnBetween(const kpLinear::Vector& u, const kpLinear::Vector& v)
{
    return {dot(u, v), cross(u, v).length()};
}

/// The half of the circle a turn points into, 0 for angles in (0, pi), 1 for (pi, 2 pi); -1 near the real axis.
int halfOf(const Turn& t, double length)
{
    if (t.y > clearMargin * length)
        return 0;
    if (t.y < -clearMargin * length)
        return 1;
    return -1;
}

/// Compares the angles in [0, 2 pi) of two turns: -1 when the first is clearly smaller, 1 when clearly larger,
/// 0 when they are too close to tell, or a turn is near the real axis or has no finite length.
int compareTurns(const Turn& s, const Turn& t)
{
    const double ls = std::sqrt(s.x * s.x + s.y * s.y);
    const double lt = std::sqrt(t.x * t.x + t.y * t.y);
    if (!(ls > 0.0 && lt > 0.0 && ls <= std::numeric_limits<double>::max() && lt <= std::numeric_limits<double>::max()))
        return 0;
    const int hs = halfOf(s, ls);
    const int ht = halfOf(t, lt);
    if (hs < 0 || ht < 0)
        return 0;
    if (hs != ht)
        return hs < ht ? -1 : 1;
    // Within one half the angles differ by less than pi, so the sine of the difference has its sign.
    const double sine = s.x * t.y - s.y * t.x;
    const double margin = clearMargin * ls * lt;
    if (sine > margin)
        return -1;
    if (sine < -margin)
        return 1;
    return 0;
}

bool isInteriorLiveEdge(TopoMeshEdge e)
{
    return e.alive() && e.twin();
}

bool flipIfWanted(TopoMesh& mesh, TopoMeshEdge e, MeshEdgeSwapper& swapper)
{
    return swapper.shouldSwap(e) && mesh.swapEdge(e);
}

int swapEdgesPass(TopoMesh& mesh, MeshEdgeSwapper& swapper)
{
    int flips = 0;
    // A flip relinks the half-edge but leaves it in its place in the list, so the walk goes on from it.
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.listNext()) {
        if (!e.twin() || !(e < e.twin()))
            continue;
        if (flipIfWanted(mesh, e, swapper))
            ++flips;
    }
    return flips;
}

int swapEdgeSetPass(TopoMesh& mesh, const TopoMeshEdgeSet& edges, MeshEdgeSwapper& swapper)
{
    int flips = 0;
    for (const TopoMeshEdge e : edges)
        if (isInteriorLiveEdge(e) && flipIfWanted(mesh, e, swapper))
            ++flips;
    return flips;
}

void announceFlips(TopoMesh& mesh, int flips)
{
    if (flips == 0)
        return;
    TopoMeshModification notice(mesh, 1);
    mesh.modified(notice);
}

template <class Pass> int swapRepeatedly(TopoMesh& mesh, Pass pass)
{
    int total = 0;
    for (int passes = 0; passes < maxSwapPasses; ++passes) {
        const int flips = pass();
        if (flips == 0)
            break;
        total += flips;
    }
    announceFlips(mesh, total);
    return total;
}

} // namespace

MeshEdgeSwapper::MeshEdgeSwapper() = default;

MeshEdgeSwapper::~MeshEdgeSwapper()
{
    clearVetoSignal();
}

MeshEdgeSwapper::VetoSignal& MeshEdgeSwapper::getVetoSignal()
{
    if (!vetoSignal_)
        vetoSignal_ = std::make_unique<VetoSignal>();
    return *vetoSignal_;
}

void MeshEdgeSwapper::clearVetoSignal()
{
    vetoSignal_.reset();
}

bool MeshEdgeSwapper::shouldSwap(TopoMeshEdge e)
{
    if (!vetoSignal_ || !vetoSignal_->isConnected() || !e || !e.twin())
        return false;
    bool veto = false;
    vetoSignal_->emit(e, veto);
    return !veto;
}

bool flip::lowersOppositeAngleSum(const Point& a, const Point& b, const Point& c, const Point& d)
{
    // The four sides of the quadrilateral give all eight corner directions: the angle at b lies between c - b and
    // d - b, which are -(b - c) and -(b - d) to the last bit, and a product of two reversed sides is the product
    // of the sides. So the turn at b is the one between b - c and b - d, and the turn at a the one between a - c
    // and a - d.
    const kpLinear::Vector ca = a - c;
    const kpLinear::Vector cb = b - c;
    const kpLinear::Vector da = a - d;
    const kpLinear::Vector db = b - d;
    if (normalLength2(ca.length2()) && normalLength2(cb.length2()) && normalLength2(da.length2()) &&
        normalLength2(db.length2())) {
        const Turn atC = turnBetween(ca, cb);
        const Turn atD = turnBetween(da, db);
        const Turn atB = turnBetween(cb, db);
        const Turn atA = turnBetween(ca, da);
        const int order = compareTurns(atB * atA, atC * atD);
        if (order != 0)
            return order < 0;
    }
    const double oldSum = cornerAngle(c, a, b) + cornerAngle(d, a, b);
    const double newSum = cornerAngle(b, c, d) + cornerAngle(a, c, d);
    // Strictly lower, so that NaN sums refuse too: they compare false either way, so allowing every flip where
    // newSum >= oldSum is false would let a flip and its undoing through alike, and passes would flip the edge
    // for ever.
    return newSum < oldSum;
}

void MeshEdgeSwapper::minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto)
{
    const EdgeQuad q(e);
    if (!flip::lowersOppositeAngleSum(q.a, q.b, q.c, q.d))
        veto = true;
}

void MeshEdgeSwapper::preserveBoundary(TopoMeshEdge e, bool& veto)
{
    const TopoMeshVertex a = e.vertex();
    const TopoMeshVertex b = e.next().vertex();
    const TopoMeshVertex c = e.prev().vertex();
    const TopoMeshVertex d = e.twin().prev().vertex();
    if ((a.onBoundary() && b.onBoundary()) || (c.onBoundary() && d.onBoundary()))
        veto = true;
}

void MeshEdgeSwapper::preserveFeatures(TopoMeshEdge e, bool& veto)
{
    const EdgeQuad q(e);
    double before = 0.0;
    double after = 0.0;
    const bool defined =
        signedDihedralAngle(q.a, q.b, q.c, q.d, before) && signedDihedralAngle(q.d, q.c, q.a, q.b, after);
    if (!(defined && std::abs(before - after) < featureAngleTol))
        veto = true;
}

bool flip::keepsFacing(const Point& a, const Point& b, const Point& c, const Point& d)
{
    // The normals' directions, unnormalised: a clear sign of their product decides.
    const kpLinear::Vector toN1 = cross(b - d, c - d);
    const kpLinear::Vector toN2 = cross(c - d, a - d);
    const double length2N1 = toN1.length2();
    const double length2N2 = toN2.length2();
    if (normalLength2(length2N1) && normalLength2(length2N2)) {
        const double cosine = dot(toN1, toN2);
        const double margin = clearMargin * std::sqrt(length2N1) * std::sqrt(length2N2);
        if (cosine > margin)
            return true;
        if (cosine < -margin)
            return false;
    }
    const Normal n1 = triangleNormal(c, d, b);
    const Normal n2 = triangleNormal(a, d, c);
    return n1.isValid() && n2.isValid() && !(kpLinear::angle(n1, n2) > std::numbers::pi / 2);
}

void MeshEdgeSwapper::preventFoldover(TopoMeshEdge e, bool& veto)
{
    const EdgeQuad q(e);
    if (!flip::keepsFacing(q.a, q.b, q.c, q.d))
        veto = true;
}

int meshSwapEdgesOnce(TopoMesh& mesh, MeshEdgeSwapper& swapper)
{
    const int flips = swapEdgesPass(mesh, swapper);
    announceFlips(mesh, flips);
    return flips;
}

int meshSwapEdgesOnce(TopoMesh& mesh, const TopoMeshEdgeSet& edges, MeshEdgeSwapper& swapper)
{
    const int flips = swapEdgeSetPass(mesh, edges, swapper);
    announceFlips(mesh, flips);
    return flips;
}

int meshSwapEdgesRepeatedly(TopoMesh& mesh, MeshEdgeSwapper& swapper)
{
    return swapRepeatedly(mesh, [&] { return swapEdgesPass(mesh, swapper); });
}

int meshSwapEdgesRepeatedly(TopoMesh& mesh, const TopoMeshEdgeSet& edges, MeshEdgeSwapper& swapper)
{
    return swapRepeatedly(mesh, [&] { return swapEdgeSetPass(mesh, edges, swapper); });
}

} // namespace kpGeom
