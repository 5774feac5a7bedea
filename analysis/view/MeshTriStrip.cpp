#include <kpGeom/analysis/MeshTriStrip.h>

#include <kp/Vector.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/VisitStamps.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

constexpr int numCandidates = 3;

// Grows strips from a start triangle. The visit stamps mark the triangles of the candidate being grown, so
// that a closed ring stops instead of re-entering itself.
class StripGrower {
public:
    StripGrower(const MeshTriangle* triangles, const MeshAdjTris& adjTris, const BitVector& used, int maxLength)
        : triangles_(triangles), adjTris_(adjTris), used_(used), stamps_(used.size()), maxLength_(maxLength)
    {
    }

    // Grows from triangle t starting at its edge e into `strip` (points) and `members` (triangles).
    void grow(int t, int e, kp::vector<int>& strip, kp::vector<int>& members)
    {
        const MeshTriangle* cur = &triangles_[t];
        strip.clear();
        members.clear();
        strip.push_back((*cur)[(e + 2) % 3]);
        strip.push_back((*cur)[e]);
        strip.push_back((*cur)[(e + 1) % 3]);
        members.push_back(t);
        stamps_.visit(t);
        int k = e;
        while (strip.size() < maxLength_) {
            int sharedStart = 0;
            const int next = neighbourAcross((*cur)[k], (*cur)[(k + 1) % 3], sharedStart);
            if (next < 0 || used_.test(next) || !stamps_.visit(next))
                break;
            cur = &triangles_[next];
            strip.push_back((*cur)[(sharedStart + 2) % 3]);
            members.push_back(next);
            k = (sharedStart + (strip.size() % 2 == 1 ? 1 : 2)) % 3;
        }
        stamps_.nextQuery();
    }

private:
    // The first triangle around a, in adjacency order, holding the reversed edge (b, a); `sharedStart` is the
    // corner where that edge starts. -1 when there is none.
    int neighbourAcross(int a, int b, int& sharedStart) const
    {
        const int* around = adjTris_.triIndices(a);
        for (int i = 0; i < adjTris_.numTris(a); ++i) {
            const MeshTriangle& w = triangles_[around[i]];
            for (int c = 0; c < 3; ++c)
                if (w[c] == b && w[(c + 1) % 3] == a) {
                    sharedStart = c;
                    return around[i];
                }
        }
        return -1;
    }

    const MeshTriangle* triangles_;
    const MeshAdjTris& adjTris_;
    const BitVector& used_;
    VisitStamps stamps_;
    int maxLength_;
};

// The strips written so far, separately or joined into one.
class StripOutput {
public:
    explicit StripOutput(bool join) : join_(join) { }

    void append(const kp::vector<int>& strip)
    {
        if (!join_ || lengths_.empty()) {
            points_.insert(points_.end(), strip.begin(), strip.end());
            lengths_.push_back(strip.size());
            return;
        }
        // Repeated points make degenerate joining triangles; a third copy keeps the new strip at an even
        // position, so that its first triangle keeps its winding.
        const int written = points_.size();
        points_.push_back(points_.back());
        points_.push_back(strip[0]);
        if (written % 2 == 1)
            points_.push_back(strip[0]);
        points_.insert(points_.end(), strip.begin(), strip.end());
        lengths_[0] = points_.size();
    }

    void writeInto(CompactMesh& mesh) const
    {
        mesh.resizeTriFanArrays(0, 0);
        mesh.resizeTriStripArrays(points_.size(), lengths_.size());
        MeshSequence& strips = mesh.getTriStrips();
        std::copy(points_.begin(), points_.end(), strips.writePoints().data());
        std::copy(lengths_.begin(), lengths_.end(), strips.writeLengths().data());
    }

private:
    bool join_;
    kp::vector<int> points_;
    kp::vector<int> lengths_;
};

} // namespace

void MeshTriStrip::computeStrips(int maxLength, bool join)
{
    if (maxLength < 3)
        throw std::invalid_argument("MeshTriStrip::computeStrips: a strip holds at least 3 points");
    kpOS::StopWatch watch;
    CompactMesh& mesh = *mesh_;
    const int n = mesh.getNumTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();

    BitVector used(n);
    StripGrower grower(triangles, *adjTris_, used, maxLength);
    StripOutput output(join);
    kp::vector<int> strips[numCandidates];
    kp::vector<int> members[numCandidates];
    int numUsed = 0;
    for (int t = 0; numUsed < n; ++t) {
        if (used.test(t))
            continue;
        int lengths[numCandidates] = {};
        for (int e = 0; e < numCandidates; ++e) {
            grower.grow(t, e, strips[e], members[e]);
            lengths[e] = strips[e].size();
            if (lengths[e] >= maxLength)
                break;
        }
        int chosen = 2;
        if (lengths[0] > lengths[1] && lengths[0] > lengths[2])
            chosen = 0;
        else if (lengths[1] > lengths[0] && lengths[1] > lengths[2])
            chosen = 1;
        output.append(strips[chosen]);
        for (int member : members[chosen])
            used.setBit(member);
        numUsed += members[chosen].size();
    }
    output.writeInto(mesh);

    MeshModification notice(mesh, MeshModification::dataChanged);
    notice.stripsAndFansModified();
    mesh.modified(notice);

    const int numPoints = mesh.getNumTriStripPoints();
    const double compactness = numPoints > 0 ? 2.0 * mesh.getNumVertices() / numPoints : 1.0;
    debugChannel().print("MeshTriStrip: triangles(%d) compactness(%f): %f s\n", n, compactness, watch.stop());
}

} // namespace kpGeom
