#include <kpGeom/io/PlainTextMesh.h>

#include "HalfEdgeFaces.h"
#include "MeshReplace.h"
#include "TextInput.h"
#include "TextOutput.h"

#include <kp/Map.h>
#include <kp/Vector.h>
#include <kpMesh/TwinLinking.h>
#include <kpString/Number.h>

#include <climits>
#include <string>
#include <string_view>

namespace kpGeom {

namespace {

// Ten significant digits give every float back exactly.
constexpr int coordinateDigits = 10;
// Counts fit an int; so do the three ints of every triangle fanned from the corners.
constexpr int maxCount = INT_MAX - 1;

// Numbers separated by white space.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest_(text) { }

    bool read(int& value) { return take(kpString::readInt(skipSpace(), value)); }
    bool read(double& value) { return take(kpString::readDouble(skipSpace(), value)); }

private:
    std::string_view skipSpace()
    {
        const std::size_t start = rest_.find_first_not_of(" \t\n\v\f\r");
        rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
        return rest_;
    }
    bool take(int used)
    {
        rest_.remove_prefix(used);
        return used > 0;
    }

    std::string_view rest_;
};

// The file's records, read whole before any mesh is touched.
struct PlainText {
    kp::vector<double> coordinates;
    // The corners of every face, one after another, and each face's corner count.
    kp::vector<int> corners;
    kp::vector<int> cornerCounts;

    int numVertices() const { return coordinates.size() / 3; }
};

// False when the file cannot be read or does not hold what its counts promise. Nothing is allocated by a count
// before the records it counts have been read.
bool readPlainText(const kpOS::Filename& file, PlainText& content)
{
    std::string text;
    if (!readFile(file, text))
        return false;
    Scanner scanner(text);
    int numVertices = 0;
    int numFaces = 0;
    if (!scanner.read(numVertices) || !scanner.read(numFaces) || numVertices < 0 || numFaces < 0 ||
        numVertices > maxCount / 3)
        return false;
    for (int i = 0; i < 3 * numVertices; ++i) {
        double x = 0.0;
        if (!scanner.read(x))
            return false;
        content.coordinates.push_back(x);
    }
    for (int f = 0; f < numFaces; ++f) {
        int count = 0;
        if (!scanner.read(count) || count < 3 || count > maxCount / 3 - content.corners.size())
            return false;
        for (int i = 0; i < count; ++i) {
            int v = 0;
            if (!scanner.read(v) || v < 0 || v >= numVertices)
                return false;
            content.corners.push_back(v);
        }
        content.cornerCounts.push_back(count);
    }
    return true;
}

} // namespace

void meshWrite(const CompactMesh& mesh, const kpOS::Filename& file)
{
    TextOutput out(file);
    if (!out.isOpen())
        return;
    out.integer(mesh.getNumVertices()).character(' ').integer(mesh.getNumTriangles()).character('\n');
    const MeshVertex* vertices = mesh.getVertices();
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        out.general(vertices[i].x, coordinateDigits).character(' ').general(vertices[i].y, coordinateDigits);
        out.character(' ').general(vertices[i].z, coordinateDigits).character('\n');
    }
    const MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        out.text("3 ").integer(triangles[t][0]).character(' ').integer(triangles[t][1]);
        out.character(' ').integer(triangles[t][2]).character('\n');
    }
    out.close();
}

void meshWrite(const TopoMesh& mesh, const kpOS::Filename& file)
{
    TextOutput out(file);
    if (!out.isOpen())
        return;
    out.integer(mesh.numVertices()).character(' ').integer(mesh.numFaces()).character('\n');
    kp::map<TopoMeshVertex, int> numbers;
    int next = 0;
    for (const TopoMeshVertex v : mesh.vertices()) {
        const kpLinear::Point& p = v.point();
        out.general(p.x, coordinateDigits).character(' ').general(p.y, coordinateDigits);
        out.character(' ').general(p.z, coordinateDigits).character('\n');
        numbers.try_emplace(v, next++);
    }
    kp::vector<int> corners;
    for (const TopoMeshFace f : mesh.faces()) {
        corners.clear();
        const TopoMeshEdge first = f.edge();
        // A loop that never comes back to its first half-edge ends after as many steps as there are half-edges.
        for (TopoMeshEdge e = first; e && corners.size() <= mesh.numEdges();) {
            const auto number = numbers.find(e.vertex());
            // A corner outside the vertex list is written as no vertex, so that the file reads as malformed.
            corners.push_back(number == numbers.end() ? -1 : number->second);
            e = e.next();
            if (e == first)
                break;
        }
        out.integer(corners.size());
        for (const int v : corners)
            out.character(' ').integer(v);
        out.character('\n');
    }
    out.close();
}

void meshRead(CompactMesh& mesh, const kpOS::Filename& file)
{
    PlainText content;
    if (!readPlainText(file, content))
        return;
    kp::vector<float> positions(content.coordinates.begin(), content.coordinates.end());
    kp::vector<int> triangles;
    int offset = 0;
    for (const int count : content.cornerCounts) {
        // Fanned from the first corner; the count check bounds the triangles by the corners.
        for (int i = 1; i + 1 < count; ++i)
            triangles.insert(triangles.end(),
                {content.corners[offset], content.corners[offset + i], content.corners[offset + i + 1]});
        offset += count;
    }
    CompactMesh built(std::span<const float>(positions.data(), positions.size()),
        std::span<const int>(triangles.data(), triangles.size()));
    replaceMesh(mesh, built);
}

void meshRead(TopoMesh& mesh, const kpOS::Filename& file)
{
    PlainText content;
    if (!readPlainText(file, content))
        return;
    kp::vector<TopoMeshVertex> handles;
    handles.reserve(content.numVertices());
    for (int i = 0; i < content.numVertices(); ++i)
        handles.push_back(mesh.allocVertex(
            {content.coordinates[3 * i], content.coordinates[3 * i + 1], content.coordinates[3 * i + 2]}));
    VisitStamps stamps(content.numVertices());
    const auto vertexOf = [](int corner) { return corner; };
    kp::vector<TopoMeshVertex> corners;
    int offset = 0;
    for (const int count : content.cornerCounts) {
        const std::span<int> face(content.corners.data() + offset, static_cast<std::size_t>(count));
        offset += count;
        const std::size_t loop = halfEdgeLoop(face, vertexOf, stamps);
        if (loop == 0)
            continue;
        corners.clear();
        for (std::size_t i = 0; i < loop; ++i)
            corners.push_back(handles[face[i]]);
        mesh.allocFace(corners);
    }
    meshTwin(mesh);
    TopoMeshModification notice(mesh, 1);
    mesh.modified(notice);
}

} // namespace kpGeom
