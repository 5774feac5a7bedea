#include <MeshShapes.h>
#include <PoolSize.h>
#include <TopoMeshCheck.h>
#include <TopoMeshShapes.h>
#include <gtest/gtest.h>
#include <kpGeom/surface/CatmullClark.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kpGeom;

namespace {

std::array<double, 3> coords(const kpLinear::Point& p)
{
    return {p.x, p.y, p.z};
}

// A face by its corner positions in loop order, with the index, in the input's face list, of the input face it
// lies in (-1 for none).
struct FaceShape {
    std::vector<kpLinear::Point> corners;
    int input = -1;
};

std::vector<FaceShape> surfaceOf(
    const TopoMesh& mesh, const TopoMeshFaceMap& faceMap, const std::map<TopoMeshFace, int>& inputIndex)
{
    std::vector<FaceShape> surface;
    for (const TopoMeshFace f : mesh.faces()) {
        FaceShape shape;
        for (const TopoMeshEdge e : f.edges())
            shape.corners.push_back(e.vertex().point());
        const auto found = faceMap.find(f);
        shape.input = found == faceMap.end() ? -1 : inputIndex.at(found->second);
        surface.push_back(shape);
    }
    return surface;
}

// Two sums of the same terms taken in another order differ in the last bits; coordinates that are not finite
// match each other.
bool samePlace(const kpLinear::Point& a, const kpLinear::Point& b)
{
    const std::array<double, 3> u = coords(a);
    const std::array<double, 3> v = coords(b);
    for (int k = 0; k < 3; ++k) {
        if (std::isfinite(u[k]) != std::isfinite(v[k]) || (std::isfinite(u[k]) && std::abs(u[k] - v[k]) > 1e-9))
            return false;
    }
    return true;
}

bool sameFace(const FaceShape& a, const FaceShape& b)
{
    const std::size_t n = a.corners.size();
    if (a.input != b.input || n != b.corners.size())
        return false;
    for (std::size_t start = 0; start < n; ++start) {
        bool all = true;
        for (std::size_t k = 0; k < n && all; ++k)
            all = samePlace(a.corners[k], b.corners[(start + k) % n]);
        if (all)
            return true;
    }
    return false;
}

// Empty when every face of one has a face of the other at the same place, in the same cyclic order, from the
// same input face.
std::string compareSurfaces(const std::vector<FaceShape>& a, const std::vector<FaceShape>& b)
{
    if (a.size() != b.size())
        return "different face counts";
    std::vector<bool> used(b.size(), false);
    for (std::size_t i = 0; i < a.size(); ++i) {
        bool found = false;
        for (std::size_t j = 0; j < b.size() && !found; ++j) {
            if (!used[j] && sameFace(a[i], b[j])) {
                used[j] = true;
                found = true;
            }
        }
        if (!found)
            return "face " + std::to_string(i) + " has no match";
    }
    return "";
}

std::map<TopoMeshFace, int> faceIndices(const TopoMesh& mesh)
{
    std::map<TopoMeshFace, int> index;
    for (const TopoMeshFace f : mesh.faces())
        index.insert({f, static_cast<int>(index.size())});
    return index;
}

kpLinear::Point pointAt(double x, double y, double z)
{
    return {x, y, z};
}

// The unit cube as six quads facing outward.
void unitCube(TopoMesh& mesh)
{
    std::vector<TopoMeshVertex> v;
    for (int k = 0; k < 8; ++k)
        v.push_back(mesh.allocVertex(pointAt(k & 1, (k >> 1) & 1, (k >> 2) & 1)));
    for (const auto& [a, b, c, d] : std::vector<std::array<int, 4>> {
             {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
        mesh.allocQuad(v[a], v[b], v[c], v[d]);
    meshTwin(mesh);
}

int totalCorners(const TopoMesh& mesh)
{
    int corners = 0;
    for (const TopoMeshFace f : mesh.faces())
        corners += f.numVertices();
    return corners;
}

struct NamedTopoMesh {
    std::string name;
    std::shared_ptr<TopoMesh> mesh;
    // Fans that touch and twins that run the same way are allowed in the result.
    bool awkward = false;
};

std::vector<NamedTopoMesh> subdivisionCases()
{
    std::vector<NamedTopoMesh> cases;
    const auto add = [&](const char* name, auto build) {
        auto mesh = std::make_shared<TopoMesh>();
        build(*mesh);
        cases.push_back({name, mesh});
    };
    add("quad grid", [](TopoMesh& m) { kpTest::quadGrid(m, 4, 3, kpTest::GridWrap::none); });
    add("quad torus", [](TopoMesh& m) { kpTest::quadGrid(m, 8, 5, kpTest::GridWrap::torus); });
    add("triangle tube", [](TopoMesh& m) { kpTest::topoMeshOf(*kpTest::cylinder(7, 3), m); });
    add("triangle sphere", [](TopoMesh& m) { kpTest::topoMeshOf(*kpTest::sphere(6, 4), m); });
    add("cube", unitCube);
    add("mixed faces with an isolated vertex", [](TopoMesh& m) {
        const TopoMeshVertex a = m.allocVertex(pointAt(0, 0, 0));
        const TopoMeshVertex b = m.allocVertex(pointAt(2, 0, 0));
        const TopoMeshVertex c = m.allocVertex(pointAt(2, 2, 0.5));
        const TopoMeshVertex d = m.allocVertex(pointAt(0, 2, 0));
        const TopoMeshVertex e = m.allocVertex(pointAt(3, 1, 1));
        const TopoMeshVertex f = m.allocVertex(pointAt(4, 3, 0));
        const TopoMeshVertex g = m.allocVertex(pointAt(1, 4, -1));
        m.allocVertex(pointAt(9, 9, 9));
        m.allocQuad(a, b, c, d);
        m.allocTriangle(b, e, c);
        m.allocFace({c, e, f, g, d});
        meshTwin(m);
    });
    for (const auto& [name, shape] : kpTest::awkwardShapes()) {
        auto mesh = std::make_shared<TopoMesh>();
        kpTest::topoMeshOf(*shape, *mesh);
        cases.push_back({"awkward: " + name, mesh, true});
    }
    return cases;
}

} // namespace

TEST(CatmullClark, OneQuadOneTriangleAndACube)
{
    {
        TopoMesh quad;
        kpTest::quadGrid(quad, 1, 1, kpTest::GridWrap::none);
        std::unique_ptr<TopoMesh> result(computeSubdivMesh(quad, 1));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->numFaces(), 4);
        EXPECT_EQ(result->numVertices(), 9);
        std::multiset<std::array<double, 3>> positions;
        for (const TopoMeshVertex v : result->vertices())
            positions.insert(coords(v.point()));
        // Corners of one face stay, boundary edge points are midpoints, the face point is the centroid.
        for (double x : {0.0, 0.5, 1.0}) {
            for (double y : {0.0, 0.5, 1.0})
                EXPECT_EQ(positions.count({x, y, 0.0}), 1u) << x << " " << y;
        }
    }
    {
        TopoMesh triangle;
        const TopoMeshVertex a = triangle.allocVertex(pointAt(0, 0, 0));
        const TopoMeshVertex b = triangle.allocVertex(pointAt(3, 0, 0));
        const TopoMeshVertex c = triangle.allocVertex(pointAt(0, 3, 0));
        triangle.allocTriangle(a, b, c);
        std::unique_ptr<TopoMesh> result(computeSubdivMesh(triangle, 1));
        EXPECT_EQ(result->numFaces(), 3);
        for (const TopoMeshFace f : result->faces()) {
            EXPECT_EQ(f.numVertices(), 4);
            int atCentroid = 0;
            for (const TopoMeshEdge e : f.edges())
                atCentroid += e.vertex().point() == pointAt(1, 1, 0);
            EXPECT_EQ(atCentroid, 1);
        }
    }
    {
        TopoMesh cube;
        unitCube(cube);
        TopoMeshFaceMap faces;
        TopoMeshEdgeMap edges;
        TopoMeshVertexMap vertices;
        std::unique_ptr<TopoMesh> result(computeSubdivMesh(cube, 1, faces, edges, vertices));
        EXPECT_EQ(result->numFaces(), 24);
        EXPECT_EQ(kpTest::checkTopoMesh(*result), "");
        EXPECT_EQ(kpTest::boundaryHalfEdges(*result), 0);
        EXPECT_GT(kpTest::signedVolume(*result), 0.0);
        // A corner of valence 3 goes to (Q + 2R) / 3: Q is the mean of three face centres, R of three edge
        // midpoints, so the corner at the origin goes to (2/9, 2/9, 2/9).
        ASSERT_EQ(vertices.size(), 8);
        for (const auto& [made, old] : vertices) {
            for (int k = 0; k < 3; ++k) {
                const double o = coords(old.point())[k];
                EXPECT_NEAR(coords(made.point())[k], o == 0 ? 2.0 / 9.0 : 7.0 / 9.0, 1e-15);
            }
        }
        // Each old half-edge is covered by the two new half-edges that lie on it.
        EXPECT_EQ(edges.size(), 2 * cube.numEdges());
        for (const auto& [made, old] : edges) {
            const kpLinear::Vector along = old.endVertex().point() - old.vertex().point();
            const kpLinear::Vector segment = made.endVertex().point() - made.vertex().point();
            EXPECT_GT(kpLinear::dot(along, segment), 0.0);
        }
    }
}

TEST(CatmullClark, BothFormsGiveTheSameSurfaceAndMaps)
{
    for (const int levels : {1, 2}) {
        for (const auto& [name, input, awkward] : subdivisionCases()) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(levels);
            const int inputFaces = input->numFaces();
            const int inputCorners = totalCorners(*input);
            TopoMeshFaceMap faces;
            TopoMeshEdgeMap edges;
            TopoMeshVertexMap vertices;
            std::unique_ptr<TopoMesh> result(computeSubdivMesh(*input, levels, faces, edges, vertices));
            ASSERT_TRUE(result);
            EXPECT_EQ(input->numFaces(), inputFaces) << "the input is not changed";

            TopoMesh inPlace(*input);
            const std::map<TopoMeshFace, int> inPlaceIndex = faceIndices(inPlace);
            TopoMeshFaceMap inPlaceFaces;
            TopoMeshEdgeMap inPlaceEdges;
            kp::unordered_set<TopoMeshVertex> inputVertices;
            std::vector<TopoMeshVertex> before;
            for (const TopoMeshVertex v : inPlace.vertices())
                before.push_back(v);
            computeSubdivMeshInPlace(inPlace, levels, inPlaceFaces, inPlaceEdges, inputVertices);

            EXPECT_EQ(compareSurfaces(surfaceOf(*result, faces, faceIndices(*input)),
                          surfaceOf(inPlace, inPlaceFaces, inPlaceIndex)),
                "");
            // The forms without maps make the same surface.
            const std::unique_ptr<TopoMesh> plain(computeSubdivMesh(*input, levels));
            TopoMesh plainInPlace(*input);
            computeSubdivMeshInPlace(plainInPlace, levels);
            EXPECT_EQ(compareSurfaces(surfaceOf(*plain, {}, {}), surfaceOf(*result, {}, {})), "");
            EXPECT_EQ(compareSurfaces(surfaceOf(plainInPlace, {}, {}), surfaceOf(*result, {}, {})), "");
            // Every face of n corners became n quads per level; every quad leads back to the face it lies in.
            EXPECT_EQ(result->numFaces(), levels == 1 ? inputCorners : 4 * inputCorners);
            EXPECT_EQ(faces.size(), result->numFaces());
            EXPECT_EQ(inPlaceFaces.size(), inPlace.numFaces());
            EXPECT_EQ(vertices.size(), input->numVertices());
            EXPECT_EQ(inputVertices.size(), before.size());
            for (const TopoMeshVertex v : before)
                EXPECT_TRUE(inputVertices.count(v));
            const kpTest::TopoMeshCheckOptions options {awkward, !awkward};
            EXPECT_EQ(kpTest::checkTopoMesh(*result, options), "");
            EXPECT_EQ(kpTest::checkTopoMesh(inPlace, options), "");
        }
    }
}

// The faces of a mesh breadth first across shared edges, each once, every component from its first face in list
// order: the order in which a level makes their quads.
std::vector<TopoMeshFace> breadthFirst(const TopoMesh& mesh)
{
    std::set<TopoMeshFace> visited;
    std::vector<TopoMeshFace> order;
    for (const TopoMeshFace start : mesh.faces()) {
        std::deque<TopoMeshFace> queue {start};
        while (!queue.empty()) {
            const TopoMeshFace f = queue.front();
            queue.pop_front();
            if (!visited.insert(f).second)
                continue;
            order.push_back(f);
            for (const TopoMeshEdge h : f.edges())
                if (h.twin())
                    queue.push_back(h.twin().face());
        }
    }
    return order;
}

// Every link of a mesh as creation orders, and every position.
std::string linksOf(const TopoMesh& mesh)
{
    std::ostringstream out;
    out.precision(17);
    for (const TopoMeshVertex v : mesh.vertices())
        out << 'v' << v.id() << ' ' << v.point().x << ' ' << v.point().y << ' ' << v.point().z << ' ' << v.edge().id()
            << '\n';
    for (const TopoMeshEdge e : mesh.edges())
        out << 'e' << e.id() << ' ' << e.vertex().id() << ' ' << e.next().id() << ' ' << e.prev().id() << ' '
            << e.twin().id() << ' ' << e.face().id() << '\n';
    for (const TopoMeshFace f : mesh.faces())
        out << 'f' << f.id() << ' ' << f.edge().id() << '\n';
    return out.str();
}

TEST(CatmullClark, QuadsComeFaceByFaceInBreadthFirstOrderOnEveryThreadCount)
{
    std::vector<NamedTopoMesh> cases = subdivisionCases();
    // Large enough for the shared pool's threads: one closed, and two open grids in one mesh, the second one's faces
    // made first.
    const auto add = [&](const char* name, auto build) {
        auto mesh = std::make_shared<TopoMesh>();
        build(*mesh);
        cases.push_back({name, mesh});
    };
    add("large quad torus", [](TopoMesh& m) { kpTest::quadGrid(m, 120, 90, kpTest::GridWrap::torus); });
    add("two large quad grids", [](TopoMesh& m) {
        TopoMesh first, second;
        kpTest::quadGrid(first, 100, 50, kpTest::GridWrap::none);
        kpTest::quadGrid(second, 90, 60, kpTest::GridWrap::none);
        std::map<TopoMeshVertex, TopoMeshVertex> copyOf;
        for (const TopoMesh* part : {&second, &first})
            for (const TopoMeshVertex v : part->vertices())
                copyOf[v] = m.allocVertex(v.point());
        for (const TopoMesh* part : {&second, &first})
            for (const TopoMeshFace f : part->faces()) {
                std::vector<TopoMeshVertex> corners;
                for (const TopoMeshEdge e : f.edges())
                    corners.push_back(copyOf.at(e.vertex()));
                m.allocFace(corners.data(), static_cast<int>(corners.size()));
            }
        meshTwin(m);
    });
    for (const auto& [name, input, awkward] : cases) {
        SCOPED_TRACE(name);
        std::vector<TopoMeshFace> expected;
        for (const TopoMeshFace f : breadthFirst(*input))
            expected.insert(expected.end(), f.numVertices(), f);
        std::string links;
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            const kpTest::PoolSize pool(threads);
            TopoMeshFaceMap faces;
            TopoMeshEdgeMap edges;
            TopoMeshVertexMap vertices;
            const std::unique_ptr<TopoMesh> result(computeSubdivMesh(*input, 1, faces, edges, vertices));
            std::vector<TopoMeshFace> cameFrom;
            for (const TopoMeshFace quad : result->faces()) {
                const auto found = faces.find(quad);
                cameFrom.push_back(found == faces.end() ? TopoMeshFace() : found->second);
            }
            EXPECT_EQ(cameFrom, expected);
            // Without maps, and on another thread count, the same mesh bit for bit.
            const std::unique_ptr<TopoMesh> plain(computeSubdivMesh(*input, 1));
            EXPECT_EQ(linksOf(*plain), linksOf(*result));
            if (links.empty())
                links = linksOf(*result);
            EXPECT_EQ(linksOf(*result), links);
        }
    }
}

