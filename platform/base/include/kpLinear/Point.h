#pragma once

#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <concepts>
#include <limits>
#include <type_traits>

// Points, vectors and unit normals in two and three dimensions, in float or double, and homogeneous points.
//
// A point is a position, a vector a displacement: a point minus a point is a vector, a point plus a vector is a
// point, and only vectors scale. Points and vectors are rows; they multiply matrices from the left (Matrix.h).
// Conversions between float and double forms, and between points and vectors, are explicit.

namespace kpLinear {

template <class T, int N> struct PointT;
template <class T, int N> struct VectorT;
template <class T, int N> class NormalT;

namespace detail {

/// The named coordinates of a point or vector.
template <class T, int N> struct Coords;

template <class T> struct Coords<T, 2> {
    T x, y;

    Coords() = default;
    // A constructor rather than braces on the base: the static analyzer does not follow a braced base and would
    // take every coordinate for unset.
    constexpr Coords(T xCoord, T yCoord) : x(xCoord), y(yCoord) { }

    constexpr T& operator[](int i)
    {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }
    constexpr const T& operator[](int i) const
    {
        assert(i >= 0 && i < 2);
        return i == 0 ? x : y;
    }
};

template <class T> struct Coords<T, 3> {
    T x, y, z;

    Coords() = default;
    constexpr Coords(T xCoord, T yCoord, T zCoord) : x(xCoord), y(yCoord), z(zCoord) { }

    constexpr T& operator[](int i)
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    constexpr const T& operator[](int i) const
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
};

/// The value of type R (a point or vector) whose coordinate i is f(i).
template <class R, class F> constexpr R build(F f)
{
    if constexpr (R::dimension == 2)
        return R(f(0), f(1));
    else
        return R(f(0), f(1), f(2));
}

template <class R, int Axis> constexpr R unitAlong()
{
    static_assert(Axis < R::dimension, "no such axis in this dimension");
    return build<R>([](int i) { return i == Axis ? typename R::Scalar(1) : typename R::Scalar(0); });
}

template <class A, class B> constexpr bool equalCoords(const A& a, const B& b)
{
    for (int i = 0; i < A::dimension; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace detail

/// A position in N dimensions (N = 2 or 3) with coordinates x, y (and z) of type T.
///
/// The default constructor leaves the coordinates unset, so that arrays of points cost nothing to create;
/// `PointT{}` and `origin` are the origin.
template <class T, int N> struct PointT : detail::Coords<T, N> {
    static_assert(std::is_floating_point_v<T> && (N == 2 || N == 3));
    using Scalar = T;
    static constexpr int dimension = N;

    PointT() = default;
    constexpr PointT(T xCoord, T yCoord) requires(N == 2) : detail::Coords<T, N>(xCoord, yCoord) { }
    constexpr PointT(T xCoord, T yCoord, T zCoord) requires(N == 3) : detail::Coords<T, N>(xCoord, yCoord, zCoord) { }
    /// The point (p.x, p.y, 0).
    template <int M>
    explicit constexpr PointT(const PointT<T, M>& p) requires(N == 3 && M == 2) : detail::Coords<T, N>(p.x, p.y, T(0))
    {
    }
    /// Converts between float and double.
    template <class U>
    explicit constexpr PointT(const PointT<U, N>& p) requires(!std::is_same_v<U, T>)
        : PointT(detail::build<PointT>([&](int i) { return T(p[i]); }))
    {
    }
    /// The point at offset v from the origin.
    template <class U>
    explicit constexpr PointT(const VectorT<U, N>& v) : PointT(detail::build<PointT>([&](int i) { return T(v[i]); }))
    {
    }

    static const PointT origin;

    constexpr PointT& operator+=(const VectorT<T, N>& v)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] += v[i];
        return *this;
    }
    constexpr PointT& operator-=(const VectorT<T, N>& v)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] -= v[i];
        return *this;
    }

