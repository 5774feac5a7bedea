/*
 * Renumbers, merges and deletes the vertices and triangles of a mesh through maps from old index
 * to new, in which a negative entry deletes. A map is checked first, and the new arrays are built
 * aside before they replace the mesh's own. Renumbering vertices rewrites the indices of
 * triangles, lines and sequences and then gathers the channels and the selection. Triangles that
 * lose a corner go through the triangle renumbering, which also drops the strips and fans that no
 * longer match. Vertices can also be copied or appended, with all their channels and their
 * selection.
 */
#include <kpMesh/MeshRenumber.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

[[noreturn]] void fail(const char* operation, const std::string& problem)
{
    throw std::invalid_argument(std::string(operation) + ": " + problem);
}

// Negative entries pass, and so do entries that share a new index. With a new count of 3, the map
// {0, -1, 0, 2} for four old elements is accepted, while {0, 3} for two is refused at its second
// entry.
void checkMap(std::span<const int> map, int oldCount, int newCount, const char* operation, const char* what)
{
    if (newCount < 0)
        fail(operation, "negative new " + std::string(what) + " count " + std::to_string(newCount));
    if (map.size() != static_cast<std::size_t>(oldCount))
        fail(operation,
            "a map of " + std::to_string(map.size()) + " entries for " + std::to_string(oldCount) + " " + what + "s");
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] >= newCount)
            fail(operation,
                "old " + std::string(what) + " " + std::to_string(i) + " maps to " + std::to_string(map[i]) +
                    ", beyond the new count " + std::to_string(newCount));
}

void checkVertex(const PointMesh& mesh, int vertex, const char* operation)
{
    if (vertex < 0 || vertex >= mesh.getNumVertices())
        fail(operation,
            "vertex " + std::to_string(vertex) + " of a mesh of " + std::to_string(mesh.getNumVertices()) +
                " vertices");
}

// The new index of `index`, or -1 when it is deleted or outside the map.
int mapped(std::span<const int> map, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < map.size() && map[index] >= 0 ? map[index] : -1;
}

// A new index that nothing maps to keeps a value-initialised T, and where several old elements
// share one, the last wins. The map {1, 1} with a new count of 2 leaves slot 0 at T {} and puts
// old element 1 into slot 1.
template <class T>
void gatherElements(const T* elements, std::span<const int> map, int newCount, kp::vector<T>& gathered)
{
    gathered.assign(newCount, T {});
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] >= 0)
            gathered[map[i]] = elements[i];
}

// The channel gathered into a new one, which keeps the flags; every element counts as changed.
MeshAttributes gatherChannel(const MeshAttributes& channel, std::span<const int> map, int newCount)
{
    const int width = channel.getNumComponents();
    MeshAttributes gathered(channel.getName(), width, newCount);
    gathered.setStorageRequired(channel.needsStorage());
    gathered.setComputed(channel.isComputed());
    // Without float values nothing is copied, but the channel is still made for newCount elements.
    if (const float* values = channel.asFloat()) {
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i] >= 0)
                std::copy_n(values + static_cast<std::ptrdiff_t>(i) * width, width, gathered.element(map[i]));
    }
    return gathered;
}

// The bits may be fewer than the map's entries: an old element past their end counts as
// unselected. Where old elements share a new index, the last one decides.
BitVector gatherBits(const BitVector& bits, std::span<const int> map, int newCount)
{
    BitVector gathered(newCount);
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] >= 0)
            gathered.assignBit(map[i], static_cast<int>(i) < bits.size() && bits.test(static_cast<int>(i)));
    return gathered;
}

// Points are stored end to end and split by the lengths, which must add up to the number of
// points: points {4, 5, 6, 1, 2} with lengths {3, 2} are the sequences 4 5 6 and 1 2.
MeshSequence makeSequence(const kp::vector<int>& points, const kp::vector<int>& lengths)
{
    MeshSequence sequence;
    Array<int>& pointArray = sequence.writePoints();
    pointArray.setSize(points.size());
    std::copy(points.begin(), points.end(), pointArray.begin());
    Array<int>& lengthArray = sequence.writeLengths();
    lengthArray.setSize(lengths.size());
    std::copy(lengths.begin(), lengths.end(), lengthArray.begin());
    return sequence;
}