TEST(CatmullClark, TwoLevelsLeadEverySixteenthFaceBackToItsQuad)
{
    TopoMesh grid;
    kpTest::quadGrid(grid, 3, 2, kpTest::GridWrap::none);
    TopoMeshFaceMap faces;
    TopoMeshEdgeMap edges;
    TopoMeshVertexMap vertices;
    std::unique_ptr<TopoMesh> result(computeSubdivMesh(grid, 2, faces, edges, vertices));
    ASSERT_EQ(result->numFaces(), 16 * 6);
    std::map<TopoMeshFace, int> perInput;
    for (const TopoMeshFace f : result->faces()) {
        const auto found = faces.find(f);
        ASSERT_NE(found, faces.end());
        ++perInput[found->second];
        // On a flat grid the quad lies inside the cell it comes from.
        const kpLinear::Point c = f.centroid();
        const kpLinear::Point cell = found->second.centroid();
        EXPECT_LT(std::abs(c.x - cell.x), 0.5);
        EXPECT_LT(std::abs(c.y - cell.y), 0.5);
    }
    for (const auto& [input, count] : perInput)
        EXPECT_EQ(count, 16);
    // Only the vertices that descend from input vertices, each from the one at (nearly) its place.
    EXPECT_EQ(vertices.size(), grid.numVertices());
    for (const auto& [made, old] : vertices)
        EXPECT_LT(kpLinear::distance(made.point(), old.point()), 0.5);
    // Every old half-edge is covered by four new ones that lie on it and run its way.
    EXPECT_EQ(edges.size(), 4 * grid.numEdges());
    for (const auto& [made, old] : edges) {
        const kpLinear::Vector along = old.endVertex().point() - old.vertex().point();
        for (const kpLinear::Point& p : {made.vertex().point(), made.endVertex().point()})
            EXPECT_EQ(kpLinear::cross(along, p - old.vertex().point()).length(), 0.0);
        EXPECT_GT(kpLinear::dot(along, made.endVertex().point() - made.vertex().point()), 0.0);
    }
}