    /// Exact comparison; see `equivalent` for a comparison within a tolerance.
    friend constexpr bool operator==(const PointT& a, const PointT& b) { return detail::equalCoords(a, b); }
};

/// A displacement in N dimensions (N = 2 or 3) with coordinates x, y (and z) of type T.
///
/// The default constructor leaves the coordinates unset; `VectorT{}` and `zero` are the zero vector.
template <class T, int N> struct VectorT : detail::Coords<T, N> {
    static_assert(std::is_floating_point_v<T> && (N == 2 || N == 3));
    using Scalar = T;
    static constexpr int dimension = N;

    VectorT() = default;
    constexpr VectorT(T xCoord, T yCoord) requires(N == 2) : detail::Coords<T, N>(xCoord, yCoord) { }
    constexpr VectorT(T xCoord, T yCoord, T zCoord) requires(N == 3) : detail::Coords<T, N>(xCoord, yCoord, zCoord) { }
    /// Converts between float and double.
    template <class U>
    explicit constexpr VectorT(const VectorT<U, N>& v) requires(!std::is_same_v<U, T>)
        : VectorT(detail::build<VectorT>([&](int i) { return T(v[i]); }))
    {
    }
    /// The offset of p from the origin.
    template <class U>
    explicit constexpr VectorT(const PointT<U, N>& p) : VectorT(detail::build<VectorT>([&](int i) { return T(p[i]); }))
    {
    }

    static const VectorT zero;
    /// The unit vectors along the axes (the z axis only in 3D).
    static const VectorT xAxis;
    static const VectorT yAxis;
    static const VectorT zAxis;

    constexpr T length2() const
    {
        T sum = this->x * this->x + this->y * this->y;
        if constexpr (N == 3)
            sum += this->z * this->z;
        return sum;
    }
    T length() const { return std::sqrt(length2()); }

    /// Scales the vector to unit length. Returns false, and leaves the vector as it is, when it is zero or has a
    /// coordinate that is not finite. Tiny and huge vectors are normalised without underflow or overflow.
    bool normalize();
    /// The unit vector of this direction, an invalid normal when the vector is zero or not finite.
    NormalT<T, N> normalized() const;
    /// A vector perpendicular to this one, nonzero when this one is: this vector crossed with the axis along which
    /// it is shortest (the first such axis on a tie). Not of unit length. Zero for the zero vector.
    VectorT orthogonalVector() const requires(N == 3);

    constexpr VectorT operator-() const
    {
        return detail::build<VectorT>([&](int i) { return -(*this)[i]; });
    }
    constexpr VectorT& operator+=(const VectorT& v)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] += v[i];
        return *this;
    }
    constexpr VectorT& operator-=(const VectorT& v)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] -= v[i];
        return *this;
    }
    constexpr VectorT& operator*=(T s)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] *= s;
        return *this;
    }
    constexpr VectorT& operator/=(T s)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] /= s;
        return *this;
    }

    /// Exact comparison; see `equivalent` for a comparison within a tolerance.
    friend constexpr bool operator==(const VectorT& a, const VectorT& b) { return detail::equalCoords(a, b); }
};

/// Whether the caller vouches for a vector handed to `NormalT::set`.
enum class Promise {
    /// The vector has unit length (or is zero): it is stored without being normalised.
    unitLength
};

