#include <kpGeom/surface/CutSurface.h>

#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/MeshCache.h>
#include <kpMesh/MeshModification.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include "MeshCheck.h"
#include "MeshShapes.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using kpGeom::CompactMesh;
using kpGeom::cutSurface;
using kpGeom::itinerary;
using kpGeom::itineraryItem;
using kpGeom::MeshTriangle;
using kpTest::MeshRef;
using kpTest::named;

namespace {

// The pieces of triangles joined through shared vertices, counted with a union-find of the vertices.
int components(const CompactMesh& mesh)
{
    std::vector<int> parent(mesh.getNumVertices());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::set<int> used;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        parent[root(tri[1])] = root(tri[0]);
        parent[root(tri[2])] = root(tri[0]);
        used.insert(tri.v, tri.v + 3);
    }
    std::set<int> roots;
    for (const int v : used)
        roots.insert(root(v));
    return static_cast<int>(roots.size());
}

// Empty when the triangles form one topological disk: one piece, every directed edge used once at most and
// every undirected edge by two triangles at most, one boundary loop and Euler characteristic 1 (over the
// vertices the triangles use).
std::string diskProblem(const CompactMesh& mesh)
{
    if (const std::string whole = kpTest::checkMesh(mesh); !whole.empty())
        return whole;
    std::map<std::pair<int, int>, int> directed;
    std::set<int> used;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const MeshTriangle& tri = mesh.getTriangles()[t];
            used.insert(tri[k]);
            if (++directed[{tri[k], tri[(k + 1) % 3]}] > 1)
                return "a directed edge is used twice";
        }
    const int isolated = mesh.getNumVertices() - static_cast<int>(used.size());
    if (components(mesh) != 1)
        return "the triangles form " + std::to_string(components(mesh)) + " pieces";
    if (kpTest::boundaryLoops(mesh) != 1)
        return std::to_string(kpTest::boundaryLoops(mesh)) + " boundary loops";
    if (kpTest::eulerCharacteristic(mesh) - isolated != 1)
        return "Euler characteristic " + std::to_string(kpTest::eulerCharacteristic(mesh) - isolated);
    return {};
}

// The mesh without the listed triangles.
MeshRef withoutTriangles(const MeshRef& mesh, const std::set<int>& removed)
{
    std::vector<int> indices;
    for (int t = 0; t < mesh->getNumTriangles(); ++t)
        if (!removed.count(t))
            indices.insert(indices.end(), mesh->getTriangles()[t].v, mesh->getTriangles()[t].v + 3);
    const auto xyz = mesh->vertexCoordinates();
    return MeshRef(new CompactMesh(std::vector<float>(xyz.begin(), xyz.end()), indices));
}

// The mesh with vertex `b` merged into vertex `a`: where two far vertices are one, two fans touch.
MeshRef pinched(const MeshRef& mesh, int a, int b)
{
    std::vector<int> indices(mesh->triangleIndices().begin(), mesh->triangleIndices().end());
    for (int& v : indices)
        v = v == b ? a : v;
    const auto xyz = mesh->vertexCoordinates();
    return MeshRef(new CompactMesh(std::vector<float>(xyz.begin(), xyz.end()), indices));
}

// A channel naming every vertex, to tell copies by the vertex they were made from.
constexpr const char* idName = "id";
void labelVertices(CompactMesh& mesh)
{
    kpGeom::MeshAttributes& ids = mesh.allocAttributes(idName, 1);
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        ids.asFloat()[v] = static_cast<float>(v);
}

// Whether vertex v lies inside the surface: its triangles close around it.
bool interior(const CompactMesh& mesh, int v)
{
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        for (int k = 0; k < 3; ++k)
            if (tri[k] == v) {
                ++edges[{v, tri[(k + 1) % 3]}];
                ++edges[{tri[(k + 2) % 3], v}];
            }
    }
    for (const auto& [edge, count] : edges)
        if (count != 1 || !edges.count({edge.second, edge.first}))
            return false;
    return !edges.empty();
}

struct StructureNotices : kpRTB::FunctionArg<kpGeom::EntityModification&> {
    int& count;
    explicit StructureNotices(int& c) : count(c) { }
    void invoke(kpGeom::EntityModification& notice) override
    {
        count += notice.getType() == kpGeom::MeshModification::structureChanged;
    }
};

} // namespace