// The sequences with their points renumbered; one that lost a point goes.
MeshSequence renumberWholeSequences(const MeshSequence& sequence, std::span<const int> map)
{
    kp::vector<int> points, lengths;
    points.reserve(sequence.points().size());
    lengths.reserve(sequence.size());
    for (const auto old : sequence) {
        // Remembers where this sequence begins in the shared list, so that it can be taken back if
        // a point turns out lost.
        const int start = points.size();
        bool whole = true;
        for (const int point : old) {
            const int renumbered = mapped(map, point);
            whole = whole && renumbered >= 0;
            // The -1 of a lost point is appended as well; the resize below removes it with the
            // rest of its sequence, so none reaches the result.
            points.push_back(renumbered);
        }
        if (whole)
            lengths.push_back(static_cast<int>(old.size()));
        else
            points.resize(start);
    }
    return makeSequence(points, lengths);
}

// The line strips with their points renumbered; a strip that lost a point is cut there, keeping the pieces
// that still join two points.
MeshSequence renumberLineStrips(const MeshSequence& strips, std::span<const int> map)
{
    kp::vector<int> points, lengths;
    points.reserve(strips.points().size());
    lengths.reserve(strips.size());
    for (const auto old : strips) {
        bool lost = false;
        for (const int point : old)
            lost = lost || mapped(map, point) < 0;
        // An unbroken strip is taken over whole, even one of fewer than two points, which
        // closePiece would discard.
        if (!lost) {
            for (const int point : old)
                points.push_back(mapped(map, point));
            lengths.push_back(static_cast<int>(old.size()));
            continue;
        }
        int pieceStart = points.size();
        // Ends the piece begun at pieceStart and starts the next. If strip 0 1 2 3 4 loses point
        // 1, the lone 0 is taken back and the renumbered 2 3 4 remain; if it loses 2, two strips
        // of length 2 remain. Two lost neighbours enclose an empty piece, which adds nothing.
        const auto closePiece = [&] {
            const int length = points.size() - pieceStart;
            if (length >= 2)
                lengths.push_back(length);
            else
                points.resize(pieceStart);
            pieceStart = points.size();
        };
        for (const int point : old) {
            const int renumbered = mapped(map, point);
            if (renumbered < 0)
                closePiece();
            else
                points.push_back(renumbered);
        }
        // The last piece has no lost point behind it to close it.
        closePiece();
    }
    return makeSequence(points, lengths);
}

// A triangle with its corners rotated to start at the smallest: equal for the same triangle whatever corner it
// starts at, different for the reversed one.
MeshTriangle canonical(int a, int b, int c)
{
    // Both (5, 2, 7) and (7, 5, 2) become (2, 7, 5), while the reversed (7, 2, 5) becomes (2, 5,
    // 7). Ties for the smallest corner occur just in degenerate triangles, which
    // dropStaleStripsAndFans accepts without a lookup.
    if (a <= b && a <= c)
        return {{a, b, c}};
    if (b <= a && b <= c)
        return {{b, c, a}};
    return {{c, a, b}};
}

// Compares corner by corner. The sort and the binary search in dropStaleStripsAndFans must share
// this order, or the search misses triangles.
bool lessTriangle(const MeshTriangle& s, const MeshTriangle& t)
{
    return std::lexicographical_compare(s.v, s.v + 3, t.v, t.v + 3);
}

enum class Sequence { strip, fan };

// Whether every triangle the strip or fan stands for is `present`.
template <class Present> bool standsForPresentTriangles(std::span<const int> p, Sequence kind, const Present& present)
{
    // Each point from the third on completes one triangle, so a sequence of fewer than three
    // points stands for none and is kept.
    for (std::size_t k = 2; k < p.size(); ++k) {
        // Every second triangle of a strip swaps its first two points to keep the orientation: the
        // strip 0 1 2 3 stands for (0, 1, 2) and (2, 1, 3), the fan 0 1 2 3 for (0, 1, 2) and (0,
        // 2, 3).
        const bool found = kind == Sequence::fan ? present(p[0], p[k - 1], p[k])
            : k % 2 == 0                         ? present(p[k - 2], p[k - 1], p[k])
                                                 : present(p[k - 1], p[k - 2], p[k]);
        if (!found)
            return false;
    }
    return true;
}

// Keeps the strips or fans all of whose triangles are `present`; returns how many went.
template <class Present> int keepDescribing(MeshSequence& sequence, Sequence kind, const Present& present)
{
    kp::vector<int> points, lengths;
    int dropped = 0;
    for (const auto old : sequence) {
        if (standsForPresentTriangles(old, kind, present)) {
            points.insert(points.end(), old.begin(), old.end());
            lengths.push_back(static_cast<int>(old.size()));
        } else {
            ++dropped;
        }
    }
    // If nothing was dropped, the sequence is left untouched.
    if (dropped > 0) {
        MeshSequence kept = makeSequence(points, lengths);
        sequence.swap(kept);
    }
    return dropped;
}

} // namespace

