/*
 * Verifies a mesh by reading its arrays, and measures it by counting sides or summing over
 * triangles. The checks that return text leave at the first problem, so an empty string means
 * success. Triangles are compared after rotation to their smallest corner, which keeps their
 * facing, while counts of sides decide boundary, closure and folds. `checkFollowsVertices` runs
 * `checkMesh` first, because it then uses the edited mesh's indices without range checks.
 */
#include "MeshCheck.h"

#include "MeshShapes.h"

#include <kpMesh/MeshAttributes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace kpTest {

using kpGeom::CompactMesh;
using kpGeom::MeshAttributes;
using kpGeom::MeshSequence;

namespace {

using Triple = std::array<int, 3>;

// The triangle with its corners rotated to start at the smallest: the same for every starting corner.
Triple rotated(int a, int b, int c)
{
    // Rotation keeps the direction round the triangle: (5, 2, 7) becomes (2, 7, 5), while its
    // reverse (7, 2, 5) becomes (2, 5, 7), so triangles of opposite facing stay different.
    if (a <= b && a <= c)
        return {a, b, c};
    if (b <= a && b <= c)
        return {b, c, a};
    return {c, a, b};
}

// Cuts the flat point list by walking the lengths: lengths 3, 2 over points 4, 5, 6, 1, 2 give {4,
// 5, 6} and {1, 2}. The lengths are not checked here; they must be non-negative and sum to no more
// than the number of points, or the iterators leave the array.
std::vector<std::vector<int>> sequences(const MeshSequence& sequence)
{
    std::vector<std::vector<int>> lists;
    int next = 0;
    for (int s = 0; s < sequence.lengths().size(); ++s) {
        const int length = sequence.lengths()[s];
        lists.emplace_back(sequence.points().begin() + next, sequence.points().begin() + next + length);
        next += length;
    }
    return lists;
}

std::string checkSequence(const MeshSequence& sequence, const char* kind, int numVertices)
{
    std::ostringstream problem;
    // 64 bits, so that the sum of many large lengths cannot overflow an int and match the point
    // count by accident.
    std::int64_t total = 0;
    for (int s = 0; s < sequence.lengths().size(); ++s) {
        // A negative length must be refused by itself, as 5 and -2 would sum to a plausible 3
        // points. The comma operator fills the stream first and then returns its text, as in the
        // other checks.
        if (sequence.lengths()[s] < 0)
            return problem << kind << " " << s << " has length " << sequence.lengths()[s], problem.str();
        total += sequence.lengths()[s];
    }
    if (total != sequence.points().size())
        return problem << "the " << kind << " lengths sum to " << total << " but there are " << sequence.points().size()
                       << " points",
               problem.str();
    for (int p = 0; p < sequence.points().size(); ++p)
        if (sequence.points()[p] < 0 || sequence.points()[p] >= numVertices)
            return problem << kind << " point " << p << " is vertex " << sequence.points()[p] << " of " << numVertices,
                   problem.str();
    return {};
}

// The triangles a strip or a fan stands for, degenerate ones left out.
std::vector<Triple> stripTriangles(const std::vector<int>& p)
{
    // Each point after the second closes a triangle with the two before it. The winding of a strip
    // alternates, so every other triangle has its first two corners swapped: points 0, 1, 2, 3
    // give (0, 1, 2) and (2, 1, 3), which face the same way. Triangles with repeated points are
    // kept here and passed over by the caller through `degenerate`.
    std::vector<Triple> triangles;
    for (std::size_t k = 2; k < p.size(); ++k)
        triangles.push_back(k % 2 == 0 ? Triple {p[k - 2], p[k - 1], p[k]} : Triple {p[k - 1], p[k - 2], p[k]});
    return triangles;
}

std::vector<Triple> fanTriangles(const std::vector<int>& p)
{
    std::vector<Triple> triangles;
    for (std::size_t k = 2; k < p.size(); ++k)
        triangles.push_back({p[0], p[k - 1], p[k]});
    return triangles;
}

bool degenerate(const Triple& t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// The number of components that the name demands; 0 means that it demands none, and the caller
// then accepts 1 to 4.
int requiredWidth(const std::string& name)
{
    if (name == "vertices" || name == "normals")
        return 3;
    if (name == "uvs" || name == "sts")
        return 2;
    if (name == "colours")
        return 4;
    return 0;
}

// Ordering each pair makes the two directions of a side one entry, so neighbours share it. Sides
// with equal ends are dropped: the triangle (0, 0, 1) adds just (0, 1).
std::set<std::pair<int, int>> undirectedSides(const CompactMesh& mesh)
{
    std::set<std::pair<int, int>> sides;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int corner = 0; corner < 3; ++corner) {
            const int a = mesh.getTriangles()[t][corner], b = mesh.getTriangles()[t][(corner + 1) % 3];
            if (a != b)
                sides.insert(std::minmax(a, b));
        }
    return sides;
}

} // namespace

