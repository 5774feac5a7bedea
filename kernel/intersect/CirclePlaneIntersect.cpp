#include <kpGeom/kernel/CirclePlaneIntersect.h>

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Tolerances.h>

#include <cmath>

namespace kpGeom {

int circlePlaneIntersect(
    const kpLinear::Plane& circle, double radius, const kpLinear::Plane& plane, kpLinear::Point* out)
{
    if (!(radius >= 0))
        return 0;
    bool planesMeet = false;
    const kpLinear::Line line = kpLinear::intersect(circle, plane, planesMeet);
    if (!planesMeet)
        return 0;
    const kpLinear::Point foot = kpLinear::project(circle.point, line);
    const double gap = kpLinear::distance(circle.point, foot);
    if (!(gap <= radius + kpLinear::epsilonTol))
        return 0;
    // Near a touch the two points part as the square root of the gap's error: the touch is decided on the gap.
    if (gap >= radius - kpLinear::epsilonTol) {
        out[0] = foot;
        out[1] = foot;
        return 1;
    }
    const double halfChord = std::sqrt((radius - gap) * (radius + gap));
    out[0] = foot + halfChord * line.direction;
    out[1] = foot - halfChord * line.direction;
    return 2;
}

} // namespace kpGeom
