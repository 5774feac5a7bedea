#include "BoundaryLines.h"

#include <kpGeom/core/BoundaryLoops.h>

#include <algorithm>
#include <cmath>

namespace kpGeom {

namespace {

// A loop of fewer samples is too short to carry a seam.
constexpr long long minLoopSamples = 10;

// The samples of an edge: round(length / spacing), or 0 when that is no number (a spacing that is not positive
// and finite, a position that is not finite); -1 when it is beyond any count that could be stored.
long long edgeDivisions(double length, double spacing)
{
    if (!(spacing > 0) || !std::isfinite(spacing))
        return 0;
    const double divisions = length / spacing + 0.5;
    if (!(divisions >= 0))
        return 0;
    if (!(divisions <= static_cast<double>(BoundaryLines::maxSamples)))
        return -1;
    return static_cast<long long>(std::floor(divisions));
}

} // namespace

BoundaryLines::BoundaryLines(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshBoundaries& boundaries,
    const kp::vector<int>& chosen)
    : mesh_(&mesh), adjTris_(&adjTris), boundaries_(&boundaries), chosen_(chosen), vertices_(mesh.getVertices())
{
}

bool BoundaryLines::closes(int b) const
{
    const auto loop = (*boundaries_)[b];
    return loop.size() < 2 || Boundary::hasEdge(*mesh_, *adjTris_, loop.back(), loop.front());
}

long long BoundaryLines::edgeSamples(int b, int i, double spacing) const
{
    const auto loop = (*boundaries_)[b];
    const int n = static_cast<int>(loop.size());
    if (i == n - 1 && !closes(b))
        return 1;
    const double length = kpLinear::distance(vertices_[loop[i]].asPoint(), vertices_[loop[(i + 1) % n]].asPoint());
    const long long k = edgeDivisions(length, spacing);
    return k < 0 ? -1 : std::max(k, 1LL);
}

kpLinear::PointFlt BoundaryLines::samplePosition(const BoundarySample& sample) const
{
    const auto loop = (*boundaries_)[sample.boundary];
    const MeshVertex& a = vertices_[loop[sample.edge]];
    const MeshVertex& b = vertices_[loop[(sample.edge + 1) % loop.size()]];
    return kpLinear::combine(
        sample.weight, kpLinear::PointFlt(a.x, a.y, a.z), 1.0f - sample.weight, kpLinear::PointFlt(b.x, b.y, b.z));
}

long long BoundaryLines::countSamples(int b, double spacing) const
{
    const int n = boundaries_->getLength(b);
    long long count = 0;
    for (int i = 0; i < n; ++i) {
        const long long k = edgeSamples(b, i, spacing);
        if (k < 0)
            return -1;
        count += k;
        if (count > maxSamples)
            return -1;
    }
    return count;
}

void BoundaryLines::sample(int b, double spacing)
{
    const int n = boundaries_->getLength(b);
    for (int i = 0; i < n; ++i) {
        samples_.push_back({b, i, 1.0f});
        const long long k = edgeSamples(b, i, spacing);
        // The second vertex is the next edge's first sample.
        for (long long j = 1; j < k; ++j)
            samples_.push_back(
                {b, i, static_cast<float>(1.0 - static_cast<double>(j) * (1.0 / static_cast<double>(k)))});
    }
}

bool BoundaryLines::build(double tolerance)
{
    lineMesh_.reset();
    samples_.clear();
    std::sort(chosen_.begin(), chosen_.end());
    const double spacing = tolerance / 5.0;
    const int numLoops = boundaries_->size();
    kp::vector<long long> counts(numLoops, 0);
    long long total = 0;
    int retained = 0;
    for (int b = 0; b < numLoops; ++b) {
        if (!std::binary_search(chosen_.begin(), chosen_.end(), b))
            continue;
        const long long count = countSamples(b, spacing);
        if (count < 0)
            return false;
        if (count < minLoopSamples)
            continue;
        counts[b] = count;
        total += count;
        ++retained;
        if (total > maxSamples)
            return false;
    }
    if (retained < 2)
        return false;

    samples_.reserve(static_cast<int>(total));
    open_.clear();
    for (int b = 0; b < numLoops; ++b)
        if (counts[b] > 0) {
            sample(b, spacing);
            open_.push_back(!closes(b));
        }

    const int numSamples = samples_.size();
    auto lines = kp::makeReference<CompactMesh>();
    lines->resizeVertexArray(numSamples);
    MeshVertex* positions = lines->getVertices();
    for (int k = 0; k < numSamples; ++k) {
        const kpLinear::PointFlt p = samplePosition(samples_[k]);
        positions[k].set(p.x, p.y, p.z);
    }
    lines->resizeLineStripArrays(numSamples, retained);
    MeshSequence& strips = lines->getLineStrips();
    Array<int>& points = strips.writePoints();
    for (int k = 0; k < numSamples; ++k)
        points[k] = k;
    Array<int>& lengths = strips.writeLengths();
    for (int b = 0, strip = 0; b < numLoops; ++b)
        if (counts[b] > 0)
            lengths[strip++] = static_cast<int>(counts[b]);
    strips.invalidate();
    int numLines = 0;
    for (int strip = 0; strip < retained; ++strip)
        numLines += lengths[strip] - (open_[strip] ? 1 : 0);
    lines->resizeLineArray(numLines);
    MeshLine* segments = lines->getLines();
    for (int strip = 0, start = 0, l = 0; strip < retained; start += lengths[strip++]) {
        const int m = lengths[strip];
        for (int j = 0; j < (open_[strip] ? m - 1 : m); ++j)
            segments[l++] = {{start + j, start + (j + 1) % m}};
    }
    lineMesh_ = std::move(lines);
    return true;
}

BoundaryLines::Place BoundaryLines::placeOf(int strip, int index) const
{
    const BoundarySample& s = samples_[lineMesh_->getLineStrips()[strip][index]];
    const auto loop = (*boundaries_)[s.boundary];
    return {s.boundary, loop[s.edge], loop[(s.edge + 1) % loop.size()], s.weight};
}

} // namespace kpGeom
