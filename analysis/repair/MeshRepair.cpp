/*
 * Repairs a triangle mesh one kind of defect at a time: bad triangles first, then non-manifold
 * places, orientation, and the optional self-intersection and angle tests. needsRepair, canRepair
 * and repair ask the shared characteristics in that same order, and repair handles just the first
 * test that fails. A step that changed the mesh resets the test results, so the next query starts
 * afresh. repairAll alternates canRepair and repair until one of them returns false. Orientation
 * can take two steps, linked by orientationTried_ and mobiusTriangles_.
 */
#include <kpGeom/analysis/MeshRepair.h>

#include "FoundTriangleDeletion.h"

#include <kpGeom/analysis/MeshDihedralAngles.h>
#include <kpGeom/analysis/MeshDuplicateTris.h>
#include <kpGeom/analysis/MeshManifold.h>
#include <kpGeom/analysis/MeshOrient.h>
#include <kpGeom/core/MeshSelect.h>

#include <utility>

namespace kpGeom {

MeshRepair::MeshRepair(CompactMesh& mesh) : mesh_(&mesh), characteristics_(new MeshCharacteristics(mesh)) { }

void MeshRepair::setCharacteristics(kp::Reference<MeshCharacteristics> characteristics)
{
    characteristics_ = std::move(characteristics);
}

void MeshRepair::checkGoodAngles(bool check)
{
    checkGoodAngles_ = check;
    if (!check)
        characteristics_->reset(MeshCharacteristics::GoodAngles);
}

void MeshRepair::checkSelfIntersection(bool check)
{
    checkSelfIntersection_ = check;
    if (!check)
        characteristics_->reset(MeshCharacteristics::NonIntersecting);
}

bool MeshRepair::needsRepair()
{
    MeshCharacteristics& c = *characteristics_;
    return !c.checkGoodTriangles() || !c.checkManifold() || !c.checkOriented() ||
        (checkSelfIntersection_ && !c.checkNonIntersecting()) ||
        (checkGoodAngles_ && !c.checkGoodAngles(minGoodAngle_));
}

bool MeshRepair::canRepair()
{
    MeshCharacteristics& c = *characteristics_;
    if (!c.checkGoodTriangles() || !c.checkManifold())
        return true;
    // A mesh still unoriented after an attempt can only be helped by deleting the recorded region.
    // With 40 of 100 triangles recorded, this is true and the next step deletes the 40; with none
    // recorded it is false, and the later tests are not reached.
    if (!c.checkOriented())
        return !orientationTried_ || isMobiusStripRemovable();
    return (checkSelfIntersection_ && !c.checkNonIntersecting()) ||
        (checkGoodAngles_ && !c.checkGoodAngles(minGoodAngle_));
}

bool MeshRepair::hasMobiusStrip()
{
    // False until an orientation step has run, even on a mesh that is not oriented.
    return orientationTried_ && !characteristics_->checkOriented();
}

bool MeshRepair::isMobiusStripRemovable() const
{
    // The strict comparison keeps a removal from emptying the mesh.
    return mobiusTriangles_.any() && mobiusTriangles_.count() < mesh_->getNumTriangles();
}

void MeshRepair::selectMobiusStrip()
{
    mesh_->clearSelection();
    BitVector selection = mobiusTriangles_;
    // The recorded set may have no bits at all, so it is brought to one bit per triangle before it
    // becomes the selection.
    selection.resize(mesh_->getNumTriangles());
    mesh_->getSelectedTriangles() = std::move(selection);
    mesh_->getSelectedVertices().resize(mesh_->getNumVertices());
    const auto adjTris = characteristics_->getCache().getAdjTris(*mesh_);
    MeshSelect(*mesh_, *adjTris).selectVerticesFromTriangles();
}

bool MeshRepair::orientOrRemoveMobiusStrip()
{
    const auto adjTris = characteristics_->getCache().getAdjTris(*mesh_);
    if (orientationTried_) {
        if (!isMobiusStripRemovable())
            return false;
        deleteFoundTriangles(*mesh_, *adjTris, mobiusTriangles_);
        // The recorded triangle numbers refer to the mesh before the deletion. Clearing the flag
        // and the set gives the remaining triangles a new orientation attempt.
        orientationTried_ = false;
        mobiusTriangles_.resize(0);
        return true;
    }
    MeshOrient orient(*mesh_, *adjTris);
    orient.orient();
    orientationTried_ = true;
    if (!orient.isOrientable()) {
        mobiusTriangles_ = orient.getAffectedTriangles();
        // A region covering the whole mesh is dropped, which makes the next canRepair return false
        // as long as the mesh stays unoriented.
        if (mobiusTriangles_.count() == mesh_->getNumTriangles())
            mobiusTriangles_.resize(0);
    }
    // Even without a flip the step counts: it settled whether the mesh can be oriented.
    return true;
}

bool MeshRepair::repair()
{
    MeshCharacteristics& c = *characteristics_;
    auto adjTris = [&] { return c.getCache().getAdjTris(*mesh_); };
    bool changed = false;
    if (!c.checkGoodTriangles()) {
        meshRemoveDuplicateTris(*mesh_, *adjTris(), c.getDuplicateTrisResult());
        changed = true;
    } else if (!c.checkManifold()) {
        changed = meshMakeManifold(*mesh_, *adjTris(), c.getManifoldResult());
    } else if (!c.checkOriented()) {
        changed = orientOrRemoveMobiusStrip();
    } else if (checkSelfIntersection_ && !c.checkNonIntersecting()) {
        BitVector found = c.getIntersectingTriangles();
        found.resize(mesh_->getNumTriangles());
        deleteFoundTriangles(*mesh_, *adjTris(), found);
        // With no triangle found the step reports no change, which ends the loop in repairAll.
        changed = found.any();
    } else if (checkGoodAngles_ && !c.checkGoodAngles(minGoodAngle_)) {
        const auto adjacency = adjTris();
        kp::vector<int> folded;
        c.getGoodAnglesResult().getAdjacentTriangles(*mesh_, *adjacency, folded);
        BitVector found(mesh_->getNumTriangles());
        for (const int t : folded)
            found.setBit(t);
        deleteFoundTriangles(*mesh_, *adjacency, found);
        changed = found.any();
    }
    if (changed)
        c.reset(MeshCharacteristics::allTests);
    return changed;
}

bool MeshRepair::repairOnce()
{
    return canRepair() && repair();
}

bool MeshRepair::repairAll(bool* repaired)
{
    bool changed = false;
    // A step that changes nothing would be asked again with the same answer: stop there.
    while (canRepair() && repair())
        changed = true;
    // Tested anew after the loop, since the loop also ends when a defect remains that no step can
    // remove.
    if (repaired)
        *repaired = !needsRepair();
    return changed;
}

} // namespace kpGeom
