#pragma once

#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>

#include <limits>

// Affine matrices in 2D and 3D, and 4×4 projective matrices.
//
// Points and vectors are rows and multiply a matrix from the left. An affine matrix has N rows of its linear
// part, then the translation row: the point (x, y, z) becomes x·row0 + y·row1 + z·row2 + row3, and a vector
// the same without the translation row. The product a * b applies a first, then b.

namespace kpLinear {

template <class T, int N> class AffineMatrixT;

namespace detail {
template <class T> AffineMatrixT<T, 3> rotationBetween(const VectorT<T, 3>& from, const VectorT<T, 3>& to);
}

/// An affine map of N-dimensional space (N = 2 or 3) in T: (N + 1) rows of N elements.
template <class T, int N> class AffineMatrixT {
    static_assert(std::is_floating_point_v<T> && (N == 2 || N == 3));

public:
    using Scalar = T;
    static constexpr int dimension = N;

    /// The identity.
    constexpr AffineMatrixT() : AffineMatrixT(T(1)) { }
    /// The uniform scale by s about the origin: s times the identity, no translation.
    explicit constexpr AffineMatrixT(T s)
    {
        for (int r = 0; r <= N; ++r)
            for (int c = 0; c < N; ++c)
                m_[r][c] = r == c ? s : T(0);
    }
    /// Converts between float and double.
    template <class U>
    explicit constexpr AffineMatrixT(const AffineMatrixT<U, N>& other) requires(!std::is_same_v<U, T>)
    {
        for (int r = 0; r <= N; ++r)
            for (int c = 0; c < N; ++c)
                m_[r][c] = T(other(r, c));
    }

    static const AffineMatrixT Identity;

    /// Element (row, col); row N is the translation.
    constexpr T& operator()(int row, int col)
    {
        assert(row >= 0 && row <= N && col >= 0 && col < N);
        return m_[row][col];
    }
    constexpr const T& operator()(int row, int col) const
    {
        assert(row >= 0 && row <= N && col >= 0 && col < N);
        return m_[row][col];
    }

    /// The linear row i (i < N) as a vector, or the translation (i = N).
    constexpr VectorT<T, N> row(int i) const
    {
        return detail::build<VectorT<T, N>>([&](int c) { return m_[i][c]; });
    }

    /// The map from the frame with this origin and these axes to the space the axes are given in: local
    /// (1, 0) goes to origin + xAxis. The axes need not be unit or orthogonal.
    void setFrame(const PointT<T, N>& origin, const VectorT<T, N>& xAxis, const VectorT<T, N>& yAxis) requires(N == 2)
    {
        setRow(0, xAxis);
        setRow(1, yAxis);
        setRow(2, VectorT<T, N>(origin));
    }
    /// The map from the frame with this origin and these axes to the space the axes are given in: local
    /// (1, 0, 0) goes to origin + xAxis. The axes need not be unit or orthogonal.
    void setFrame(const PointT<T, N>& origin, const VectorT<T, N>& xAxis, const VectorT<T, N>& yAxis,
        const VectorT<T, N>& zAxis) requires(N == 3)
    {
        setRow(0, xAxis);
        setRow(1, yAxis);
        setRow(2, zAxis);
        setRow(3, VectorT<T, N>(origin));
    }

    /// The determinant of the linear part (negative for a map that turns space inside out).
    T det3x3() const requires(N == 3) { return determinant(); }

    /// Replaces the matrix by its inverse. Returns false, leaving the matrix as it is, when it is singular: when a
    /// linear row is zero or not finite, or the determinant, divided by the product of the lengths of the linear
    /// rows, is no larger than the zero tolerance of T (`epsilonTol`, `epsilonTolFlt`). That quotient is the
    /// volume of the unit cube's image relative to the largest it could be for those rows: the test does not
    /// depend on the scale, only on how nearly the rows fall into a plane (a line in 2D).
    bool invert()
    {
        AffineMatrixT inverted;
        if (!inverseInto(inverted))
            return false;
        *this = inverted;
        return true;
    }

    /// The inverse; for a singular matrix (see `invert`) a matrix whose every element is NaN, so that nothing
    /// computed from it passes for a result.
    AffineMatrixT inverse() const
    {
        AffineMatrixT inverted;
        if (!inverseInto(inverted)) {
            for (int r = 0; r <= N; ++r)
                for (int c = 0; c < N; ++c)
                    inverted.m_[r][c] = std::numeric_limits<T>::quiet_NaN();
        }
        return inverted;
    }

    /// The matrix that carries normals: the inverse transpose of the linear part, with a zero translation. A
    /// normal goes through it as a point (the translation being zero); the result is not of unit length. Returns
    /// false, leaving `normals` as it is, when this matrix is singular (see `invert`).
    bool normalMatrix(AffineMatrixT& normals) const
    {
        AffineMatrixT inverted;
        if (!inverseInto(inverted))
            return false;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                normals.m_[r][c] = inverted.m_[c][r];
        for (int c = 0; c < N; ++c)
            normals.m_[N][c] = 0;
        return true;
    }

    /// Appends the rotation that takes the direction `from` to the direction `to` (about the axis from × to, by
    /// the angle between them): the matrix becomes this * rotation. Opposite directions give a half turn about the
    /// axis `from.orthogonalVector()`; equal ones the identity. Returns false, leaving the matrix as it is, when
    /// either direction is zero or not finite.
    bool rotate(const VectorT<T, 3>& from, const VectorT<T, 3>& to) requires(N == 3)
    {
        VectorT<T, 3> a = from;
        VectorT<T, 3> b = to;
        if (!a.normalize() || !b.normalize())
            return false;
        *this = *this * detail::rotationBetween(a, b);
        return true;
    }

    /// Appends the reflection in the plane: the matrix becomes this * mirror. Returns false, leaving the matrix as
    /// it is, when the plane is invalid.
    bool mirror(const Plane& plane) requires(N == 3)
    {
        if (!plane.isValid())
            return false;
        const VectorT<T, 3> n(plane.normal.vector());
        const T offset = 2 * dot(n, VectorT<T, 3>(plane.point));
        // p − 2 (n · (p − point)) n: the linear part I − 2 n nᵀ, then the translation 2 (n · point) n.
        const VectorT<T, 3> axes[3] = {VectorT<T, 3>::xAxis, VectorT<T, 3>::yAxis, VectorT<T, 3>::zAxis};
        AffineMatrixT reflection;
        for (int r = 0; r < 3; ++r)
            reflection.setRow(r, axes[r] - (2 * n[r]) * n);
        reflection.setRow(3, offset * n);
        *this = *this * reflection;
        return true;
    }

    friend constexpr bool operator==(const AffineMatrixT& a, const AffineMatrixT& b)
    {
        for (int r = 0; r <= N; ++r)
            for (int c = 0; c < N; ++c)
                if (!(a.m_[r][c] == b.m_[r][c]))
                    return false;
        return true;
    }

private:
    constexpr void setRow(int i, const VectorT<T, N>& v)
    {
        for (int c = 0; c < N; ++c)
            m_[i][c] = v[c];
    }

    T determinant() const
    {
        if constexpr (N == 3)
            return dot(row(0), cross(row(1), row(2)));
        else
            return m_[0][0] * m_[1][1] - m_[0][1] * m_[1][0];
    }

    bool inverseInto(AffineMatrixT& inverted) const
    {
        const T det = determinant();
        T scaled = det;
        for (int r = 0; r < N; ++r) {
            const T length = row(r).length();
            if (!(length > 0) || !std::isfinite(length))
                return false;
            scaled /= length;
        }
        if (!std::isfinite(det) || !(std::abs(scaled) > detail::zeroTol<T>()))
            return false;
        // The linear part's inverse by cofactors: column j of the inverse is the cross product of the other two
        // rows (in cyclic order) over the determinant.
        if constexpr (N == 3) {
            for (int j = 0; j < 3; ++j) {
                const VectorT<T, 3> column = cross(row((j + 1) % 3), row((j + 2) % 3)) / det;
                for (int i = 0; i < 3; ++i)
                    inverted.m_[i][j] = column[i];
            }
        } else {
            inverted.m_[0][0] = m_[1][1] / det;
            inverted.m_[0][1] = -m_[0][1] / det;
            inverted.m_[1][0] = -m_[1][0] / det;
            inverted.m_[1][1] = m_[0][0] / det;
        }
        // The translation t of this map is undone by −t times the inverse of the linear part.
        for (int c = 0; c < N; ++c)
            inverted.m_[N][c] = 0;
        const VectorT<T, N> translation = row(N) * inverted;
        inverted.setRow(N, -translation);
        return true;
    }

    T m_[N + 1][N];
};

using AffineMatrix = AffineMatrixT<double, 3>;
using AffineMatrixFlt = AffineMatrixT<float, 3>;
using AffineMatrix2 = AffineMatrixT<double, 2>;

/// The point p mapped by m: x·row0 + y·row1 (+ z·row2) + translation, summed in that order.
template <class T, int N> constexpr PointT<T, N> operator*(const PointT<T, N>& p, const AffineMatrixT<T, N>& m)
{
    return detail::build<PointT<T, N>>([&](int c) {
        T sum = p[0] * m(0, c) + p[1] * m(1, c);
        if constexpr (N == 3)
            sum += p[2] * m(2, c);
        return sum + m(N, c);
    });
}

/// The vector v mapped by the linear part of m: x·row0 + y·row1 (+ z·row2), summed in that order.
template <class T, int N> constexpr VectorT<T, N> operator*(const VectorT<T, N>& v, const AffineMatrixT<T, N>& m)
{
    return detail::build<VectorT<T, N>>([&](int c) {
        T sum = v[0] * m(0, c) + v[1] * m(1, c);
        if constexpr (N == 3)
            sum += v[2] * m(2, c);
        return sum;
    });
}

/// The map that applies a, then b: p * (a * b) = (p * a) * b.
template <class T, int N>
constexpr AffineMatrixT<T, N> operator*(const AffineMatrixT<T, N>& a, const AffineMatrixT<T, N>& b)
{
    AffineMatrixT<T, N> product;
    for (int r = 0; r < N; ++r) {
        const VectorT<T, N> image = a.row(r) * b;
        for (int c = 0; c < N; ++c)
            product(r, c) = image[c];
    }
    const PointT<T, N> translation = PointT<T, N>(a.row(N)) * b;
    for (int c = 0; c < N; ++c)
        product(N, c) = translation[c];
    return product;
}

/// Whether every element of a differs from that of b by at most `tol`.
template <class T, int N>
bool equivalent(const AffineMatrixT<T, N>& a, const AffineMatrixT<T, N>& b, std::type_identity_t<T> tol)
{
    for (int r = 0; r <= N; ++r)
        for (int c = 0; c < N; ++c)
            if (!(std::abs(a(r, c) - b(r, c)) <= tol))
                return false;
    return true;
}

template <class T, int N> const AffineMatrixT<T, N> AffineMatrixT<T, N>::Identity = AffineMatrixT<T, N>();

namespace detail {

/// The rotation taking the unit vector a to the unit vector b by the angle between them, in the plane of a and
/// the part p of b perpendicular to a: with e = p / |p|, cos = a · b and sin = |p|,
/// v' = v + (cos − 1) ((v · a) a + (v · e) e) + sin ((v · a) e − (v · e) a).
/// Built this way, a goes to cos·a + p = b to rounding even when a and b are nearly opposite and e is poorly
/// determined. When p vanishes to rounding (equal or opposite directions) e is a.orthogonalVector(), made unit.
template <class T> AffineMatrixT<T, 3> rotationBetween(const VectorT<T, 3>& a, const VectorT<T, 3>& b)
{
    const T cosine = dot(a, b);
    // Nearly opposite, b − cos·a is mostly rounding error and not perpendicular to a: remove its part along a
    // once more.
    VectorT<T, 3> e = b - cosine * a;
    e -= dot(e, a) * a;
    T sine = e.length();
    if (sine > 8 * std::numeric_limits<T>::epsilon()) {
        e /= sine;
    } else {
        // Equal or opposite to rounding: what is left of p is noise, and any perpendicular will do.
        sine = 0;
        e = a.orthogonalVector() / a.orthogonalVector().length();
    }
    AffineMatrixT<T, 3> rotation;
    const VectorT<T, 3> axes[3] = {VectorT<T, 3>::xAxis, VectorT<T, 3>::yAxis, VectorT<T, 3>::zAxis};
    for (int r = 0; r < 3; ++r) {
        const VectorT<T, 3>& v = axes[r];
        const T alongA = dot(v, a);
        const T alongE = dot(v, e);
        const VectorT<T, 3> image = v + (cosine - 1) * (alongA * a + alongE * e) + sine * (alongA * e - alongE * a);
        for (int c = 0; c < 3; ++c)
            rotation(r, c) = image[c];
    }
    return rotation;
}

} // namespace detail

/// A 4×4 projective matrix in T, element (r, c) at index 4r + c. The default is the identity.
template <class T> class ProjMatrixT {
    static_assert(std::is_floating_point_v<T>);

public:
    using Scalar = T;

    constexpr ProjMatrixT()
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = i % 5 == 0 ? T(1) : T(0);
    }
    /// Converts between float and double, element by element.
    template <class U> explicit constexpr ProjMatrixT(const ProjMatrixT<U>& other) requires(!std::is_same_v<U, T>)
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = T(other[i]);
    }

    /// Element 4r + c is row r, column c.
    constexpr T& operator[](int i)
    {
        assert(i >= 0 && i < 16);
        return m_[i];
    }
    constexpr const T& operator[](int i) const
    {
        assert(i >= 0 && i < 16);
        return m_[i];
    }
    constexpr T& operator()(int r, int c) { return (*this)[4 * r + c]; }
    constexpr const T& operator()(int r, int c) const { return (*this)[4 * r + c]; }

    friend constexpr bool operator==(const ProjMatrixT&, const ProjMatrixT&) = default;

private:
    T m_[16];
};

using ProjMatrix = ProjMatrixT<double>;
using ProjMatrixFlt = ProjMatrixT<float>;

/// The row (x, y, z, w) times m, in double (float elements are widened): component c is
/// x·m(0, c) + y·m(1, c) + z·m(2, c) + w·m(3, c), summed in that order.
template <class T> constexpr HPoint operator*(const HPoint& p, const ProjMatrixT<T>& m)
{
    const auto column = [&](int c) {
        return p.x * double(m(0, c)) + p.y * double(m(1, c)) + p.z * double(m(2, c)) + p.w * double(m(3, c));
    };
    return HPoint(column(0), column(1), column(2), column(3));
}

} // namespace kpLinear