TEST(CutSurface, MakeDiskOpensEveryShapeIntoOneDisk)
{
    const MeshRef torus = kpTest::torus(12, 8);
    for (const auto& [name, mesh] : {
             named("tetrahedron",
                 MeshRef(new CompactMesh(std::vector<float> {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
                     std::vector<int> {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}))),
             named("sphere", kpTest::sphere(10, 6)),
             named("cube", kpTest::cube(3)),
             named("torus", kpTest::torus(12, 8)),
             named("torus with a hole", withoutTriangles(torus, {40, 41})),
             named("torus with two holes", withoutTriangles(torus, {0, 1, 100})),
             named("cylinder", kpTest::cylinder(10, 4)),
             named("torus pinched at a vertex", pinched(torus, 30, 77)),
             named("torus pinched at vertex 0", pinched(torus, 0, 53)),
             named("grid", kpTest::grid(4, 3)),
         }) {
        SCOPED_TRACE(name);
        const CompactMesh original = *mesh;
        labelVertices(*mesh);
        int notices = 0;
        kpRTB::SignalClient client;
        mesh->modificationSignal().addCallback(new StructureNotices(notices), client);
        cutSurface().makeDisk(*mesh);

        EXPECT_EQ(diskProblem(*mesh), "");
        EXPECT_EQ(notices, 1);
        ASSERT_EQ(mesh->getNumTriangles(), original.getNumTriangles());
        const float* ids = mesh->getAttributes(idName)->asFloat();
        // The edges between the triangles of vertex 0 are never cut: one of its copies keeps a closed fan.
        bool keepsClosedFan = false;
        for (int v = 0; v < mesh->getNumVertices(); ++v)
            keepsClosedFan = keepsClosedFan || (ids[v] == 0 && interior(*mesh, v));
        EXPECT_TRUE(keepsClosedFan || !interior(original, 0));
        for (int v = 0; v < mesh->getNumVertices(); ++v) {
            const int source = static_cast<int>(ids[v]);
            ASSERT_TRUE(v < original.getNumVertices() ? source == v : source < original.getNumVertices()) << v;
            EXPECT_EQ(mesh->getVertices()[v], original.getVertices()[source]) << v;
        }
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(static_cast<int>(ids[mesh->getTriangles()[t][k]]), original.getTriangles()[t][k]);
    }
}

TEST(CutSurface, MakeDiskCutsAsIfUnusedVerticesBeforeTheFirstTriangleWereNotThere)
{
    // Scans often carry vertices that no triangle uses; two such vertices ahead of a closed mesh change nothing
    // but the numbering.
    constexpr int unused = 2;
    for (const auto& [name, mesh] : {named("sphere", kpTest::sphere(10, 6)), named("torus", kpTest::torus(12, 8))}) {
        SCOPED_TRACE(name);
        const auto xyz = mesh->vertexCoordinates();
        std::vector<float> shiftedXyz(3 * unused, 5.0f);
        shiftedXyz.insert(shiftedXyz.end(), xyz.begin(), xyz.end());
        std::vector<int> shiftedIndices(mesh->triangleIndices().begin(), mesh->triangleIndices().end());
        for (int& v : shiftedIndices)
            v += unused;
        CompactMesh shifted(shiftedXyz, shiftedIndices);

        cutSurface().makeDisk(*mesh);
        cutSurface().makeDisk(shifted);

        EXPECT_EQ(diskProblem(shifted), "");
        ASSERT_EQ(shifted.getNumVertices(), mesh->getNumVertices() + unused);
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(shifted.getTriangles()[t][k], mesh->getTriangles()[t][k] + unused) << t;
        for (int v = 0; v < mesh->getNumVertices(); ++v)
            EXPECT_EQ(shifted.getVertices()[v + unused], mesh->getVertices()[v]) << v;
    }
}

TEST(CutSurface, MakeDiskCarriesEveryChannelToTheCopies)
{
    const MeshRef original = kpTest::fullyLoaded(5, 4);
    CompactMesh mesh = *original;
    cutSurface().makeDisk(mesh);
    EXPECT_GT(mesh.getNumVertices(), original->getNumVertices());
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
    EXPECT_EQ(diskProblem(mesh), "");
}

TEST(CutSurface, MakeDiskEndsOnAwkwardMeshes)
{
    for (auto& [name, mesh] : kpTest::awkwardShapes()) {
        SCOPED_TRACE(name);
        const int triangles = mesh->getNumTriangles();
        cutSurface().makeDisk(*mesh);
        EXPECT_EQ(kpTest::checkMesh(*mesh), "");
        EXPECT_EQ(mesh->getNumTriangles(), triangles);
    }
}

TEST(CutSurface, DiskCutIsWalkedAsOneTour)
{
    // On a closed mesh the cut is a tree-like graph walked around once: every edge in both directions, each
    // item starting where the last ended and the last ending where the first began.
    for (const auto& [name, mesh] : {named("sphere", kpTest::sphere(9, 5)), named("torus", kpTest::torus(10, 7))}) {
        SCOPED_TRACE(name);
        kpGeom::MeshAdjTris adjTris;
        kpGeom::meshAdjTris(*mesh, adjTris);
        cutSurface cutter;
        itinerary found;
        cutter.findUnresolvedBoundary(found, mesh->getTriangles(), mesh->getNumTriangles(), adjTris);
        std::multiset<std::pair<int, int>> edges;
        for (const itineraryItem& item : found) {
            EXPECT_GE(item.otherTriangle, 0);
            edges.insert({item.fromVertex, item.toVertex});
        }
        itinerary walk;
        cutter.sequenceEdges(found, walk, mesh->getTriangles(), adjTris);
        EXPECT_TRUE(found.empty());
        ASSERT_EQ(walk.size(), static_cast<int>(edges.size()));
        std::multiset<std::pair<int, int>> walked;
        const itineraryItem* previous = &walk.back();
        for (const itineraryItem& item : walk) {
            EXPECT_EQ(item.fromVertex, previous->toVertex);
            walked.insert({item.fromVertex, item.toVertex});
            previous = &item;
        }
        EXPECT_EQ(walked, edges);
    }
}

TEST(CutSurface, FanSortingAndWedges)
{
    // Vertex 0 in the middle of an open fan of four triangles, listed out of order.
    const CompactMesh mesh(std::vector<float>(18, 0.0f), std::vector<int> {0, 3, 4, 0, 1, 2, 0, 4, 5, 0, 2, 3});
    const MeshTriangle* triangles = mesh.getTriangles();
    cutSurface cutter;
    int fan[] = {0, 1, 2, 3};
    cutter.sortFanTriangles(0, 4, fan, triangles);
    EXPECT_EQ(std::vector<int>(fan, fan + 4), (std::vector<int> {1, 3, 0, 2}));

    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cut;
        std::vector<std::vector<int>> wedges;
    };
    const Case cases[] = {
        {"only the boundary: one wedge", {{0, 1}, {5, 0}}, {{1, 3, 0, 2}}},
        {"one inner cut edge splits an open fan", {{0, 3}, {3, 0}}, {{1, 3}, {0, 2}}},
        {"two inner cut edges", {{0, 2}, {0, 4}}, {{1}, {3, 0}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        itinerary cut;
        for (const auto& [from, to] : c.cut)
            cut.push_back(itineraryItem(-1, -1, from, to));
        kp::vector<kp::vector<int>> partitions;
        cutter.sortEdgePartitions(0, cut, triangles, adjTris, partitions);
        std::vector<std::vector<int>> wedges;
        for (const auto& wedge : partitions)
            wedges.emplace_back(wedge.begin(), wedge.end());
        EXPECT_EQ(wedges, c.wedges);
    }

    // A closed fan that no cut edge reaches is not split.
    const MeshRef cube = kpTest::cube(1);
    kpGeom::meshAdjTris(*cube, adjTris);
    itinerary elsewhere {itineraryItem(-1, -1, 100, 101)};
    kp::vector<kp::vector<int>> partitions;
    cutter.sortEdgePartitions(0, elsewhere, cube->getTriangles(), adjTris, partitions);
    EXPECT_TRUE(partitions.empty());
}

namespace {

// The path along the grid line of row `row` from column `from` to column `to`.
itinerary gridRowPath(int cellsX, int row, int from, int to)
{
    itinerary path;
    for (int i = from; i < to; ++i)
        path.push_back(itineraryItem(-1, 0, row * (cellsX + 1) + i, row * (cellsX + 1) + i + 1));
    return path;
}

} // namespace

TEST(CutSurface, PathFromBoundaryToBoundarySplitsTheSurface)
{
    // Across a 4 × 4 grid along its middle row: the whole side takes the copies, also at the two ends on the
    // boundary, and the grid falls into two halves of equal area.
    const MeshRef original = kpTest::fullyLoaded(4, 4);
    CompactMesh mesh = *original;
    kpGeom::SimpleMeshCache cache;
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    itinerary path = gridRowPath(4, 2, 0, 4);
    cutSurface().processSingleCurveCut(path, mesh.getTriangles(), adjTris, mesh, cache);

    EXPECT_EQ(mesh.getNumVertices(), original->getNumVertices() + 5);
    EXPECT_EQ(components(mesh), 2);
    EXPECT_EQ(kpTest::boundaryLoops(mesh), 2);
    EXPECT_EQ(kpTest::checkFollowsVertices(mesh, *original), "");
    EXPECT_EQ(path.front().newFrom, original->getNumVertices());
    EXPECT_EQ(path.back().newTo, original->getNumVertices() + 4);
    EXPECT_NEAR(kpTest::area(mesh), kpTest::area(*original), 1e-9);
}

TEST(CutSurface, PathInsideTheSurfaceOpensASlit)
{
    // From (1, 2) to (4, 2) of a 5 × 4 grid: the ends stay, the two inner vertices get copies, and the slit is
    // a second boundary loop.
    const MeshRef original = kpTest::grid(5, 4);
    CompactMesh mesh = *original;
    kpGeom::SimpleMeshCache cache;
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    itinerary path = gridRowPath(5, 2, 1, 4);
    cutSurface().processSingleCurveCut(path, mesh.getTriangles(), adjTris, mesh, cache);
    EXPECT_EQ(mesh.getNumVertices(), original->getNumVertices() + 2);
    EXPECT_EQ(components(mesh), 1);
    EXPECT_EQ(kpTest::boundaryLoops(mesh), 2);
    EXPECT_EQ(kpTest::checkMesh(mesh), "");
    EXPECT_EQ(path.front().newFrom, path.front().fromVertex);
    EXPECT_EQ(path.back().newTo, path.back().toVertex);

    itinerary outside {itineraryItem(0, 0, 0, 1000)};
    EXPECT_THROW(
        cutSurface().processSingleCurveCut(outside, mesh.getTriangles(), adjTris, mesh, cache), std::invalid_argument);
}

TEST(CutSurface, RepeatedPathVerticesGetCopies)
{
    const MeshRef original = kpTest::grid(3, 3);
    cutSurface cutter;
    {
        CompactMesh mesh = *original;
        itinerary path = gridRowPath(3, 1, 0, 3);
        cutter.updateVertReferences(path, mesh.getTriangles(), mesh);
        EXPECT_EQ(mesh.getNumVertices(), original->getNumVertices());
        EXPECT_EQ(mesh.triangleIndices().size(), original->triangleIndices().size());
        EXPECT_TRUE(std::equal(
            mesh.triangleIndices().begin(), mesh.triangleIndices().end(), original->triangleIndices().begin()));
    }
    {
        // 5 -> 6 -> 5 -> 4: the second pass through 5 gets a copy, which only the item's triangle takes.
        CompactMesh mesh = *original;
        const int t = 8; // (5, 6, 10) of cell (1, 1)
        ASSERT_EQ(mesh.getTriangles()[t], (MeshTriangle {{5, 6, 10}}));
        itinerary path {itineraryItem(-1, t, 5, 6), itineraryItem(-1, t, 6, 5), itineraryItem(-1, t, 5, 4)};
        cutter.updateVertReferences(path, mesh.getTriangles(), mesh);
        const int copy = original->getNumVertices();
        EXPECT_EQ(mesh.getNumVertices(), copy + 1);
        EXPECT_EQ(mesh.getVertices()[copy], mesh.getVertices()[5]);
        EXPECT_EQ(std::next(path.begin())->newTo, copy);
        EXPECT_EQ(path.back().newFrom, copy);
        EXPECT_EQ(mesh.getTriangles()[t], (MeshTriangle {{copy, 6, 10}}));
        EXPECT_EQ(kpTest::checkMesh(mesh), "");
    }
}

TEST(CutSurface, PathHelpers)
{
    const MeshRef mesh = kpTest::grid(3, 3);
    cutSurface cutter;
    kpGeom::SimpleMeshCache cache;
    itinerary path;
    cutter.makeSingleCurveCut(path, *mesh, cache);
    ASSERT_EQ(path.size(), 4);
    EXPECT_EQ(path.front().fromVertex, 0);
    const itineraryItem* previous = nullptr;
    for (const itineraryItem& item : path) {
        if (previous) {
            EXPECT_EQ(item.fromVertex, previous->toVertex);
        }
        EXPECT_EQ(item.toVertex, cache.getAdjVertices(*mesh)->neighbours(item.fromVertex)[0]);
        previous = &item;
    }
    itinerary none;
    CompactMesh empty;
    cutter.makeSingleCurveCut(none, empty, cache);
    EXPECT_TRUE(none.empty());

    // In an ordinary fan no two triangles share their stored corners 1 and 2.
    const auto fan = cache.getAdjTris(*mesh)->triangles(5);
    for (const int t : fan)
        EXPECT_TRUE(cutter.boundaryTriangle(t, mesh->getTriangles(), fan.data(), static_cast<int>(fan.size())));
    EXPECT_FALSE(cutter.boundaryTriangle(0, mesh->getTriangles(), fan.data(), 0));

    EXPECT_TRUE(cutter.boundaryVertex(*cache.getBoundaries(*mesh), 3));
    EXPECT_FALSE(cutter.boundaryVertex(*cache.getBoundaries(*mesh), 5));
}

TEST(CutSurface, SearchAndCutStepsOneByOne)
{
    // The open fan of four triangles around vertex 0: (0 1 2), (0 2 3), (0 3 4), (0 4 5), listed out of order.
    const CompactMesh mesh(std::vector<float>(18, 0.0f), std::vector<int> {0, 3, 4, 0, 1, 2, 0, 4, 5, 0, 2, 3});
    const MeshTriangle* triangles = mesh.getTriangles();
    kpGeom::MeshAdjTris adjTris;
    kpGeom::meshAdjTris(mesh, adjTris);
    cutSurface cutter;

    int oriented[3];
    cutter.orientVertices(4, triangles[0].v, oriented);
    EXPECT_EQ(std::vector<int>(oriented, oriented + 3), (std::vector<int> {4, 0, 3}));
    EXPECT_TRUE(cutter.sameTriangle(triangles[2].v, triangles[2].v));
    EXPECT_FALSE(cutter.sameTriangle(triangles[0].v, oriented)) << "a rotation is another corner order";

    // Triangle 3, (0 2 3), has neighbours across 0 -> 2 (triangle 1, already visited) and 3 -> 0 (triangle 0);
    // 2 -> 3 is on the boundary.
    bool visited[4] = {false, true, false, true};
    itinerary queue, out;
    cutter.checkNeighborhood(3, adjTris, triangles, visited, queue, out);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.front().otherTriangle, 0);
    EXPECT_EQ(queue.front().triangle, 3);
    EXPECT_EQ(queue.front(), itineraryItem(-1, -1, 3, 0));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().otherTriangle, -1);
    EXPECT_EQ(out.front().triangle, 3);
    EXPECT_EQ(out.front(), itineraryItem(-1, -1, 2, 3));

    // Directed edges: the reverse is another edge.
    itinerary cut {itineraryItem(-1, -1, 0, 2), itineraryItem(-1, -1, 4, 5)};
    EXPECT_TRUE(cutter.listContainsEdge(itineraryItem(7, 8, 0, 2), cut));
    EXPECT_FALSE(cutter.listContainsEdge(itineraryItem(-1, -1, 2, 0), cut));
    kp::set<int> ends;
    cutter.extractVertices(cut, ends);
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.end()), (std::vector<int> {0, 2, 4, 5}));

    // In the sorted fan (1 3 0 2) triangle 3 meets the one before it, triangle 1, along 0 -> 2, and triangle 1
    // meets the last one, triangle 2, nowhere: its edge is then 0 -> its third corner.
    const int fan[] = {1, 3, 0, 2};
    itineraryItem edge;
    cutter.getFirstCCEdge(triangles, 0, fan, 1, 4, edge);
    EXPECT_EQ(edge, itineraryItem(-1, -1, 0, 2));
    cutter.getFirstCCEdge(triangles, 0, fan, 2, 4, edge);
    EXPECT_EQ(edge, itineraryItem(-1, -1, 0, 3));

    // Cutting the inner edge 0 - 3, which runs from rim to rim, parts the fan: vertices 0 and 3 each get a copy,
    // appended in their order, and the halves (1 3) and (0 2) share no vertex any more.
    CompactMesh split = mesh;
    kpGeom::MeshAdjTris splitAdj;
    kpGeom::meshAdjTris(split, splitAdj);
    itinerary slit {itineraryItem(0, 3, 3, 0), itineraryItem(3, 0, 0, 3)};
    cutter.processCut(slit, split.getTriangles(), splitAdj, split);
    EXPECT_EQ(split.getNumVertices(), 8);
    EXPECT_EQ(split.getNumTriangles(), 4);
    std::set<int> firstHalf, secondHalf;
    for (const int t : {1, 3})
        firstHalf.insert(split.getTriangles()[t].v, split.getTriangles()[t].v + 3);
    for (const int t : {0, 2})
        secondHalf.insert(split.getTriangles()[t].v, split.getTriangles()[t].v + 3);
    for (const int v : firstHalf)
        EXPECT_EQ(secondHalf.count(v), 0u) << "vertex " << v;
    EXPECT_EQ(firstHalf.size() + secondHalf.size(), 8u);
}
