#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Range.h>

// Laying the bounding rectangles of texture charts into the unit square without overlap.

namespace kpGeom {

/// Places every rectangle of `items` in the unit square [0, 1]² without overlap, keeping the sizes up to one
/// common scale, and replaces each rectangle by its placed one, in the caller's order.
///
/// The rectangles go largest first (by the larger of width and height) into a tree of free space, each into the
/// first free leaf that holds it, which is cut in two along its longer spare side (guillotine cuts). When not all
/// fit, every rectangle shrinks by 0.499^(1/n) and the attempt starts again, so n failed attempts halve the sizes
/// (a little more than halve). The attempts are not run one by one: those in which the largest rectangle is larger
/// than the square are passed over, and from there the count of failed attempts is doubled until an attempt
/// succeeds and halved back to the first that succeeds after one that fails, so a large n, whose steps are fine,
/// costs a few dozen attempts. Finally the layout is scaled up to fill the square along its larger side when it
/// falls short by more than 1%. A summary goes to `debugChannel()`.
///
/// A rectangle that is empty, or has a coordinate that is not finite, has no size to scale: it is left out and
/// stays as it was. An empty list changes nothing. An attempt is quadratic in the item count at worst (each
/// insertion walks the tree); the attempts needed grow with the logarithm of n and of the shrinking needed. The
/// sort runs on the shared pool with the same result on any pool size.
///
/// @throws std::invalid_argument if `n` is below 1
KPGEOM_API void pack(kp::vector<kpLinear::Range2d>& items, int n);

/// One attempt of `pack` without shrinking or scaling: the rectangles, in list order, each go into the first
/// free leaf that holds it and become their placed rectangles. The list should be sorted largest first: the
/// attempt gives up at once when its last rectangle is larger than the square. Rectangles placed before a
/// failure keep their placed rectangles. A rectangle that is empty or not finite fits nowhere.
///
/// @return true when every rectangle was placed (also for an empty list)
KPGEOM_API bool pack(kp::vector<kpLinear::Range2d>& items);

} // namespace kpGeom
