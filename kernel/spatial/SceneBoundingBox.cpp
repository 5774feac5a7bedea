#include <kpGeom/kernel/SceneBoundingBox.h>

#include <kpLinear/Tolerances.h>

#include <limits>

namespace kpGeom {

void SceneBoundingBox::reset()
{
    tracking_.setInvalid();
    scene_.setInvalid();
}

void SceneBoundingBox::addItemBox(const BoundingBox& item)
{
    tracking_.extend(item);
    scene_.extend(item);
}

void SceneBoundingBox::removeItemBox(const BoundingBox& item)
{
    constexpr float largest = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        float& low = tracking_.min[axis];
        float& high = tracking_.max[axis];
        const bool overlaps = low <= high && item.max[axis] >= low && item.min[axis] <= high;
        // Each bound of the tracking box is reached by an item still there. Once the item that reached one is
        // gone, nothing is known of that axis: it is emptied, and only items added later can fill it again.
        // Moving the bound onto the other one instead would keep a bound that a later removal leaves in place,
        // and later additions could then make the stale box look known.
        if (overlaps && (item.min[axis] == low || item.max[axis] == high)) {
            low = largest;
            high = -largest;
        }
    }
}

bool SceneBoundingBox::known() const
{
    return equivalent(tracking_, scene_, kpLinear::epsilonTolFlt);
}

} // namespace kpGeom
