/*
 * Turns one kind of mesh selection into another: vertices to triangles, triangles to vertices,
 * seeds to what connects with them, surface points or a screen polygon to what they touch. Both
 * selections are bit vectors held by reference, and the methods reach them through getters that
 * first fit their size to the mesh. Conversions between vertices and triangles clear their result
 * before filling it, while flooding, affected triangles and the polygon pick add to what is
 * already selected. Methods that step from a vertex to its triangles need an adjacency that
 * describes this same mesh.
 */
#include <kpGeom/core/MeshSelect.h>

#include "AdjacencyCheck.h"

#include <kpGeom/kernel/PointInPolygon.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Makes the selection `count` bits when it has another size.
BitVector& sizedTo(BitVector& bits, int count)
{
    if (bits.size() != count)
        bits.resize(count);
    return bits;
}

// Gives 0 to 3: for corners 4, 7 and 9 with 4 and 9 selected, the result is 2. The bits must reach
// the highest corner index, so callers pass the vector that getSelectedVertices() has fitted to
// the mesh.
int selectedCorners(const MeshTriangle& triangle, const BitVector& vertices)
{
    return int(vertices.test(triangle[0])) + int(vertices.test(triangle[1])) + int(vertices.test(triangle[2]));
}

} // namespace

MeshSelect::MeshSelect(CompactMesh& mesh, const MeshAdjTris& adjTris)
    : MeshSelect(mesh, adjTris, mesh.getSelectedTriangles(), mesh.getSelectedVertices())
{
}

// Only pointers are kept, so the mesh, the adjacency and both bit vectors must outlive this
// object. The triangle and vertex arrays are looked up once, here, so the object must not be used
// after the mesh replaces either array.
MeshSelect::MeshSelect(
    const CompactMesh& mesh, const MeshAdjTris& adjTris, BitVector& selectedTriangles, BitVector& selectedVertices)
    : mesh_(&mesh),
      adjTris_(&adjTris),
      selectedTriangles_(&selectedTriangles),
      selectedVertices_(&selectedVertices),
      triangles_(mesh.getTriangles()),
      vertices_(mesh.getVertices())
{
}

BitVector& MeshSelect::getSelectedTriangles()
{
    return sizedTo(*selectedTriangles_, mesh_->getNumTriangles());
}

BitVector& MeshSelect::getSelectedVertices()
{
    return sizedTo(*selectedVertices_, mesh_->getNumVertices());
}

void MeshSelect::requireAdjacency(const char* operation) const
{
    requireAdjacencyOf(*mesh_, *adjTris_, operation);
}

// Clears nothing, so calls for several vertices build up the union of their triangles.
void MeshSelect::selectTrisAdjacentToVert(int vertex, BitVector& triangles)
{
    for (const int t : adjTris_->triangles(vertex))
        triangles.setBit(t);
}

void MeshSelect::invertTriangleSelection()
{
    BitVector& triangles = getSelectedTriangles();
    for (int t = 0; t < triangles.size(); ++t)
        triangles.assignBit(t, !triangles.test(t));
}

// One selected corner is enough to bring a triangle in; the previous triangle selection is lost.
void MeshSelect::selectAllTrianglesFromVertices()
{
    debugChannel().print("MeshSelect::selectAllTrianglesFromVertices()\n");
    kpOS::StopWatch watch;
    BitVector& triangles = getSelectedTriangles();
    const BitVector& vertices = getSelectedVertices();
    triangles.clearAll();
    for (int t = 0; t < triangles.size(); ++t)
        if (selectedCorners(triangles_[t], vertices) > 0)
            triangles.setBit(t);
    debugChannel().print("  selected triangles(%d): %f s\n", triangles.count(), watch.stop());
}

void MeshSelect::selectTrianglesFromOnlySelectedVertices()
{
    requireAdjacency("MeshSelect::selectTrianglesFromOnlySelectedVertices");
    debugChannel().print("MeshSelect::selectTrianglesFromOnlySelectedVertices()\n");
    kpOS::StopWatch watch;
    BitVector& triangles = getSelectedTriangles();
    const BitVector& vertices = getSelectedVertices();
    triangles.clearAll();
    // Only triangles around selected vertices can qualify; each is tested once.
    BitVector tested(triangles.size());
    for (const int v : vertices.indices())
        for (const int t : adjTris_->triangles(v)) {
            // A triangle turns up once for each of its selected corners: with 2, 5 and 8 all
            // selected, triangle (2, 5, 8) is met three times, and only the first meeting does the
            // work.
            if (tested.test(t))
                continue;
            tested.setBit(t);
            if (selectedCorners(triangles_[t], vertices) == 3)
                triangles.setBit(t);
        }
    debugChannel().print("  selected triangles(%d): %f s\n", triangles.count(), watch.stop());
}