/// A unit vector, or an invalid normal.
///
/// A normal built from a vector holds that vector scaled to unit length. It is invalid only when the vector was
/// zero or not finite; an invalid normal reads as the zero vector, so that it drops out of sums and dot products,
/// and `isValid` reports it. The default normal is invalid.
template <class T, int N> class NormalT {
public:
    using Scalar = T;
    static constexpr int dimension = N;

    constexpr NormalT() = default;
    explicit NormalT(const VectorT<T, N>& v) { set(v); }
    NormalT(T xCoord, T yCoord, T zCoord) requires(N == 3) { set(VectorT<T, N>(xCoord, yCoord, zCoord)); }

    /// The unit vectors along the axes (the z axis only in 3D).
    static const NormalT xAxis;
    static const NormalT yAxis;
    static const NormalT zAxis;

    /// Normalises v into this normal; returns `isValid`.
    NormalT& operator=(const VectorT<T, N>& v)
    {
        set(v);
        return *this;
    }
    bool set(const VectorT<T, N>& v)
    {
        VectorT<T, N> unit = v;
        v_ = unit.normalize() ? unit : VectorT<T, N> {};
        return isValid();
    }
    /// Stores `unit` as it is, on the caller's word that it has unit length; a vector that is not finite still
    /// gives an invalid normal.
    void set(const VectorT<T, N>& unit, Promise)
    {
        bool finite = true;
        for (int i = 0; i < N; ++i)
            finite = finite && std::isfinite(unit[i]);
        assert(!finite || unit.length2() == 0 || std::abs(unit.length2() - 1) < 16 * std::numeric_limits<T>::epsilon());
        v_ = finite ? unit : VectorT<T, N> {};
    }

    constexpr bool isValid() const { return !(v_ == VectorT<T, N> {}); }

    constexpr const VectorT<T, N>& vector() const { return v_; }
    constexpr operator const VectorT<T, N>&() const { return v_; }
    constexpr T x() const { return v_.x; }
    constexpr T y() const { return v_.y; }
    constexpr T z() const requires(N == 3) { return v_.z; }
    constexpr T operator[](int i) const { return v_[i]; }

    /// The opposite direction; an invalid normal stays invalid.
    NormalT operator-() const
    {
        NormalT opposite;
        opposite.v_ = -v_;
        return opposite;
    }

    friend constexpr bool operator==(const NormalT& a, const NormalT& b) { return a.v_ == b.v_; }

private:
    struct Exact { };
    // For constants that must be ready before any dynamic initialisation runs.
    constexpr NormalT(const VectorT<T, N>& unit, Exact) : v_(unit) { }

    VectorT<T, N> v_ {};
};

/// A point in homogeneous clip coordinates (x, y, z, w): a point (x, y, z) is (x, y, z, 1).
struct HPoint {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;

    constexpr HPoint() = default;
    constexpr HPoint(double xCoord, double yCoord, double zCoord, double wCoord)
        : x(xCoord), y(yCoord), z(zCoord), w(wCoord)
    {
    }
    explicit constexpr HPoint(const PointT<double, 3>& p) : x(p.x), y(p.y), z(p.z), w(1) { }

    /// Whether the point lies in the view volume: -w <= x <= w and -w <= y <= w, and also -w <= z <= w when
    /// `withDepth` is set. A point on a bounding plane is inside.
    constexpr bool insideView(bool withDepth) const
    {
        const bool insideXY = -w <= x && x <= w && -w <= y && y <= w;
        return insideXY && (!withDepth || (-w <= z && z <= w));
    }

    friend constexpr bool operator==(const HPoint&, const HPoint&) = default;
};

using Point = PointT<double, 3>;
using Vector = VectorT<double, 3>;
using Normal = NormalT<double, 3>;
using PointFlt = PointT<float, 3>;
using VectorFlt = VectorT<float, 3>;
using Point2 = PointT<double, 2>;
using Vector2 = VectorT<double, 2>;
using Point2Flt = PointT<float, 2>;
using Vector2Flt = VectorT<float, 2>;

namespace detail {

template <class V> struct IsVectorLike : std::false_type {
};
template <class T, int N> struct IsVectorLike<VectorT<T, N>> : std::true_type {
};
template <class T, int N> struct IsVectorLike<NormalT<T, N>> : std::true_type {
};

} // namespace detail

/// A vector or a normal: the arithmetic below takes either and reads a normal as its vector.
template <class V>
concept VectorLike = detail::IsVectorLike<V>::value;

