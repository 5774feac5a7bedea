#pragma once

// Independent checks of an indexed mesh. They read the arrays directly and use none of the library's own
// checks or walks; each returns an empty string when all is well and otherwise the first problem found.

#include <kpMesh/CompactMesh.h>

#include <set>
#include <string>

namespace kpTest {

/// Empty when the mesh is whole: every channel has one entry per vertex and the width its name requires, the
/// triangle normals are one per triangle or absent, every index of every triangle, line, line strip, strip, fan
/// and polygon is a vertex, each sequence's lengths sum to its points, the selections are sized to their counts,
/// and every non-degenerate triangle of a strip or fan is a triangle of the mesh (the same corners in the same
/// cyclic order).
std::string checkMesh(const kpGeom::CompactMesh& mesh);

/// V - E + F, with V every vertex of the mesh, E the distinct unordered pairs of different vertices that are
/// sides of triangles, and F the triangles.
int eulerCharacteristic(const kpGeom::CompactMesh& mesh);

/// The connected pieces of the boundary: sides that exactly one triangle has, joined where they share a vertex.
int boundaryLoops(const kpGeom::CompactMesh& mesh);

/// The sum of the triangle areas, in double.
double area(const kpGeom::CompactMesh& mesh);

/// The volume enclosed by the triangles, positive when they face outward (the divergence theorem, in double).
double signedVolume(const kpGeom::CompactMesh& mesh);

/// The sides that exactly two triangles share, in opposite directions, whose normals make an angle above
/// `degrees`: where the surface turns back on itself. Triangles without area have no normal and are passed over.
int foldedEdges(const kpGeom::CompactMesh& mesh, double degrees);

/// Empty when every side of every triangle is met exactly once in each direction: the surface is closed and
/// consistently oriented.
std::string checkClosedAndOriented(const kpGeom::CompactMesh& mesh);

struct FollowOptions {
    /// Channels, by name, that the edit rewrites on purpose and that are not compared.
    std::set<std::string> rewritten;
    /// Vertices and triangles that the edit made: zero in every channel (but the positions), zero triangle normal.
    bool allowNew = false;
    /// Whether selections must follow their vertices and triangles.
    bool selections = true;
    /// Whether each triangle must be one of the original's, found by its triangle normal (see `fullyLoaded`).
    bool triangles = true;
};

/// Empty when every value of `edited` still belongs to the vertex or triangle it sits on: `edited` is `original`
/// (made by `fullyLoaded`) after an edit. Each vertex names its original vertex in the `vertexIdName` channel,
/// and all its channels (and its selection bit) must hold what that original vertex held; each triangle names its
/// original triangle in its triangle normal, and must have that triangle's corners, in the same cyclic order,
/// and its selection bit. Lines, line strips and polygons must join the vertices they joined in the original.
std::string checkFollowsVertices(
    const kpGeom::CompactMesh& edited, const kpGeom::CompactMesh& original, const FollowOptions& options = {});

} // namespace kpTest
