#include "MeshReduceBase.h"

#include <kpGeom/surface/MeshReduce.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kpGeom {

namespace {

/// Reports progress and looks for a cancellation after this many removals.
constexpr std::size_t tickInterval = 100;

/// Decimation to a vertex count.
class MeshReduceFraction : public reduce::MeshReduceBase {
public:
    MeshReduceFraction(CompactMesh& mesh, double fraction)
        : MeshReduceBase(mesh), target_(static_cast<int>(initialVertices() * fraction))
    {
    }

protected:
    bool wantMore(int vertexCount) override { return vertexCount > target_; }

    void beginIteration(int, int, kpUtil::Progress& progress) override { progress_ = &progress; }
    void endIteration() override { progress_ = nullptr; }

    // The share of the removals to make that are made so far.
    bool progressTick() override
    {
        const std::size_t removed = removedPoints().size();
        if (!progress_ || removed % tickInterval != 0)
            return true;
        if (progress_->cancelled())
            return false;
        const double share = static_cast<double>(removed) / (initialVertices() - target_);
        if (share <= 1.0)
            progress_->set(share);
        return true;
    }

private:
    int target_;
    kpUtil::Progress* progress_ = nullptr;
};

} // namespace

void meshReduceToFraction(
    CompactMesh& mesh, double fraction, kpUtil::Progress& progress, kp::vector<kpLinear::Point>& removed)
{
    if (std::isnan(fraction))
        throw std::invalid_argument("kpGeom::meshReduceToFraction: fraction is not a number");
    // Beyond [0, 1] the target is the whole mesh or nothing; clamped first, so that the count stays an int.
    MeshReduceFraction reduction(mesh, std::clamp(fraction, 0.0, 1.0));
    reduction.reduce(progress);
    reduction.appendRemovedPoints(removed);
    if (!progress.cancelled())
        progress.set(1.0);
}

} // namespace kpGeom
