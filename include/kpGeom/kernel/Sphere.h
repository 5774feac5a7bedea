#pragma once

#include <kpLinear/Point.h>

namespace kpGeom {

/// A ball by its centre and radius: the query shape of the sphere tests and of the sphere iterator. Each test
/// says whether a point at exactly the radius counts. A plain value.
struct Sphere {
    kpLinear::Point centre {};
    double radius = 0;
};

} // namespace kpGeom