template <class A, class B>
concept SameShape = std::same_as<typename A::Scalar, typename B::Scalar> && A::dimension == B::dimension;

/// The vector type of a vector or normal.
template <VectorLike V> using VectorOf = VectorT<typename V::Scalar, V::dimension>;

template <class T, int N> constexpr const VectorT<T, N>& asVector(const VectorT<T, N>& v)
{
    return v;
}
template <class T, int N> constexpr const VectorT<T, N>& asVector(const NormalT<T, N>& n)
{
    return n.vector();
}

// Vector arithmetic. Sums are evaluated coordinate by coordinate in the order written.

template <VectorLike A, VectorLike B>
requires SameShape<A, B>
constexpr VectorOf<A> operator+(const A& a, const B& b)
{
    return detail::build<VectorOf<A>>([&](int i) { return asVector(a)[i] + asVector(b)[i]; });
}

template <VectorLike A, VectorLike B>
requires SameShape<A, B>
constexpr VectorOf<A> operator-(const A& a, const B& b)
{
    return detail::build<VectorOf<A>>([&](int i) { return asVector(a)[i] - asVector(b)[i]; });
}

template <VectorLike A> constexpr VectorOf<A> operator*(const A& a, typename A::Scalar s)
{
    return detail::build<VectorOf<A>>([&](int i) { return asVector(a)[i] * s; });
}

template <VectorLike A> constexpr VectorOf<A> operator*(typename A::Scalar s, const A& a)
{
    return detail::build<VectorOf<A>>([&](int i) { return s * asVector(a)[i]; });
}

/// Division by zero follows IEEE arithmetic (infinities or NaN), as for a plain number.
template <VectorLike A> constexpr VectorOf<A> operator/(const A& a, typename A::Scalar s)
{
    return detail::build<VectorOf<A>>([&](int i) { return asVector(a)[i] / s; });
}

template <VectorLike A, VectorLike B>
requires SameShape<A, B>
constexpr typename A::Scalar dot(const A& a, const B& b)
{
    const auto& u = asVector(a);
    const auto& v = asVector(b);
    typename A::Scalar sum = u.x * v.x + u.y * v.y;
    if constexpr (A::dimension == 3)
        sum += u.z * v.z;
    return sum;
}