// The index arrays are not touched here: a mesh with triangles needs renumberIndexArrays with the
// same map as well, as renumberVertices does.
void gatherVertices(PointMesh& mesh, std::span<const int> vertexMap, int newCount)
{
    checkMap(vertexMap, mesh.getNumVertices(), newCount, "gatherVertices", "vertex");
    // Everything is gathered aside before the mesh changes, so that a failed allocation leaves it as it was.
    kp::vector<MeshAttributes> channels;
    channels.reserve(mesh.getNumAttributes());
    for (int c = 0; const MeshAttributes* channel = mesh.getAttributes(c); ++c)
        channels.push_back(gatherChannel(*channel, vertexMap, newCount));
    BitVector selection = gatherBits(mesh.getSelectedVertices(), vertexMap, newCount);

    // The channels were gathered in the order of getAttributes, so c names the same channel on
    // both sides.
    for (int c = 0; c < channels.size(); ++c)
        mesh.getAttributes(c)->swap(channels[c]);
    mesh.getSelectedVertices().swap(selection);
    // Every array has its new length already; this sets the count.
    mesh.resizeVertexArray(newCount);
}

void renumberIndexArrays(CompactMesh& mesh, std::span<const int> vertexMap, int newCount, Remap* triangleMap)
{
    // The map is measured against its own size, so just the new count and the entries are tested.
    // A mesh index outside the map is treated as deleted.
    checkMap(vertexMap, static_cast<int>(vertexMap.size()), newCount, "renumberIndexArrays", "vertex");

    // What needs memory is made first, so that a failed allocation leaves the mesh whole.
    const int numTriangles = mesh.getNumTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();
    kp::vector<int> triangleNumbers(numTriangles);
    int kept = 0;
    for (int t = 0; t < numTriangles; ++t) {
        const bool whole = mapped(vertexMap, triangles[t][0]) >= 0 && mapped(vertexMap, triangles[t][1]) >= 0 &&
            mapped(vertexMap, triangles[t][2]) >= 0;
        // Kept triangles close up in their old order: if the second of three goes, the numbers are
        // 0, -1, 1 and kept is 2.
        triangleNumbers[t] = whole ? kept++ : -1;
    }
    MeshSequence lineStrips = renumberLineStrips(mesh.getLineStrips(), vertexMap);
    // The strips and fans that lose a point are those of the triangles that go with it.
    MeshSequence strips = renumberWholeSequences(mesh.getTriStrips(), vertexMap);
    MeshSequence fans = renumberWholeSequences(mesh.getTriFans(), vertexMap);
    MeshSequence polys = renumberWholeSequences(mesh.getPolys(), vertexMap);
    // The caller's map covers the old triangles, with -1 for each one lost, and is filled even
    // when none is.
    if (triangleMap) {
        triangleMap->resize(numTriangles, kept);
        for (int t = 0; t < numTriangles; ++t)
            triangleMap->set(t, triangleNumbers[t]);
    }
    // The triangles go while their corners still have the old vertex numbers, as do the strips and
    // fans in the mesh that they are compared with.
    if (kept < numTriangles)
        renumberTriangles(mesh, triangleNumbers, kept);

    // Each remaining triangle had all three corners mapped, so the map is read directly. The array
    // is fetched anew because the resize may have moved it.
    for (int t = 0; t < kept; ++t) {
        MeshTriangle& triangle = mesh.getTriangles()[t];
        triangle = {{vertexMap[triangle[0]], vertexMap[triangle[1]], vertexMap[triangle[2]]}};
    }
    MeshLine* lines = mesh.getLines();
    int keptLines = 0;
    for (int l = 0; l < mesh.getNumLines(); ++l) {
        const MeshLine renumbered {{mapped(vertexMap, lines[l][0]), mapped(vertexMap, lines[l][1])}};
        // Lines are compacted in place: keptLines never runs ahead of l, so no unread line is
        // overwritten.
        if (renumbered[0] >= 0 && renumbered[1] >= 0)
            lines[keptLines++] = renumbered;
    }
    mesh.resizeLineArray(keptLines);
    mesh.getLineStrips().swap(lineStrips);
    mesh.getTriStrips().swap(strips);
    mesh.getTriFans().swap(fans);
    mesh.getPolys().swap(polys);
}

void renumberVertices(CompactMesh& mesh, std::span<const int> vertexMap, int newCount, Remap* triangleMap)
{
    // renumberIndexArrays does not compare the map with the vertex count, so this check makes a
    // map of the wrong length throw before any index changes.
    checkMap(vertexMap, mesh.getNumVertices(), newCount, "renumberVertices", "vertex");
    renumberIndexArrays(mesh, vertexMap, newCount, triangleMap);
    gatherVertices(mesh, vertexMap, newCount);
}

