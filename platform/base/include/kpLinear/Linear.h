#pragma once

// The whole of the linear algebra: tolerances, points, vectors and normals, matrices, ranges, lines, planes and
// their intersections.

#include <kpLinear/Intersect.h>
#include <kpLinear/Line.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Plane.h>
#include <kpLinear/Point.h>
#include <kpLinear/Range.h>
#include <kpLinear/Tolerances.h>
