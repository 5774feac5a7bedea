/*
 * Finds which lines of a line mesh pass within a given distance of a vertex, with an octree to
 * narrow the search. MeshLineProximity::compute answers for every vertex that ends a line in one
 * go and packs the answers into a table, which checkLineStripsClose reads to tell whether two
 * strips run along each other. MeshLineProximity2 prepares only segment midpoints and lengths in
 * Alg::compute, then answers one vertex at a time, with the working memory in a Context. Both
 * leave out the lines that end at the vertex itself, and count a line as close when its distance
 * is below the limit, not equal to it.
 */
#include <kpGeom/curves/MeshLineProximity.h>

#include <kpLinear/Line.h>
#include <kpMesh/BitVector.h>

#include <stdexcept>

namespace kpGeom {

namespace {

using kpLinear::Point;
using kpLinear::PointFlt;

PointFlt positionOf(const MeshVertex& v)
{
    return PointFlt(v.x, v.y, v.z);
}

// Both ends beyond one face of the box: the segment cannot come near the box's centre.
bool segmentOutsideBox(const BoundingBox& box, const PointFlt& a, const PointFlt& b)
{
    // A cheap rejection, not an exact one: a segment that passes a corner of the box diagonally
    // still gives false here, and the distance test that follows decides about it.
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] < box.min[axis] && b[axis] < box.min[axis])
            return true;
        if (a[axis] > box.max[axis] && b[axis] > box.max[axis])
            return true;
    }
    return false;
}

// The squared distance from p to the segment ab, in double.
double pointSegmentDistance2(const PointFlt& p, const PointFlt& a, const PointFlt& b)
{
    const Point pd(p);
    const kpLinear::ParamLine segment {Point(a), Point(b)};
    return kpLinear::distance2(pd, segment.projectBounded(pd, 0.0, 1.0));
}

// An end inside the distance decides at once; otherwise the inside of the segment is measured.
bool endOrInsideNear(const PointFlt& p, const PointFlt& a, const PointFlt& b, float d2)
{
    if (kpLinear::distance2(a, p) < d2 || kpLinear::distance2(b, p) < d2)
        return true;
    return static_cast<double>(d2) > pointSegmentDistance2(p, a, b);
}

// The box must be centred on p and reach at least the square root of d2 to each side; with a
// smaller one the first test would drop segments that are close enough.
bool pointNearSegment(const BoundingBox& box, const PointFlt& p, const PointFlt& a, const PointFlt& b, float d2)
{
    return !segmentOutsideBox(box, a, b) && endOrInsideNear(p, a, b, d2);
}

} // namespace

MeshLineProximity::MeshLineProximity(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines)
    : mesh_(&mesh), octree_(&octree), lines_(&lines)
{
}

void MeshLineProximity::compute(double distance)
{
    const float d2 = static_cast<float>(distance * distance);
    const float halfSize = static_cast<float>(distance);
    const int numVertices = mesh_->getNumVertices();
    const int numLines = mesh_->getNumLines();
    const MeshVertex* vertices = mesh_->getVertices();
    const MeshLine* lines = mesh_->getLines();

    // Records of (vertex, count, count line indices), packed into the table once all are known.
    kp::vector<int> stream;
    // Stays 0 for a vertex that ends no line, since the loop below reaches vertices through the
    // lines; such a vertex gets an empty set in the table.
    kp::vector<int> counts(numVertices, 0);
    BitVector queried(numVertices);
    VisitStamps tested(numLines);
    OctreeBBoxIntersectIt walk(*octree_);
    const int numLeaves = lines_->getNumLeaves();

    for (int line = 0; line < numLines; ++line) {
        for (int end = 0; end < 2; ++end) {
            const int v = lines[line][end];
            // Neighbouring lines of a strip share a vertex, so without this check its record would
            // be written twice.
            if (queried.test(v))
                continue;
            queried.setBit(v);
            stream.push_back(v);
            // Kept as an index, not a pointer: the stream may reallocate while the lines of this
            // record are appended.
            const int countSlot = stream.size();
            stream.push_back(0);

            const PointFlt p = positionOf(vertices[v]);
            const BoundingBox box(p, halfSize);
            // A segment is listed in every leaf it crosses: the stamps let each be tested once per query.
            tested.nextQuery();
            for (walk.reset(box); walk.valid(); walk.next()) {
                const int leaf = walk.get().getLeafIndex();
                // Keeps lines() within its table: the walk may stand on a node whose leaf index is
                // not one the table covers.
                if (leaf < 0 || leaf >= numLeaves)
                    continue;
                for (const int l : lines_->lines(leaf)) {
                    if (!tested.visit(l))
                        continue;
                    const MeshLine& segment = lines[l];
                    // A line that ends at v is at distance zero and would be reported for every
                    // vertex. Lines farther along the same strip are still reported, so callers
                    // that want other strips must filter by strip themselves.
                    if (segment[0] == v || segment[1] == v)
                        continue;
                    if (pointNearSegment(
                            box, p, positionOf(vertices[segment[0]]), positionOf(vertices[segment[1]]), d2)) {
                        stream.push_back(l);
                        ++stream[countSlot];
                    }
                }
            }
            counts[v] = stream[countSlot];
        }
    }

    // The counts become offsets by running sum: counts 2, 0, 3 give starts 0, 2, 2 and a closing
    // 5, so the set of vertex v always lies between starts[v] and starts[v + 1], and an empty set
    // has equal bounds.
    int total = 0;
    for (const int count : counts)
        total += count;
    ArrayOfSets close(numVertices, total);
    int* starts = close.starts();
    for (int v = 0, offset = 0; v < numVertices; ++v) {
        starts[v] = offset;
        offset += counts[v];
    }
    starts[numVertices] = total;
    int* elements = close.elements();
    for (int at = 0; at < stream.size();) {
        const int v = stream[at];
        const int count = stream[at + 1];
        std::copy(stream.begin() + at + 2, stream.begin() + at + 2 + count, elements + starts[v]);
        at += 2 + count;
    }
    // The member is replaced only here, once the new table is complete.
    close_.swap(close);
}

