#pragma once

#include <kp/Export.h>
#include <kpMesh/BoundingBox.h>

namespace kpGeom {

/// The box of a changing set of items, and whether it is still tight.
///
/// The scene box grows with every added item and shrinks only by `reset`. Beside it a tracking box holds only what
/// the items still there are known to reach: removing an item that reaches a bound of the tracking box on some
/// axis empties that axis, so that the two boxes differ and `known` turns false. It turns true again only when
/// items added later reach every bound of the scene box, which is then tight. A caller that finds `known` false
/// rebuilds the box by `reset` and adding its remaining items again. A plain value; every operation takes
/// constant time.
class KPGEOM_API SceneBoundingBox {
public:
    /// The box of no item: both boxes empty.
    SceneBoundingBox() { reset(); }

    /// Forgets every item: both boxes empty.
    void reset();

    /// Extends both boxes by the item's box.
    void addItemBox(const BoundingBox& item);

    /// Tells that an item with this box is gone; only the tracking box changes. Each axis on which the item
    /// overlaps the tracking box and reaches one of its bounds becomes empty.
    void removeItemBox(const BoundingBox& item);

    /// Whether the scene box is the box of the items: the two boxes agree within `kpLinear::epsilonTolFlt`. True
    /// while no removed item reached one of the scene box's bounds; never true of a scene box larger than the
    /// items' box.
    bool known() const;

    /// The scene box: at least the box of the items still there, exactly it while `known`.
    const BoundingBox& getSceneBox() const { return scene_; }

private:
    BoundingBox tracking_;
    BoundingBox scene_;
};

} // namespace kpGeom