/// The cross product: a vector in 3D, the scalar a.x·b.y − a.y·b.x in 2D.
template <VectorLike A, VectorLike B>
requires SameShape<A, B>
constexpr auto cross(const A& a, const B& b)
{
    const auto& u = asVector(a);
    const auto& v = asVector(b);
    if constexpr (A::dimension == 3)
        return VectorOf<A>(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    else
        return u.x * v.y - u.y * v.x;
}

// Point arithmetic.

template <class T, int N, VectorLike V>
requires SameShape<PointT<T, N>, V>
constexpr PointT<T, N> operator+(const PointT<T, N>& p, const V& v)
{
    return detail::build<PointT<T, N>>([&](int i) { return p[i] + asVector(v)[i]; });
}

template <class T, int N, VectorLike V>
requires SameShape<PointT<T, N>, V>
constexpr PointT<T, N> operator-(const PointT<T, N>& p, const V& v)
{
    return detail::build<PointT<T, N>>([&](int i) { return p[i] - asVector(v)[i]; });
}

template <class T, int N> constexpr VectorT<T, N> operator-(const PointT<T, N>& a, const PointT<T, N>& b)
{
    return detail::build<VectorT<T, N>>([&](int i) { return a[i] - b[i]; });
}

template <class T, int N> constexpr T distance2(const PointT<T, N>& a, const PointT<T, N>& b)
{
    return (a - b).length2();
}

template <class T, int N> T distance(const PointT<T, N>& a, const PointT<T, N>& b)
{
    return (a - b).length();
}

/// Whether the distance between a and b is at most `tol` (a negative tolerance accepts nothing).
template <class T, int N> bool equivalent(const PointT<T, N>& a, const PointT<T, N>& b, std::type_identity_t<T> tol)
{
    return distance(a, b) <= tol;
}

/// Whether the length of a - b is at most `tol`; a normal is compared as its vector.
template <VectorLike A, VectorLike B>
requires SameShape<A, B>
bool equivalent(const A& a, const B& b, typename A::Scalar tol)
{
    return (a - b).length() <= tol;
}

/// The affine combination w0·p0 + w1·p1, coordinate by coordinate. The weights should sum to 1.
template <class T, int N>
constexpr PointT<T, N> combine(
    std::type_identity_t<T> w0, const PointT<T, N>& p0, std::type_identity_t<T> w1, const PointT<T, N>& p1)
{
    return detail::build<PointT<T, N>>([&](int i) { return w0 * p0[i] + w1 * p1[i]; });
}

/// The affine combination w0·p0 + w1·p1 + w2·p2, coordinate by coordinate. The weights should sum to 1.
template <class T, int N>
constexpr PointT<T, N> combine(std::type_identity_t<T> w0, const PointT<T, N>& p0, std::type_identity_t<T> w1,
    const PointT<T, N>& p1, std::type_identity_t<T> w2, const PointT<T, N>& p2)
{
    return detail::build<PointT<T, N>>([&](int i) { return w0 * p0[i] + w1 * p1[i] + w2 * p2[i]; });
}

/// The linear combination w0·a + w1·b of two vectors or normals.
template <VectorLike A, VectorLike B>
requires SameShape<A, B>
constexpr VectorOf<A> combine(typename A::Scalar w0, const A& a, typename A::Scalar w1, const B& b)
{
    return detail::build<VectorOf<A>>([&](int i) { return w0 * asVector(a)[i] + w1 * asVector(b)[i]; });
}

/// The linear combination w0·a + w1·b + w2·c of three vectors or normals.
template <VectorLike A, VectorLike B, VectorLike C>
requires SameShape<A, B> && SameShape<A, C>
constexpr VectorOf<A> combine(
    typename A::Scalar w0, const A& a, typename A::Scalar w1, const B& b, typename A::Scalar w2, const C& c)
{
    return detail::build<VectorOf<A>>(
        [&](int i) { return w0 * asVector(a)[i] + w1 * asVector(b)[i] + w2 * asVector(c)[i]; });
}

namespace detail {

template <class T, int N> constexpr bool lexicographicLess(const VectorT<T, N>& a, const VectorT<T, N>& b)
{
    for (int i = 0; i < N; ++i) {
        if (a[i] < b[i])
            return true;
        if (b[i] < a[i])
            return false;
    }
    return false;
}

} // namespace detail

/// The angle between two directions in radians, in [0, pi]: atan2(|a × b|, a · b). The lengths do not matter;
/// the angle with a zero vector or an invalid normal is 0.
///
/// angle(a, b) and angle(b, a) are equal bit for bit: the two are always evaluated in one canonical order, so
/// that a decision taken on an angle cannot flip when the arguments are swapped.
template <VectorLike A, VectorLike B>
requires SameShape<A, B>
typename A::Scalar angle(const A& a, const B& b)
{
    const bool swapped = detail::lexicographicLess(asVector(b), asVector(a));
    const auto& first = swapped ? asVector(b) : asVector(a);
    const auto& second = swapped ? asVector(a) : asVector(b);
    // Adding zero turns a dot product of −0 into +0, for which atan2 would give pi instead of 0.
    const typename A::Scalar cosine = dot(first, second) + 0;
    if constexpr (A::dimension == 3)
        return std::atan2(cross(first, second).length(), cosine);
    else
        return std::atan2(std::abs(cross(first, second)), cosine);
}

/// Whether two unit directions are parallel or opposite: abs(a · b) >= t. `parallelTol` is the usual t.
template <VectorLike A, VectorLike B>
requires SameShape<A, B>
bool isParallel(const A& a, const B& b, typename A::Scalar t)
{
    return std::abs(dot(a, b)) >= t;
}

/// The component of v along the unit direction `onto`: (v · onto) onto. Zero when `onto` is invalid;
/// v - project(v, onto) is the part of v perpendicular to it.
template <VectorLike V, class T, int N>
requires SameShape<V, NormalT<T, N>>
constexpr VectorT<T, N> project(const V& v, const NormalT<T, N>& onto)
{
    return dot(v, onto) * onto;
}

/// v rotated by `angle` radians about `axis`, counter-clockwise when the axis points at the viewer. With an
/// invalid axis v is returned unchanged.
template <class T>
VectorT<T, 3> rotate(const VectorT<T, 3>& v, const NormalT<T, 3>& axis, std::type_identity_t<T> angle)
{
    if (!axis.isValid())
        return v;
    const T c = std::cos(angle);
    const T s = std::sin(angle);
    return c * v + s * cross(axis, v) + (dot(axis, v) * (1 - c)) * axis;
}

// Member definitions.

namespace detail {

/// v scaled to unit length; false, with v untouched, when v is zero or not finite.
template <class T, int N> bool normalizeInPlace(VectorT<T, N>& v)
{
    const T length2 = v.length2();
    if (length2 >= std::numeric_limits<T>::min() && length2 <= std::numeric_limits<T>::max()) {
        v /= std::sqrt(length2);
        return true;
    }
    // The squares underflowed or overflowed, or a coordinate is not finite: dividing by the largest coordinate
    // first brings the squares into range.
    T largest = 0;
    for (int i = 0; i < N; ++i) {
        if (!std::isfinite(v[i]))
            return false;
        largest = std::max(largest, std::abs(v[i]));
    }
    if (largest == 0)
        return false;
    VectorT<T, N> scaled = v / largest;
    v = scaled / scaled.length();
    return true;
}

} // namespace detail

template <class T, int N> bool VectorT<T, N>::normalize()
{
    return detail::normalizeInPlace(*this);
}

template <class T, int N> NormalT<T, N> VectorT<T, N>::normalized() const
{
    return NormalT<T, N>(*this);
}

template <class T, int N> VectorT<T, N> VectorT<T, N>::orthogonalVector() const requires(N == 3)
{
    const T ax = std::abs(this->x);
    const T ay = std::abs(this->y);
    const T az = std::abs(this->z);
    if (ax <= ay && ax <= az)
        return cross(*this, xAxis);
    if (ay <= az)
        return cross(*this, yAxis);
    return cross(*this, zAxis);
}

template <class T, int N> const PointT<T, N> PointT<T, N>::origin = PointT<T, N> {};

template <class T, int N> const VectorT<T, N> VectorT<T, N>::zero = VectorT<T, N> {};
template <class T, int N> const VectorT<T, N> VectorT<T, N>::xAxis = detail::unitAlong<VectorT<T, N>, 0>();
template <class T, int N> const VectorT<T, N> VectorT<T, N>::yAxis = detail::unitAlong<VectorT<T, N>, 1>();
template <class T, int N> const VectorT<T, N> VectorT<T, N>::zAxis = detail::unitAlong<VectorT<T, N>, 2>();

template <class T, int N>
const NormalT<T, N> NormalT<T, N>::xAxis = NormalT<T, N>(detail::unitAlong<VectorT<T, N>, 0>(), Exact {});
template <class T, int N>
const NormalT<T, N> NormalT<T, N>::yAxis = NormalT<T, N>(detail::unitAlong<VectorT<T, N>, 1>(), Exact {});
template <class T, int N>
const NormalT<T, N> NormalT<T, N>::zAxis = NormalT<T, N>(detail::unitAlong<VectorT<T, N>, 2>(), Exact {});

} // namespace kpLinear
