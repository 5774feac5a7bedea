#pragma once

// Vectors of whole numbers, for models that compute exactly on grid input and so decide every tie as the exact
// answer does.

#include <kpLinear/Point.h>

#include <array>
#include <cstdint>

namespace kpTest {

using Int3 = std::array<std::int64_t, 3>;

inline Int3 minus(const Int3& a, const Int3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Int3 crossOf(const Int3& a, const Int3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline std::int64_t dotOf(const Int3& a, const Int3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The point in float; exact while the coordinates stay below 2^24.
inline kpLinear::PointFlt toFloat(const Int3& p)
{
    return kpLinear::PointFlt(float(p[0]), float(p[1]), float(p[2]));
}

} // namespace kpTest
