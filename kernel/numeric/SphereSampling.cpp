#include <kpGeom/kernel/SphereSampling.h>

#include <kpUtil/Random.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

namespace {

constexpr float twoPi = 6.2831855f;
// Below this sine of the polar angle the azimuth is too unsure to be worth reporting.
constexpr float poleSine = 0.001f;
// Only points inside the unit ball are uniform in direction (the cube's corners would favour the diagonals); the
// inner radius keeps a point near the centre from losing its direction to rounding.
constexpr double minLength2 = 0.01;
constexpr double maxLength2 = 1.0;

} // namespace

void mapSphericalToUniformCartesian(float u, float v, kpLinear::VectorFlt& out)
{
    const float phi = u * twoPi;
    const float theta = std::acos(2.0f * v - 1.0f);
    const float sinTheta = std::sin(theta);
    out = kpLinear::VectorFlt(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, std::cos(theta));
}

void mapSphericalCapToUniformCartesian(float u, float v, float h, kpLinear::VectorFlt& out)
{
    const float depth = v * h;
    const float radius = static_cast<float>(std::sqrt(static_cast<double>((2.0f - depth) * depth)));
    const float phi = u * twoPi;
    out = kpLinear::VectorFlt(std::cos(phi) * radius, std::sin(phi) * radius, 1.0f - depth);
}

void mapUniformCartesianToSpherical(const kpLinear::VectorFlt& direction, float& u, float& v)
{
    // acos of a z just beyond ±1 would be NaN.
    const float theta = std::acos(std::clamp(direction.z, -1.0f, 1.0f));
    const float sinTheta = std::sin(theta);
    if (std::abs(sinTheta) < poleSine) {
        u = 0;
    } else {
        const double azimuth =
            std::atan2(static_cast<double>(direction.y / sinTheta), static_cast<double>(direction.x / sinTheta));
        u = static_cast<float>(azimuth) / twoPi;
        if (u < 0)
            u += 1.0f;
    }
    v = (std::cos(theta) + 1.0f) * 0.5f;
}

void randomUnitVector(kpLinear::Vector& out)
{
    double length2 = 0;
    do {
        const double a = kpUtil::drand48();
        const double b = kpUtil::drand48();
        const double c = kpUtil::drand48();
        out = kpLinear::Vector(2 * c - 1, 2 * b - 1, 2 * a - 1);
        length2 = out.length2();
    } while (length2 >= maxLength2 || length2 < minLength2);
    out /= std::sqrt(length2);
}

void computeHemisphereVectors(const kpLinear::Vector& n, kp::vector<kpLinear::Vector>& out)
{
    for (kpLinear::Vector& direction : out) {
        randomUnitVector(direction);
        if (dot(direction, n) < 0)
            direction = -direction;
    }
}

} // namespace kpGeom
