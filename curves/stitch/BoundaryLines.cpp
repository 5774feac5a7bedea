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

namespace {

// A corner of a triangle, the start of the triangle's half-edge to its next corner.
struct Corner {
    int triangle;
    int k;
};

class LoopWalk {
public:
    LoopWalk(const CompactMesh& mesh, const MeshAdjTris& adjTris)
        : mesh_(mesh), triangles_(mesh.getTriangles()), adjTris_(adjTris), used_(3 * mesh.getNumTriangles(), false)
    {
    }

    int start(Corner c) const { return triangles_[c.triangle][c.k]; }
    int end(Corner c) const { return triangles_[c.triangle][(c.k + 1) % 3]; }
    bool used(Corner c) const { return used_[3 * c.triangle + c.k]; }
    void use(Corner c) { used_[3 * c.triangle + c.k] = true; }

    // A half-edge that no triangle has the other way round.
    bool onBoundary(Corner c) const
    {
        return start(c) != end(c) && !Boundary::hasEdge(mesh_, adjTris_, end(c), start(c));
    }

    // The boundary half-edges that leave v, in the order of its triangles.
    template <class F> void forEachLeaving(int v, F f) const
    {
        for (const int t : adjTris_.triangles(v))
            for (int k = 0; k < 3; ++k)
                if (triangles_[t][k] == v) {
                    if (onBoundary({t, k}))
                        f(Corner {t, k});
                    break;
                }
    }

    // The boundary half-edge that leaves the end of `c` in the fan that `c` comes in by: turning round the end
    // from face to face across interior edges. False where the turn meets an edge that no face has the other way.
    bool next(Corner c, Corner& found) const
    {
        const int v = end(c);
        Corner turn {c.triangle, (c.k + 1) % 3};
        for (int steps = 0; steps <= adjTris_.numTris(v); ++steps) {
            if (onBoundary(turn)) {
                found = turn;
                return true;
            }
            const int w = end(turn);
            bool across = false;
            for (const int t : adjTris_.triangles(v)) {
                const int k = cornerOf(t, v);
                if (k >= 0 && triangles_[t][(k + 2) % 3] == w) {
                    turn = {t, k};
                    across = true;
                    break;
                }
            }
            if (!across)
                return false;
        }
        return false;
    }

private:
    int cornerOf(int t, int v) const
    {
        for (int k = 0; k < 3; ++k)
            if (triangles_[t][k] == v)
                return k;
        return -1;
    }

    const CompactMesh& mesh_;
    const MeshTriangle* triangles_;
    const MeshAdjTris& adjTris_;
    kp::vector<bool> used_;
};

} // namespace

void BoundaryLines::findLoops()
{
    loops_.clear();
    std::sort(chosen_.begin(), chosen_.end());
    const int numLoops = boundaries_->size();
    LoopWalk walk(*mesh_, *adjTris_);
    for (int b = 0; b < numLoops; ++b) {
        if (!std::binary_search(chosen_.begin(), chosen_.end(), b))
            continue;
        const auto trace = [&](Corner first) {
            if (walk.used(first))
                return;
            Loop loop {{}, false};
            Corner c = first;
            // Each step takes a half-edge that no step took before, so the walk ends.
            for (;;) {
                walk.use(c);
                loop.vertices.push_back(walk.start(c));
                Corner following;
                if (!walk.next(c, following))
                    break;
                if (following.triangle == first.triangle && following.k == first.k) {
                    loop.closed = true;
                    break;
                }
                if (walk.used(following))
                    break;
                c = following;
            }
            loops_.push_back(std::move(loop));
        };
        // From the steps of the table's loop; where it does not close, also from the step that its walk took from
        // the last vertex to the vertex where it stopped.
        const auto table = (*boundaries_)[b];
        const int n = static_cast<int>(table.size());
        for (int i = 0; i < n; ++i) {
            const int to = table[(i + 1) % n];
            bool stepped = false;
            walk.forEachLeaving(table[i], [&](Corner c) {
                if (walk.end(c) == to) {
                    stepped = true;
                    trace(c);
                }
            });
            if (i == n - 1 && !stepped)
                walk.forEachLeaving(table[i], trace);
        }
    }
}