// The threshold is inclusive: 1 takes the triangles that touch the vertex selection, 3 those with
// all corners in it, 0 or less takes every triangle and 4 or more takes none.
void MeshSelect::selectTrianglesFromVertices(int minCorners)
{
    debugChannel().print("MeshSelect::selectedTrianglesFromVertices()\n");
    kpOS::StopWatch watch;
    BitVector& triangles = getSelectedTriangles();
    const BitVector& vertices = getSelectedVertices();
    triangles.clearAll();
    for (int t = 0; t < triangles.size(); ++t)
        if (selectedCorners(triangles_[t], vertices) >= minCorners)
            triangles.setBit(t);
    debugChannel().print("  selected triangles(%d): %f s\n", triangles.count(), watch.stop());
}

// Grows the triangle selection from what is already selected, by one ring or until nothing more
// connects. An empty selection stays empty.
void MeshSelect::selectTrianglesRecursive(bool oneRing)
{
    requireAdjacency("MeshSelect::selectTrianglesRecursive");
    debugChannel().print("MeshSelect::selectTrianglesRecursive()\n");
    kpOS::StopWatch watch;
    BitVector& selected = getSelectedTriangles();
    const MeshTriangle* triangles = mesh_->getTriangles();
    // A triangle is pushed only when it becomes selected, so the stack never outgrows the triangle count.
    kp::vector<int> stack;
    stack.reserve(selected.size());
    // The starting triangles are copied out before any bit is set, so the walk does not iterate
    // over a selection it is changing.
    for (const int t : selected.indices())
        stack.push_back(t);
    while (!stack.empty()) {
        const int t = stack.back();
        stack.pop_back();
        // Neighbours are found through shared corners, not shared edges, so two parts that meet in
        // a single vertex are flooded together.
        for (int corner = 0; corner < 3; ++corner)
            for (const int next : adjTris_->triangles(triangles[t][corner])) {
                if (selected.test(next))
                    continue;
                selected.setBit(next);
                // With `oneRing` the new triangles are selected but not expanded, so growth stops
                // at the direct neighbours of the starting set.
                if (!oneRing)
                    stack.push_back(next);
            }
    }
    debugChannel().print("   %f s\n", watch.stop());
}

void MeshSelect::selectAffectedTriangles(const std::deque<MeshCoord>& coordinates, double tolerance)
{
    requireAdjacency("MeshSelect::selectAffectedTriangles");
    const int numTriangles = mesh_->getNumTriangles();
    // Every coordinate is checked before the first bit is set, so a throw leaves the selection as
    // it was. Invalid coordinates are passed over here and in the loop below.
    for (const MeshCoord& coordinate : coordinates)
        if (coordinate.valid() && coordinate.getTriangle() >= numTriangles)
            throw std::invalid_argument("MeshSelect::selectAffectedTriangles: a coordinate lies on triangle " +
                std::to_string(coordinate.getTriangle()) + " of a mesh of " + std::to_string(numTriangles) +
                " triangles");

    BitVector& selected = getSelectedTriangles();
    for (const MeshCoord& coordinate : coordinates) {
        if (!coordinate.valid())
            continue;
        const MeshTriangle& corners = triangles_[coordinate.getTriangle()];
        int corner = 0;
        int edge = 0;
        // The vertex test goes first because a point at a corner also lies on the edges that end
        // there, and the edge case would pull in the triangles around a second vertex.
        if (coordinate.onVertex(vertices_, triangles_, tolerance, corner)) {
            selectTrisAdjacentToVert(corners[corner], selected);
        } else if (coordinate.onEdge(vertices_, triangles_, tolerance, edge)) {
            // Edge e runs from corner e to the next one, wrapping round: edge 2 joins corners 2
            // and 0.
            selectTrisAdjacentToVert(corners[edge], selected);
            selectTrisAdjacentToVert(corners[(edge + 1) % 3], selected);
        } else {
            // An interior point affects the triangles around all three corners, not just the one
            // it lies in.
            for (int c = 0; c < 3; ++c)
                selectTrisAdjacentToVert(corners[c], selected);
        }
    }
}

