/*
 * Converts between lines given as vertex indices, curves given as triangle coordinates, and
 * standalone meshes that hold line strips with matching segments. One direction places each line
 * point at a corner of a triangle; the other evaluates a curve's coordinates, or copies the
 * vertices a line uses, into a new mesh. The index-based extractions share a fixed order: check
 * the indices, number the used vertices, copy them, rewrite the strips to the new numbers, then
 * derive the segments from the strips.
 */
#include <kpGeom/curves/LineConversion.h>

#include <kpMesh/Array.h>
#include <kpMesh/MeshCoord.h>

#include <deque>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Throws std::invalid_argument unless the line exists and each of its points is a vertex of the
// mesh. The callers index arrays by these points without further tests, so this has to run first.
void checkLine(const char* operation, const CompactMesh& mesh, const MeshSequence& lines, int line)
{
    if (line < 0 || line >= lines.size())
        throw std::invalid_argument(std::string(operation) + ": line " + std::to_string(line) + " of " +
            std::to_string(lines.size()) + " does not exist");
    for (int v : lines[line])
        if (v < 0 || v >= mesh.getNumVertices())
            throw std::invalid_argument(std::string(operation) + ": line " + std::to_string(line) + " has the point " +
                std::to_string(v) + ", which is not a vertex");
}

// Gives each vertex of the line that has no new index yet the next one, in the order of first use.
void numberLineVertices(Array<int>& renumbering, const MeshSequence& lines, int line, int& next)
{
    for (int v : lines[line])
        if (renumbering[v] < 0)
            renumbering[v] = next++;
}

kp::Reference<CompactMesh> newLineMesh(int numVertices)
{
    return kp::Reference<CompactMesh>(new CompactMesh(numVertices, nullptr, nullptr, nullptr, nullptr));
}

// Expects target to have room for each assigned number; entries that are still negative mark
// vertices that no line uses and are skipped.
void copyMappedVertices(CompactMesh& target, const CompactMesh& source, const Array<int>& renumbering)
{
    for (int v = 0; v < renumbering.size(); ++v)
        if (renumbering[v] >= 0)
            target.getVertices()[renumbering[v]] = source.getVertices()[v];
}

// Each point must have been numbered beforehand, otherwise a -1 would end up in the sequence.
void remapSequence(MeshSequence& sequence, const Array<int>& renumbering)
{
    for (int& point : sequence.writePoints())
        point = renumbering[point];
}

// Rebuilds the segments from the strips already stored in the mesh, so the strips must hold their
// final indices by now.
void lineStripsToSegments(CompactMesh& mesh, bool closed)
{
    const MeshSequence& strips = mesh.getLineStrips();
    int count = 0;
    // This count must match what the loop below writes. Strips of 4 and 3 points give 3 + 2 = 5
    // segments when open and 4 + 3 = 7 when closed. Empty strips are left out, since an open one
    // would otherwise subtract 1.
    for (const auto strip : strips)
        if (!strip.empty())
            count += static_cast<int>(strip.size()) - (closed ? 0 : 1);
    mesh.resizeLineArray(count);
    MeshLine* segments = mesh.getLines();
    int k = 0;
    for (const auto strip : strips) {
        const int n = static_cast<int>(strip.size());
        for (int i = 0; i + 1 < n; ++i)
            segments[k++] = MeshLine {{strip[i], strip[i + 1]}};
        if (closed && n > 0)
            segments[k++] = MeshLine {{strip[n - 1], strip[0]}};
    }
}

} // namespace