std::string checkMesh(const CompactMesh& mesh)
{
    std::ostringstream problem;
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();
    if (numVertices < 0 || numTriangles < 0 || mesh.getNumLines() < 0)
        return problem << "negative counts", problem.str();

    const MeshAttributes* positions = mesh.getAttributes(0);
    if (!positions || positions->getName() != "vertices" || positions->getNumComponents() != 3)
        return problem << "channel 0 is not the positions", problem.str();
    std::set<std::string> names;
    for (int c = 0; const MeshAttributes* channel = mesh.getAttributes(c); ++c) {
        const std::string name = channel->getName().str();
        if (!names.insert(name).second)
            return problem << "two channels are named \"" << name << "\"", problem.str();
        if (channel->getNumElements() != numVertices)
            return problem << "channel \"" << name << "\" has " << channel->getNumElements() << " entries for "
                           << numVertices << " vertices",
                   problem.str();
        const int width = requiredWidth(name);
        if (channel->getNumComponents() < 1 || channel->getNumComponents() > 4 ||
            (width != 0 && channel->getNumComponents() != width))
            return problem << "channel \"" << name << "\" has " << channel->getNumComponents() << " components",
                   problem.str();
        // Values must exist exactly when there are vertices: with 0 vertices the pointer has to be
        // null.
        if ((channel->asFloat() != nullptr) != (numVertices > 0))
            return problem << "channel \"" << name << "\" has no values for its vertices", problem.str();
    }
    if ((mesh.getVertices() != nullptr) != (numVertices > 0))
        return problem << "the position array does not match the vertex count", problem.str();
    // The flag and the array must agree both ways, except that a flagged mesh without triangles
    // may have a null array.
    if (mesh.hasTriangleNormals() && numTriangles > 0 && !mesh.getTriangleNormals())
        return problem << "the triangle normals are missing", problem.str();
    if (!mesh.hasTriangleNormals() && mesh.getTriangleNormals())
        return problem << "triangle normals without the flag", problem.str();

    for (int t = 0; t < numTriangles; ++t)
        for (int corner = 0; corner < 3; ++corner) {
            const int v = mesh.getTriangles()[t][corner];
            if (v < 0 || v >= numVertices)
                return problem << "triangle " << t << " has vertex " << v << " of " << numVertices, problem.str();
        }
    for (int l = 0; l < mesh.getNumLines(); ++l)
        for (int end = 0; end < 2; ++end) {
            const int v = mesh.getLines()[l][end];
            if (v < 0 || v >= numVertices)
                return problem << "line " << l << " has vertex " << v << " of " << numVertices, problem.str();
        }

    const std::pair<const MeshSequence*, const char*> allSequences[] = {{&mesh.getLineStrips(), "line strip"},
        {&mesh.getTriStrips(), "strip"}, {&mesh.getTriFans(), "fan"}, {&mesh.getPolys(), "polygon"}};
    for (const auto& [sequence, kind] : allSequences)
        if (std::string found = checkSequence(*sequence, kind, numVertices); !found.empty())
            return found;

    if (mesh.getSelectedVertices().size() != numVertices)
        return problem << "the vertex selection has " << mesh.getSelectedVertices().size() << " bits for "
                       << numVertices << " vertices",
               problem.str();
    if (mesh.getSelectedTriangles().size() != numTriangles)
        return problem << "the triangle selection has " << mesh.getSelectedTriangles().size() << " bits for "
                       << numTriangles << " triangles",
               problem.str();

    std::set<Triple> triangles;
    for (int t = 0; t < numTriangles; ++t) {
        const auto& triangle = mesh.getTriangles()[t];
        triangles.insert(rotated(triangle[0], triangle[1], triangle[2]));
    }
    // Looks up each triangle that a sequence stands for, whichever corner it starts at; one that
    // turns the other way is not found. Triangles with a repeated vertex are skipped, because
    // strips commonly repeat points to join separate runs.
    const auto describes = [&](const std::vector<Triple>& stood, const char* kind, int s) -> std::string {
        for (const Triple& t : stood)
            if (!degenerate(t) && !triangles.count(rotated(t[0], t[1], t[2])))
                return problem << kind << " " << s << " stands for the triangle (" << t[0] << ", " << t[1] << ", "
                               << t[2] << "), which the mesh does not have",
                       problem.str();
        return {};
    };
    const auto strips = sequences(mesh.getTriStrips());
    for (std::size_t s = 0; s < strips.size(); ++s)
        if (std::string found = describes(stripTriangles(strips[s]), "strip", int(s)); !found.empty())
            return found;
    const auto fans = sequences(mesh.getTriFans());
    for (std::size_t s = 0; s < fans.size(); ++s)
        if (std::string found = describes(fanTriangles(fans[s]), "fan", int(s)); !found.empty())
            return found;
    return {};
}