// Adds the vertices whose projection falls inside the polygon, whose points must be in the same
// coordinates as the projected x and y after the divide. Depth is not compared, so vertices hidden
// behind other parts of the mesh are taken too.
void MeshSelect::selectVertices(const kpLinear::ProjMatrix& projection, const kp::vector<kpLinear::Point>& polygon)
{
    const int numVertices = mesh_->getNumVertices();
    debugChannel().print(
        "MeshSelect::selectVertices: vertices(%d) triangles(%d)\n", numVertices, mesh_->getNumTriangles());
    const kpLinear::ProjMatrixFlt m(projection);
    // The polygon closed by its first point again, as the point test reads it.
    const int n = polygon.size();
    const auto closed = std::make_unique<float[][2]>(static_cast<std::size_t>(n) + 1);
    // For four points, i runs from 0 to 4 and the last step reads point 4 % 4 = 0. The `n > 0`
    // test keeps an empty polygon from reaching the modulo by zero.
    for (int i = 0; i <= n && n > 0; ++i) {
        closed[i][0] = static_cast<float>(polygon[i % n].x);
        closed[i][1] = static_cast<float>(polygon[i % n].y);
    }

    kpOS::StopWatch watch;
    BitVector& selected = getSelectedVertices();
    for (int i = 0; i < numVertices; ++i) {
        const float x = vertices_[i].x;
        const float y = vertices_[i].y;
        const float z = vertices_[i].z;
        // Points multiply the matrix from the left as rows, so column 3 gives the divisor, and
        // columns 0 and 1 give x and y.
        const float w = m(0, 3) * x + m(1, 3) * y + m(2, 3) * z + m(3, 3);
        // A point behind the eye, or in its plane, divides to no place of the view, though maybe into the
        // polygon.
        if (!(w > 0))
            continue;
        const float screen[2] = {(m(0, 0) * x + m(1, 0) * y + m(2, 0) * z + m(3, 0)) / w,
            (m(0, 1) * x + m(1, 1) * y + m(2, 1) * z + m(3, 1)) / w};
        if (pointPolygonIntersect2D(screen, closed.get(), n))
            selected.setBit(i);
    }
    debugChannel().print("  selected vertices(%d): %f s\n", selected.count(), watch.stop());
}

// Replaces the vertex selection with the corners of the selected triangles; a selected vertex that
// none of them uses is dropped.
void MeshSelect::selectVerticesFromTriangles()
{
    debugChannel().print("MeshSelect::selectVerticesFromTriangles()\n");
    kpOS::StopWatch watch;
    const BitVector& triangles = getSelectedTriangles();
    BitVector& vertices = getSelectedVertices();
    vertices.clearAll();
    for (const int t : triangles.indices())
        for (int corner = 0; corner < 3; ++corner)
            vertices.setBit(triangles_[t][corner]);
    debugChannel().print("  selected vertices(%d): %f s\n", vertices.count(), watch.stop());
}

// Works on bits of whatever size they come in: the mesh is const here, so the selections are not
// resized, and indices past the end of the mesh are left out instead.
kp::Reference<MeshSubset> meshSubsetFromBits(
    const CompactMesh& mesh, const BitVector& selectedTriangles, const BitVector& selectedVertices)
{
    const auto setBitsBelow = [](const BitVector& bits, int count) {
        kp::vector<int> indices;
        indices.reserve(bits.count());
        // The indices come in ascending order, so the first one out of range ends the loop: bits
        // 1, 4 and 9 with a count of 5 give 1 and 4.
        for (const int i : bits.indices()) {
            if (i >= count)
                break;
            indices.push_back(i);
        }
        return indices;
    };
    const kp::vector<int> vertices = setBitsBelow(selectedVertices, mesh.getNumVertices());
    const kp::vector<int> triangles = setBitsBelow(selectedTriangles, mesh.getNumTriangles());
    return kp::makeReference<MeshSubset>(vertices.size(), vertices.data(), triangles.size(), triangles.data());
}

kp::Reference<MeshSubset> meshSubsetFromSelection(const CompactMesh& mesh)
{
    return meshSubsetFromBits(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices());
}

} // namespace kpGeom