long long BoundaryLines::edgeSamples(int l, int i, double spacing) const
{
    const Loop& loop = loops_[l];
    const int n = static_cast<int>(loop.vertices.size());
    if (i == n - 1 && !loop.closed)
        return 1;
    const double length =
        kpLinear::distance(vertices_[loop.vertices[i]].asPoint(), vertices_[loop.vertices[(i + 1) % n]].asPoint());
    const long long k = edgeDivisions(length, spacing);
    return k < 0 ? -1 : std::max(k, 1LL);
}

kpLinear::PointFlt BoundaryLines::samplePosition(const BoundarySample& sample) const
{
    const kp::vector<int>& loop = loops_[sample.loop].vertices;
    const MeshVertex& a = vertices_[loop[sample.edge]];
    const MeshVertex& b = vertices_[loop[(sample.edge + 1) % loop.size()]];
    return kpLinear::combine(
        sample.weight, kpLinear::PointFlt(a.x, a.y, a.z), 1.0f - sample.weight, kpLinear::PointFlt(b.x, b.y, b.z));
}

long long BoundaryLines::countSamples(int l, double spacing) const
{
    const int n = static_cast<int>(loops_[l].vertices.size());
    long long count = 0;
    for (int i = 0; i < n; ++i) {
        const long long k = edgeSamples(l, i, spacing);
        if (k < 0)
            return -1;
        count += k;
        if (count > maxSamples)
            return -1;
    }
    return count;
}

void BoundaryLines::sample(int l, double spacing)
{
    const int n = static_cast<int>(loops_[l].vertices.size());
    for (int i = 0; i < n; ++i) {
        samples_.push_back({l, i, 1.0f});
        const long long k = edgeSamples(l, i, spacing);
        // The second vertex is the next edge's first sample.
        for (long long j = 1; j < k; ++j)
            samples_.push_back(
                {l, i, static_cast<float>(1.0 - static_cast<double>(j) * (1.0 / static_cast<double>(k)))});
    }
}

bool BoundaryLines::build(double tolerance)
{
    lineMesh_.reset();
    samples_.clear();
    findLoops();
    const double spacing = tolerance / 5.0;
    const int numLoops = static_cast<int>(loops_.size());
    kp::vector<long long> counts(numLoops, 0);
    long long total = 0;
    int retained = 0;
    for (int l = 0; l < numLoops; ++l) {
        const long long count = countSamples(l, spacing);
        if (count < 0)
            return false;
        if (count < minLoopSamples)
            continue;
        counts[l] = count;
        total += count;
        ++retained;
        if (total > maxSamples)
            return false;
    }
    if (retained < 2)
        return false;

    samples_.reserve(static_cast<int>(total));
    kp::vector<bool> open;
    for (int l = 0; l < numLoops; ++l)
        if (counts[l] > 0) {
            sample(l, spacing);
            open.push_back(!loops_[l].closed);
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
    for (int l = 0, strip = 0; l < numLoops; ++l)
        if (counts[l] > 0)
            lengths[strip++] = static_cast<int>(counts[l]);
    strips.invalidate();
    int numLines = 0;
    for (int strip = 0; strip < retained; ++strip)
        numLines += lengths[strip] - (open[strip] ? 1 : 0);
    lines->resizeLineArray(numLines);
    MeshLine* segments = lines->getLines();
    for (int strip = 0, start = 0, l = 0; strip < retained; start += lengths[strip++]) {
        const int m = lengths[strip];
        for (int j = 0; j < (open[strip] ? m - 1 : m); ++j)
            segments[l++] = {{start + j, start + (j + 1) % m}};
    }
    lineMesh_ = std::move(lines);
    return true;
}

BoundaryLines::Place BoundaryLines::placeOf(int strip, int index) const
{
    const BoundarySample& s = samples_[lineMesh_->getLineStrips()[strip][index]];
    const kp::vector<int>& loop = loops_[s.loop].vertices;
    return {loop[s.edge], loop[(s.edge + 1) % loop.size()], s.weight};
}

} // namespace kpGeom