// A single cell of two triangles has 4 vertices and 5 sides, giving 1; a sphere gives 2 and a
// torus 0. A vertex in no triangle still adds 1, and so does a duplicated triangle, which raises F
// without adding sides.
int eulerCharacteristic(const CompactMesh& mesh)
{
    return mesh.getNumVertices() - static_cast<int>(undirectedSides(mesh).size()) + mesh.getNumTriangles();
}

// Counts the uses of each undirected side, takes those used once as the boundary and joins their
// ends into pieces. A closed mesh gives 0 and a cylinder without caps 2. Outlines that touch at a
// vertex are one piece, so two fans sharing just their centre give 1.
int boundaryLoops(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int corner = 0; corner < 3; ++corner) {
            const int a = mesh.getTriangles()[t][corner], b = mesh.getTriangles()[t][(corner + 1) % 3];
            if (a != b)
                ++uses[std::minmax(a, b)];
        }
    // Pieces of the boundary by union-find over the vertices of boundary sides.
    std::vector<int> parent(mesh.getNumVertices());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::set<int> onBoundary;
    for (const auto& [side, count] : uses)
        if (count == 1) {
            onBoundary.insert(side.first);
            onBoundary.insert(side.second);
            parent[root(side.first)] = root(side.second);
        }
    std::set<int> pieces;
    for (const int v : onBoundary)
        pieces.insert(root(v));
    return static_cast<int>(pieces.size());
}

double area(const CompactMesh& mesh)
{
    double sum = 0.0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        std::array<std::array<double, 3>, 3> p;
        for (int corner = 0; corner < 3; ++corner) {
            const auto& v = mesh.getVertices()[mesh.getTriangles()[t][corner]];
            p[corner] = {v.x, v.y, v.z};
        }
        const double u[] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return sum;
}

// Signed tetrahedra cancel outside the surface and leave the enclosed volume. The unit cube at the
// origin gets 1/3 from each of the faces x = 1, y = 1 and z = 1, and 0 from the three faces
// through the origin. For an open mesh the result depends on where the origin lies: without the
// face z = 1 the same cube gives 2/3.
double signedVolume(const CompactMesh& mesh)
{
    double sum = 0.0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const auto& a = mesh.getVertices()[mesh.getTriangles()[t][0]];
        const auto& b = mesh.getVertices()[mesh.getTriangles()[t][1]];
        const auto& c = mesh.getVertices()[mesh.getTriangles()[t][2]];
        // a · (b × c) / 6: the tetrahedron of the triangle and the origin.
        sum += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) +
                   double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
            6.0;
    }
    return sum;
}