kp::Reference<MeshCurve> meshConvertLine(
    const CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshSequence& lines, int line)
{
    checkLine("meshConvertLine", mesh, lines, line);
    if (adjacency.numVertices() != mesh.getNumVertices())
        throw std::invalid_argument("meshConvertLine: the adjacency has " + std::to_string(adjacency.numVertices()) +
            " vertices, the mesh " + std::to_string(mesh.getNumVertices()));
    std::deque<MeshCoord> coords;
    for (int v : lines[line]) {
        // A vertex without triangles has no corner to refer to; a default coordinate keeps the
        // curve at one coordinate per line point.
        if (adjacency.numTris(v) == 0) {
            coords.emplace_back();
            continue;
        }
        const int t = adjacency.triIndices(v)[0];
        const MeshTriangle& tri = mesh.getTriangles()[t];
        // The third corner is assumed when the first two do not match, which relies on the
        // adjacency belonging to this mesh. For the triangle 4, 9, 6 and v = 9 the corner is 1 and
        // the weights are 0, 1, 0.
        const int corner = tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
        coords.emplace_back(t, corner == 0 ? 1.0 : 0.0, corner == 1 ? 1.0 : 0.0, corner == 2 ? 1.0 : 0.0);
    }
    return kp::Reference<MeshCurve>(new MeshCurve(coords, true));
}

kp::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshCurve& curve)
{
    const std::deque<MeshCoord>& coords = curve.getCoords();
    const int n = static_cast<int>(coords.size());
    // Evaluation looks up the triangle by this index, so the whole curve is checked before
    // anything is built.
    for (int k = 0; k < n; ++k)
        if (coords[k].getTriangle() < 0 || coords[k].getTriangle() >= mesh.getNumTriangles())
            throw std::invalid_argument("meshExtractLine: coordinate " + std::to_string(k) + " names triangle " +
                std::to_string(coords[k].getTriangle()) + " of " + std::to_string(mesh.getNumTriangles()));
    kp::Reference<CompactMesh> result = newLineMesh(n);
    if (n == 0)
        return result;
    for (int k = 0; k < n; ++k)
        result->getVertices()[k].set(coords[k].evaluate(mesh.getVertices(), mesh.getTriangles()));
    result->resizeLineStripArrays(n, 1);
    MeshSequence& strips = result->getLineStrips();
    strips.writeLengths()[0] = n;
    Array<int>& points = strips.writePoints();
    // Each coordinate has its own vertex, even where positions repeat, so the strip simply counts
    // 0 to n - 1.
    for (int k = 0; k < n; ++k)
        points[k] = k;
    lineStripsToSegments(*result, curve.getClosed());
    return result;
}

kp::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshSequence& lines, int line, bool closed)
{
    checkLine("meshExtractLine", mesh, lines, line);
    Array<int> renumbering(mesh.getNumVertices());
    // 0 is a valid new index, so -1 stands for "not numbered yet".
    for (int& index : renumbering)
        index = -1;
    int next = 0;
    numberLineVertices(renumbering, lines, line, next);
    kp::Reference<CompactMesh> result = newLineMesh(next);
    copyMappedVertices(*result, mesh, renumbering);
    const auto chosen = lines[line];
    result->resizeLineStripArrays(static_cast<int>(chosen.size()), 1);
    MeshSequence& strips = result->getLineStrips();
    strips.writeLengths()[0] = static_cast<int>(chosen.size());
    Array<int>& points = strips.writePoints();
    for (int k = 0; k < points.size(); ++k)
        points[k] = chosen[k];
    remapSequence(strips, renumbering);
    lineStripsToSegments(*result, closed);
    return result;
}

kp::Reference<CompactMesh> meshExtractLines(const CompactMesh& mesh, const MeshSequence& lines, bool closed)
{
    // All lines are checked before the first is numbered, because numbering indexes the array by
    // their points.
    for (int line = 0; line < lines.size(); ++line)
        checkLine("meshExtractLines", mesh, lines, line);
    Array<int> renumbering(mesh.getNumVertices());
    for (int& index : renumbering)
        index = -1;
    int next = 0;
    // The counter and the numbering run on across lines, so a vertex shared by several lines is
    // copied once and they stay connected: 5, 2 and 2, 8 become 0, 1 and 1, 2 over three vertices.
    for (int line = 0; line < lines.size(); ++line)
        numberLineVertices(renumbering, lines, line, next);
    kp::Reference<CompactMesh> result = newLineMesh(next);
    copyMappedVertices(*result, mesh, renumbering);
    result->getLineStrips() = lines;
    remapSequence(result->getLineStrips(), renumbering);
    lineStripsToSegments(*result, closed);
    return result;
}

} // namespace kpGeom