void renumberVertices(CompactMesh& mesh, const Remap& vertexMap, Remap* triangleMap)
{
    // The map's domain serves as the old count, its range as the new one.
    renumberVertices(
        mesh, {vertexMap.data(), static_cast<std::size_t>(vertexMap.domain())}, vertexMap.range(), triangleMap);
}

void renumberTriangles(CompactMesh& mesh, std::span<const int> triangleMap, int newCount)
{
    checkMap(triangleMap, mesh.getNumTriangles(), newCount, "renumberTriangles", "triangle");

    // Gathered aside, so that a failed allocation leaves the mesh as it was.
    kp::vector<MeshTriangle> triangles;
    gatherElements(mesh.getTriangles(), triangleMap, newCount, triangles);
    kp::vector<MeshNormal> normals;
    if (mesh.hasTriangleNormals())
        gatherElements(mesh.getTriangleNormals(), triangleMap, newCount, normals);
    BitVector selection = gatherBits(mesh.getSelectedTriangles(), triangleMap, newCount);

    mesh.resizeTriangleArray(newCount);
    std::copy(triangles.begin(), triangles.end(), mesh.getTriangles());
    if (mesh.hasTriangleNormals())
        std::copy(normals.begin(), normals.end(), mesh.getTriangleNormals());
    mesh.getSelectedTriangles().swap(selection);

    // Strips and fans refer to vertices, not to triangle numbers, so a mere reordering keeps them;
    // those standing for a triangle no longer in the mesh go.
    dropStaleStripsAndFans(mesh);
}

void renumberTriangles(CompactMesh& mesh, const Remap& triangleMap)
{
    renumberTriangles(mesh, {triangleMap.data(), static_cast<std::size_t>(triangleMap.domain())}, triangleMap.range());
}

void copyVertex(PointMesh& mesh, int from, int to)
{
    checkVertex(mesh, from, "copyVertex");
    checkVertex(mesh, to, "copyVertex");
    if (from == to)
        return;
    for (int c = 0; MeshAttributes* channel = mesh.getAttributes(c); ++c) {
        std::copy_n(channel->element(from), channel->getNumComponents(), channel->element(to));
        // The values were written through a plain pointer, so the channel is told which element
        // changed.
        channel->invalidateRange(to, 1);
    }
    BitVector& selected = mesh.getSelectedVertices();
    selected.assignBit(to, selected.test(from));
}

int appendVertexCopy(PointMesh& mesh, int from)
{
    const int sources[] = {from};
    return appendVertexCopies(mesh, sources);
}

int appendVertexCopies(PointMesh& mesh, std::span<const int> sources)
{
    const int first = mesh.getNumVertices();
    // Sources are checked against the count before the mesh grows, so a bad one throws with the
    // mesh unchanged, and a new copy cannot itself be a source.
    for (const int source : sources)
        checkVertex(mesh, source, "appendVertexCopies");
    // Subtracting from INT_MAX avoids the overflow that adding the counts could cause.
    if (sources.size() > static_cast<std::size_t>(INT_MAX - first))
        fail("appendVertexCopies", std::to_string(sources.size()) + " copies do not fit an int vertex count");
    mesh.resizeVertexArray(first + static_cast<int>(sources.size()));
    // Copies follow the order of the sources, repeats included: in a mesh of 10 vertices, sources
    // {3, 3, 7} become 10, 11 and 12, and 10 is returned.
    for (std::size_t k = 0; k < sources.size(); ++k)
        copyVertex(mesh, sources[k], first + static_cast<int>(k));
    return first;
}

int dropStaleStripsAndFans(CompactMesh& mesh)
{
    // Saves building and sorting the keys when there is nothing to compare.
    if (mesh.getTriStrips().empty() && mesh.getTriFans().empty())
        return 0;
    kp::vector<MeshTriangle> keys;
    keys.reserve(mesh.getNumTriangles());
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& triangle = mesh.getTriangles()[t];
        // Rotated to a common start, a triangle matches whichever corner a strip or fan begins it
        // with, but not with its orientation reversed.
        keys.push_back(canonical(triangle[0], triangle[1], triangle[2]));
    }
    std::sort(keys.begin(), keys.end(), lessTriangle);
    // The degenerate triangles of a strip join it to the next; they stand for nothing.
    const auto present = [&](int a, int b, int c) {
        return a == b || b == c || a == c ||
            std::binary_search(keys.begin(), keys.end(), canonical(a, b, c), lessTriangle);
    };
    return keepDescribing(mesh.getTriStrips(), Sequence::strip, present) +
        keepDescribing(mesh.getTriFans(), Sequence::fan, present);
}

} // namespace kpGeom
