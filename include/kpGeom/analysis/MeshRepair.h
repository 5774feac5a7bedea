#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpGeom/analysis/MeshCharacteristics.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

namespace kpGeom {

/// Brings a triangle mesh step by step into a clean state.
///
/// Each step asks the characteristics for the first failing test, in this order, and applies its repair:
/// duplicate and degenerate triangles are deleted; bad edges lose their surplus triangles, or else bad vertices
/// are split; the mesh is oriented, and when that fails, the region around the conflict (a Moebius strip) is
/// deleted next, unless it is the whole mesh; when enabled, crossing triangles and the triangles at sharp folds
/// are deleted. A repair deletes only what it found, with the vertices that only those triangles used: the
/// user's selections are kept on what survives. After a step the characteristics are reset. The caller keeps
/// the mesh alive. A step costs what its test and repair cost, about linear in the mesh.
class KPGEOM_API MeshRepair {
public:
    /// Repairs `mesh`, which must outlive this object, testing it with characteristics of its own. Sharp folds
    /// and crossing triangles are not repaired until enabled.
    explicit MeshRepair(CompactMesh& mesh);

    /// The characteristics the steps test with, shared: their outcomes describe the mesh after the last step.
    kp::Reference<MeshCharacteristics> getCharacteristics() const { return characteristics_; }
    /// Shares another characteristics object; it must describe the same mesh.
    void setCharacteristics(kp::Reference<MeshCharacteristics> characteristics);

    /// Whether sharp folds are repaired; switching off forgets the fold test.
    void checkGoodAngles(bool check);
    /// Whether crossing triangles are repaired; switching off forgets the crossing test.
    void checkSelfIntersection(bool check);
    /// Sets the fold limit, in degrees: an edge whose dihedral angle is at most this is a fold. The default is
    /// 1.5707963267948966 degrees, the value of pi/2 read as degrees, so only near-complete folds count.
    void setMinGoodAngle(double degrees) { minGoodAngle_ = degrees; }

    /// True when a test of the enabled ones fails.
    bool needsRepair();
    /// Like `needsRepair`, except that after a failed orientation the mesh can be repaired only when its
    /// Moebius strip is removable.
    bool canRepair();
    /// True after a failed orientation step while the mesh is still not oriented.
    bool hasMobiusStrip();
    /// True when the region of the last failed orientation is neither empty nor the whole mesh.
    bool isMobiusStripRemovable() const;
    /// Replaces the mesh's selection by the Moebius triangles and their corners.
    void selectMobiusStrip();

    /// One repair step when `canRepair`; true when the mesh was changed.
    bool repairOnce();
    /// Repeats repair steps while the mesh can be repaired and a step changes it. Ends on every mesh: each step
    /// deletes a triangle, splits vertices so that each has one fan, or orients.
    ///
    /// @param repaired when not null, receives whether the mesh passes every enabled test afterwards
    /// @return true when any step changed the mesh
    bool repairAll(bool* repaired = nullptr);

private:
    bool repair();
    bool orientOrRemoveMobiusStrip();

    CompactMesh* mesh_;
    kp::Reference<MeshCharacteristics> characteristics_;
    bool checkGoodAngles_ = false;
    double minGoodAngle_ = 1.5707963267948966;
    bool checkSelfIntersection_ = false;
    bool orientationTried_ = false;
    BitVector mobiusTriangles_;
};

} // namespace kpGeom
