#include <kpMesh/BoundingBox.h>

#include <cmath>
#include <limits>

namespace kpGeom {

namespace {

// The largest float at most x, and the smallest float at least x: bounds computed in double are rounded so that
// the float box still holds what the double box held.
float floatBelow(double x)
{
    const float f = static_cast<float>(x);
    return double(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float floatAbove(double x)
{
    const float f = static_cast<float>(x);
    return double(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

} // namespace

void BoundingBox::extendToCube()
{
    if (!isValid())
        return;
    double half = 0;
    for (int i = 0; i < 3; ++i)
        half = std::max(half, 0.5 * (double(max[i]) - double(min[i])));
    for (int i = 0; i < 3; ++i) {
        const double centre = 0.5 * double(min[i]) + 0.5 * double(max[i]);
        // The rounded centre may sit off by an ulp; the box never shrinks.
        min[i] = std::min(min[i], floatBelow(centre - half));
        max[i] = std::max(max[i], floatAbove(centre + half));
    }
}

void BoundingBox::transform(const kpLinear::AffineMatrix& m)
{
    if (!isValid())
        return;
    kpLinear::Point low(
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    kpLinear::Point high(-low.x, -low.y, -low.z);
    for (int corner = 0; corner < 8; ++corner) {
        const kpLinear::Point image = kpLinear::Point(getPoint(corner)) * m;
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], image[i]);
            high[i] = std::max(high[i], image[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        min[i] = floatBelow(low[i]);
        max[i] = floatAbove(high[i]);
    }
}

void BoundingBox::transform(const kpLinear::AffineMatrixFlt& m)
{
    transform(kpLinear::AffineMatrix(m));
}

} // namespace kpGeom