TEST(CatmullClark, NoLevelsChangeNothing)
{
    TopoMesh grid;
    kpTest::quadGrid(grid, 2, 2, kpTest::GridWrap::none);
    EXPECT_EQ(computeSubdivMesh(grid, 0), nullptr);
    EXPECT_EQ(computeSubdivMesh(grid, -3), nullptr);
    TopoMeshFaceMap faces;
    TopoMeshEdgeMap edges;
    kp::unordered_set<TopoMeshVertex> vertices;
    computeSubdivMeshInPlace(grid, 0, faces, edges, vertices);
    EXPECT_EQ(grid.numFaces(), 4);
    EXPECT_EQ(grid.numVertices(), 9);
    EXPECT_EQ(faces.size(), 4);
    for (const auto& [key, value] : faces)
        EXPECT_EQ(key, value);
    TopoMesh empty;
    std::unique_ptr<TopoMesh> result(computeSubdivMesh(empty, 2));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->numVertices(), 0);
}

TEST(PartialSubdivision, CoversTheFacesAroundTheSelection)
{
    TopoMesh grid;
    const std::vector<TopoMeshVertex> v = kpTest::quadGrid(grid, 4, 4, kpTest::GridWrap::none);
    const auto at = [&](int i, int j) { return v[j * 5 + i]; };
    struct Case {
        const char* name;
        kp::unordered_set<TopoMeshEntity> selection;
        int quads;
        int centres;
    };
    const TopoMeshFace cell = TopoMeshVertex::adjacent(at(1, 1), at(2, 2));
    ASSERT_TRUE(cell);
    for (const Case& c : {
             Case {"one interior vertex", {TopoMeshEntity(at(2, 2))}, 4, 1},
             Case {"one face: its four corners", {TopoMeshEntity(cell)}, 16, 4},
             Case {"a boundary vertex", {TopoMeshEntity(at(0, 2))}, 0, 0},
             Case {"nothing", {}, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        TopoMeshFaceMap faces;
        TopoMeshEdgeMap edges;
        TopoMeshVertexMap vertices;
        std::unique_ptr<TopoMesh> result(computePartialSubdivMesh(c.selection, 1, faces, edges, vertices));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->numFaces(), c.quads);
        EXPECT_EQ(kpTest::checkTopoMesh(*result, {false, true}), "");
        // The maps lead into the grid itself.
        EXPECT_EQ(vertices.size(), c.centres);
        for (const auto& [made, old] : vertices)
            EXPECT_EQ(made.point(), old.point()) << "a regular flat vertex stays";
        EXPECT_EQ(faces.size(), c.quads);
        for (const auto& [made, old] : faces) {
            EXPECT_TRUE(old.alive());
            EXPECT_LT(kpLinear::distance(made.centroid(), old.centroid()), 0.5);
        }
        for (const auto& [made, old] : edges)
            EXPECT_TRUE(old.alive());
    }
    {
        // One interior vertex of a regular grid: its four faces are copied and become four quads on nine vertices.
        std::unique_ptr<TopoMesh> result(computePartialSubdivMesh({TopoMeshEntity(at(2, 2))}, 1));
        EXPECT_EQ(result->numVertices(), 9);
    }
    {
        // The second level loses the outer ring: around one face's corners, the inner vertex alone is left.
        std::unique_ptr<TopoMesh> result(computePartialSubdivMesh({TopoMeshEntity(cell)}, 2));
        EXPECT_EQ(result->numFaces(), 4 * 9);
    }
    EXPECT_EQ(computePartialSubdivMesh({TopoMeshEntity(at(2, 2))}, 0), nullptr);
    EXPECT_THROW(computePartialSubdivMesh({TopoMeshEntity(TopoMeshVertex())}, 1), std::invalid_argument);
}

TEST(LimitNormals, CubeCornersFanAndBoundaryCorners)
{
    {
        TopoMesh cube;
        unitCube(cube);
        kp::map<TopoMeshVertex, kpLinear::Normal> normals;
        computeSubdivMeshNormals(cube, normals);
        ASSERT_EQ(normals.size(), 8);
        for (const auto& [v, n] : normals) {
            // Along the diagonal through the corner, outward.
            const kpLinear::Vector outward = v.point() - pointAt(0.5, 0.5, 0.5);
            EXPECT_NEAR(kpLinear::dot(kpLinear::Vector(n), outward / outward.length()), 1.0, 1e-12);
        }
    }
    {
        // A flat grid: the interior vertex of valence 4 and every boundary vertex, corners of one face and edge
        // vertices of two faces among them, face +z.
        TopoMesh grid;
        kpTest::quadGrid(grid, 2, 2, kpTest::GridWrap::none);
        kp::map<TopoMeshVertex, kpLinear::Normal> normals;
        normals.insert({TopoMeshVertex(), kpLinear::Normal()});
        computeSubdivMeshNormals(grid, normals);
        EXPECT_EQ(normals.size(), 9);
        for (const auto& [v, n] : normals) {
            EXPECT_TRUE(n.isValid());
            EXPECT_NEAR(kpLinear::Vector(n).z, 1.0, 1e-12) << v.point().x << " " << v.point().y;
        }
    }
    {
        // A roof of two quads: the corners have one face and take its normal, the ends of the ridge have two and
        // take the mean of both.
        TopoMesh roof;
        const TopoMeshVertex a = roof.allocVertex(pointAt(0, 0, 0));
        const TopoMeshVertex b = roof.allocVertex(pointAt(0, 2, 0));
        const TopoMeshVertex c = roof.allocVertex(pointAt(1, 0, 1));
        const TopoMeshVertex d = roof.allocVertex(pointAt(1, 2, 1));
        const TopoMeshVertex e = roof.allocVertex(pointAt(3, 0, 0));
        const TopoMeshVertex f = roof.allocVertex(pointAt(3, 2, 0));
        roof.allocQuad(a, c, d, b);
        roof.allocQuad(c, e, f, d);
        meshTwin(roof);
        kp::map<TopoMeshVertex, kpLinear::Normal> normals;
        computeSubdivMeshNormals(roof, normals);
        const kpLinear::Normal left(kpLinear::Vector {-1, 0, 1});
        const kpLinear::Normal right(kpLinear::Vector {1, 0, 2});
        const kpLinear::Normal ridge(kpLinear::Vector(left) + kpLinear::Vector(right));
        for (const auto& [v, expected] : std::vector<std::pair<TopoMeshVertex, kpLinear::Normal>> {
                 {a, left}, {b, left}, {e, right}, {f, right}, {c, ridge}, {d, ridge}}) {
            ASSERT_TRUE(normals.count(v));
            EXPECT_NEAR(
                kpLinear::dot(kpLinear::Vector(normals.find(v)->second), kpLinear::Vector(expected)), 1.0, 1e-12)
                << v.point().x << " " << v.point().y;
        }
    }
    {
        // On a fine torus the limit normal is close to the torus's own.
        TopoMesh torus;
        kpTest::quadGrid(torus, 48, 24, kpTest::GridWrap::torus);
        kp::map<TopoMeshVertex, kpLinear::Normal> normals;
        computeSubdivMeshNormals(torus, normals);
        ASSERT_EQ(normals.size(), torus.numVertices());
        for (const auto& [v, n] : normals) {
            const kpLinear::Point p = v.point();
            const double r = std::hypot(p.x, p.y);
            const kpLinear::Point tube = pointAt(3 * p.x / r, 3 * p.y / r, 0);
            const kpLinear::Normal expected(p - tube);
            EXPECT_GT(kpLinear::dot(kpLinear::Vector(n), kpLinear::Vector(expected)), std::cos(0.01));
        }
    }
}
