#pragma once

#include <type_traits>

// The shared tolerances of the geometric comparisons. They are compile-time constants: every thread and every
// caller sees the same values, and nothing can change them.

namespace kpLinear {

/// The general zero of double computations. Also compared with areas, variances and solver breakdown values,
/// so it is kept small: a larger one would stop iterations early and call small triangles degenerate.
inline constexpr double epsilonTol = 1e-10;

/// The general zero of float computations.
inline constexpr float epsilonTolFlt = 1e-6f;

/// A squared length below which a vector counts as zero.
inline constexpr double epsilon2Tol = 1e-20;

/// Two unit vectors a and b are parallel (or opposite) for `isParallel(a, b, parallelTol)` when
/// abs(a·b) >= parallelTol.
inline constexpr double parallelTol = 1 - 1e-10;

/// A squared sine (line against line) or squared cosine (line against plane) below this value means that the
/// two do not meet.
inline constexpr double perpendicular2Tol = 1e-12;

namespace detail {

/// The zero of computations in T: `epsilonTol` for double, `epsilonTolFlt` for float.
template <class T> constexpr T zeroTol()
{
    if constexpr (std::is_same_v<T, float>)
        return static_cast<T>(epsilonTolFlt);
    else
        return static_cast<T>(epsilonTol);
}

} // namespace detail

} // namespace kpLinear