// Compares the unit normals on both sides of each inner side. The cosine falls as the angle grows,
// so with `degrees` 60 a side counts when the dot product is below 0.5. A sheet folded flat has
// opposite normals across its crease, a dot product of -1.
int foldedEdges(const CompactMesh& mesh, double degrees)
{
    const auto normal = [&](int t) {
        const auto& tri = mesh.getTriangles()[t];
        std::array<std::array<double, 3>, 3> p;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                p[k][i] = mesh.getVertices()[tri[k]][i];
        const std::array<double, 3> u {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const std::array<double, 3> v {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        std::array<double, 3> n {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A zero length yields the zero vector, which avoids a division by zero and marks the
        // triangle as one without area for the test below.
        for (double& c : n)
            c = length > 0 ? c / length : 0.0;
        return n;
    };
    // Each directed side with the triangles that have it.
    std::map<std::pair<int, int>, std::vector<int>> sides;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            sides[{mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]}].push_back(t);
    const double limit = std::cos(degrees * std::acos(-1.0) / 180.0);
    int folded = 0;
    for (const auto& [side, triangles] : sides) {
        // Of a side and its reverse, the one from the smaller to the larger index is followed, so
        // the pair counts once. A side that several triangles have in one direction has no single
        // neighbour and is left out.
        if (side.first > side.second || triangles.size() != 1)
            continue;
        const auto twin = sides.find({side.second, side.first});
        if (twin == sides.end() || twin->second.size() != 1)
            continue;
        const auto n1 = normal(triangles[0]);
        const auto n2 = normal(twin->second[0]);
        const double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        const bool degenerate = n1 == std::array<double, 3> {} || n2 == std::array<double, 3> {};
        if (!degenerate && dot < limit)
            ++folded;
    }
    return folded;
}

// Counting directed sides tests closure and orientation together, since neighbours that agree run
// along their shared side in opposite directions. The outer side of a grid is met once and its
// reverse 0 times; a flipped neighbour makes one direction 2. A mesh without triangles passes.
std::string checkClosedAndOriented(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int corner = 0; corner < 3; ++corner)
            ++directed[{mesh.getTriangles()[t][corner], mesh.getTriangles()[t][(corner + 1) % 3]}];
    std::ostringstream problem;
    for (const auto& [side, count] : directed) {
        const auto reverse = directed.find({side.second, side.first});
        if (count != 1 || reverse == directed.end() || reverse->second != 1)
            return problem << "side (" << side.first << ", " << side.second << ") is met " << count
                           << " times, its reverse " << (reverse == directed.end() ? 0 : reverse->second) << " times",
                   problem.str();
    }
    return {};
}

// Maps each edited vertex to its original through the id channel, then compares channels,
// selections, triangles, lines and polygons through that map. Elements are looked up from the
// edited mesh in the original, so an edit may drop vertices, triangles or lines without a report;
// a dropped channel is reported unless it is listed as rewritten.
std::string checkFollowsVertices(const CompactMesh& edited, const CompactMesh& original, const FollowOptions& options)
{
    if (std::string whole = checkMesh(edited); !whole.empty())
        return whole;
    std::ostringstream problem;
    const MeshAttributes* ids = edited.getAttributes(vertexIdName);
    if (!ids || ids->getNumComponents() != 1)
        return problem << "the mesh has lost its vertex ids", problem.str();

    // The original vertex of every vertex, -1 for a new one.
    std::vector<int> origin(edited.getNumVertices());
    for (int v = 0; v < edited.getNumVertices(); ++v) {
        const float id = ids->element(v)[0];
        // Ids start at 1, which leaves 0 for a new vertex: id 5 names original vertex 4. A blended
        // id such as 2.5 fails the test for a whole number, and an id of 0 gives -1, which is
        // refused unless new vertices are allowed.
        const int k = static_cast<int>(id) - 1;
        if (id == 0.0f && options.allowNew) {
            origin[v] = -1;
        } else if (id != std::floor(id) || k < 0 || k >= original.getNumVertices()) {
            return problem << "vertex " << v << " has the id " << id << ", which names no original vertex",
                   problem.str();
        } else {
            origin[v] = k;
        }
    }

    for (int c = 0; const MeshAttributes* before = original.getAttributes(c); ++c) {
        const std::string name = before->getName().str();
        if (options.rewritten.count(name))
            continue;
        const MeshAttributes* after = edited.getAttributes(name);
        if (!after)
            return problem << "the mesh has lost its channel \"" << name << "\"", problem.str();
        const int width = before->getNumComponents();
        if (after->getNumComponents() != width)
            return problem << "channel \"" << name << "\" has " << after->getNumComponents() << " components, not "
                           << width,
                   problem.str();
        for (int v = 0; v < edited.getNumVertices(); ++v) {
            // A new vertex may lie anywhere, so its position is not compared, while its other
            // channels must be 0.
            if (origin[v] < 0 && name == "vertices")
                continue;
            for (int j = 0; j < width; ++j) {
                const float expected = origin[v] < 0 ? 0.0f : before->element(origin[v])[j];
                // Values must match exactly, with no tolerance. A NaN equals nothing, so it is
                // reported even when the original holds one too.
                if (!(after->element(v)[j] == expected))
                    return problem << "vertex " << v << " (originally " << origin[v] << ") holds "
                                   << after->element(v)[j] << " in channel \"" << name << "\"[" << j << "], not "
                                   << expected,
                           problem.str();
            }
        }
    }

    if (options.selections)
        for (int v = 0; v < edited.getNumVertices(); ++v) {
            // A new vertex must be unselected; testing `origin[v]` first keeps -1 from being used
            // as an index.
            const bool expected = origin[v] >= 0 && original.getSelectedVertices().test(origin[v]);
            if (edited.getSelectedVertices().size() != edited.getNumVertices() ||
                edited.getSelectedVertices().test(v) != expected)
                return problem << "the selection of vertex " << v << " (originally " << origin[v] << ") is wrong",
                       problem.str();
        }

    if (options.triangles && edited.hasTriangleNormals() && !options.rewritten.count("triangleNormals")) {
        for (int t = 0; t < edited.getNumTriangles(); ++t) {
            const auto& normal = edited.getTriangleNormals()[t];
            if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f && options.allowNew)
                continue;
            // `fullyLoaded` gives triangle t the normal (t + 1, t + 1.25, t + 1.5), so (7, 7.25,
            // 7.5) names triangle 6. The fixed offsets of y and z expose a normal that was
            // recomputed to unit length.
            const int source = static_cast<int>(normal.x) - 1;
            if (normal.x != std::floor(normal.x) || source < 0 || source >= original.getNumTriangles() ||
                normal.y != normal.x + 0.25f || normal.z != normal.x + 0.5f)
                return problem << "triangle " << t << " has the normal (" << normal.x << ", " << normal.y << ", "
                               << normal.z << "), which names no original triangle",
                       problem.str();
            const auto& now = edited.getTriangles()[t];
            const auto& then = original.getTriangles()[source];
            // A corner at a new vertex has no original to compare with, so the triangle is passed
            // over, its selection bit included.
            if (origin[now[0]] < 0 || origin[now[1]] < 0 || origin[now[2]] < 0)
                continue;
            if (rotated(origin[now[0]], origin[now[1]], origin[now[2]]) != rotated(then[0], then[1], then[2]))
                return problem << "triangle " << t << " (originally " << source << ") has other corners", problem.str();
            if (options.selections &&
                edited.getSelectedTriangles().test(t) != original.getSelectedTriangles().test(source))
                return problem << "the selection of triangle " << t << " (originally " << source << ") is wrong",
                       problem.str();
        }
    }

    // Pairs keep their direction, so a line that was turned round is reported, and so is one that
    // ends at a new vertex, whose origin is -1.
    std::set<std::pair<int, int>> lines;
    for (int l = 0; l < original.getNumLines(); ++l)
        lines.insert({original.getLines()[l][0], original.getLines()[l][1]});
    for (int l = 0; l < edited.getNumLines(); ++l) {
        const auto& line = edited.getLines()[l];
        if (!lines.count({origin[line[0]], origin[line[1]]}))
            return problem << "line " << l << " joins vertices that no original line joined", problem.str();
    }

    // Sides are compared, not whole strips, so a strip that was cut in two still passes. One that
    // bridges a removed point is reported, unless its two neighbours were already joined by a
    // strip.
    std::set<std::pair<int, int>> stripSides;
    for (const auto& strip : sequences(original.getLineStrips()))
        for (std::size_t p = 1; p < strip.size(); ++p)
            stripSides.insert({strip[p - 1], strip[p]});
    const auto editedStrips = sequences(edited.getLineStrips());
    for (std::size_t s = 0; s < editedStrips.size(); ++s)
        for (std::size_t p = 1; p < editedStrips[s].size(); ++p)
            if (!stripSides.count({origin[editedStrips[s][p - 1]], origin[editedStrips[s][p]]}))
                return problem << "line strip " << s << " joins vertices that no original strip joined", problem.str();

    // A polygon is known by its corners rotated to start at the smallest.
    const auto canonicalPolygon = [](std::vector<int> corners) {
        // Corners 7, 3, 5, 9 become 3, 5, 9, 7, which keeps their direction. An empty polygon
        // stays empty, as all three iterators are then equal.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        return corners;
    };
    std::set<std::vector<int>> polygons;
    for (const auto& polygon : sequences(original.getPolys()))
        polygons.insert(canonicalPolygon(polygon));
    const auto editedPolygons = sequences(edited.getPolys());
    for (std::size_t s = 0; s < editedPolygons.size(); ++s) {
        std::vector<int> corners;
        // Corners are translated to original vertices before the rotation, because the smallest
        // edited index need not belong to the smallest original one.
        for (const int v : editedPolygons[s])
            corners.push_back(origin[v]);
        if (!polygons.count(canonicalPolygon(corners)))
            return problem << "polygon " << s << " is not an original polygon", problem.str();
    }
    return {};
}

} // namespace kpTest