bool MeshLineProximity::checkLineStripsClose(int i, int j) const
{
    const int numStrips = mesh_->getNumLineStrips();
    if (i < 0 || i >= numStrips)
        throw std::invalid_argument("MeshLineProximity::checkLineStripsClose: i is not a line strip of the mesh");
    if (j < 0 || j >= numStrips)
        throw std::invalid_argument("MeshLineProximity::checkLineStripsClose: j is not a line strip of the mesh");
    // Both directions are needed: a short strip beside part of a long one has all its points close
    // to the long one, but the far points of the long one have no close line on the short one.
    return checkClose(i, j) && checkClose(j, i);
}

// Tells whether every point of strip j has a close line that belongs to strip i, by marking the
// points of i and looking up the table for each point of j. One point without such a line settles
// it as false.
bool MeshLineProximity::checkClose(int i, int j) const
{
    const MeshSequence& strips = mesh_->getLineStrips();
    const MeshLine* lines = mesh_->getLines();
    BitVector onI(mesh_->getNumVertices());
    for (const int v : strips[i])
        onI.setBit(v);
    for (const int w : strips[j]) {
        bool found = false;
        // Only the first vertex of a close line is looked at: a strip's lines start on its own points.
        for (const int l : closeLines(w))
            if (onI.test(lines[l][0])) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

// Holds what a query writes to, so that getCloseLines can be const on the Alg. There is room in
// found_ for every line, and the stamps admit a line once per query, so the results cannot overrun
// it.
MeshLineProximity2::Context::Context(int lineCount, const Octree& octree)
    : lineCount_(lineCount), visited_(lineCount), found_(lineCount, 0), walk_(octree)
{
}

MeshLineProximity2::Context::~Context() = default;

MeshLineProximity2::Alg::Alg(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines)
    : octree_(&octree),
      octreeLines_(&lines),
      vertices_(mesh.getVertices()),
      lines_(mesh.getLines()),
      numVertices_(mesh.getNumVertices()),
      numLines_(mesh.getNumLines())
{
}

MeshLineProximity2::Alg::~Alg() = default;

// Must run before getCloseLines. The midpoints and lengths do not depend on the distance; they are
// stored so that a query can reject most far segments without reading their ends.
void MeshLineProximity2::Alg::compute(float distance)
{
    segments_.resize(numLines_);
    for (int l = 0; l < numLines_; ++l) {
        const PointFlt a = positionOf(vertices_[lines_[l][0]]);
        const PointFlt b = positionOf(vertices_[lines_[l][1]]);
        segments_[l] = {kpLinear::combine(0.5f, a, 0.5f, b), kpLinear::distance(a, b)};
    }
    distance_ = distance;
    distance2_ = distance * distance;
    computed_ = true;
}

kp::Reference<MeshLineProximity2::Context> MeshLineProximity2::Alg::allocContext() const
{
    return kp::makeReference<Context>(numLines_, *octree_);
}

// Returns the number of close lines and points `lines` at them, or at null when there are none.
// The list lives in the context, so the next query with the same context overwrites it.
int MeshLineProximity2::Alg::getCloseLines(Context& context, int vertex, const int*& lines) const
{
    if (!computed_)
        throw std::invalid_argument("MeshLineProximity2::Alg::getCloseLines: compute has not run");
    if (vertex < 0 || vertex >= numVertices_)
        throw std::invalid_argument("MeshLineProximity2::Alg::getCloseLines: vertex is not a vertex of the mesh");
    if (context.lineCount_ != numLines_)
        throw std::invalid_argument("MeshLineProximity2::Alg::getCloseLines: context is for another line count");

    const PointFlt p = positionOf(vertices_[vertex]);
    const BoundingBox box(p, distance_);
    const int numLeaves = octreeLines_->getNumLeaves();
    int count = 0;
    context.visited_.nextQuery();
    for (context.walk_.reset(box); context.walk_.valid(); context.walk_.next()) {
        const int leaf = context.walk_.get().getLeafIndex();
        if (leaf < 0 || leaf >= numLeaves)
            continue;
        for (const int l : octreeLines_->lines(leaf)) {
            if (!context.visited_.visit(l))
                continue;
            const MeshLine& segment = lines_[l];
            if (segment[0] == vertex || segment[1] == vertex)
                continue;
            // No point of the segment lies nearer p than its midpoint less its whole length.
            const float reach = distance_ + segments_[l].length;
            // With distance 1 and length 4 the reach is 5: a midpoint 6 away is rejected, and
            // rightly, since the nearest point of that segment is at least 6 - 2 = 4 away. Half
            // the length would do; the whole leaves room for rounding.
            if (kpLinear::distance2(segments_[l].midpoint, p) > reach * reach)
                continue;
            if (endOrInsideNear(p, positionOf(vertices_[segment[0]]), positionOf(vertices_[segment[1]]), distance2_))
                context.found_[count++] = l;
        }
    }
    lines = count > 0 ? context.found_.data() : nullptr;
    return count;
}

} // namespace kpGeom
