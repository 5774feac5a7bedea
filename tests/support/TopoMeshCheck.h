/*
 * Compares the lists, links and counts of a half-edge mesh with each other and describes the first
 * mismatch in text. The stages build on one another: walking the lists records what is listed, the
 * half-edge links are then tested against those records, and face loops and vertex fans are
 * followed last, once the links they use are known to exist and to agree. The half-edge stage also
 * groups half-edges by start vertex, which the fan stage compares with what turning around the
 * vertex reaches. The Euler characteristic is a separate count that relies on mutual twins.
 */
#pragma once

// An independent check of a half-edge mesh: it reads only the links, never the library's walks, and says what
// is wrong first. Tests run it after every edit.

#include <kpMesh/TopoMesh.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kpTest {

// The defaults are the strict choice for both. Turning around a vertex stops at a same-way twin,
// so a mesh with such twins can also fail requireSingleFans. Switching requireSingleFans off still
// leaves the vertex's own singleFan() answer compared with the links, unless same-way twins are
// allowed.
struct TopoMeshCheckOptions {
    /// Twins that run the same way, as twin linking makes them for inconsistently oriented neighbours.
    bool allowSameWayTwins = false;
    /// Every vertex with faces has a single fan of faces: no two fans touch at it.
    bool requireSingleFans = true;
};

/// Empty when every link of the mesh agrees; otherwise the first disagreement.
inline std::string checkTopoMesh(const kpGeom::TopoMesh& mesh, TopoMeshCheckOptions options = {})
{
    using namespace kpGeom;
    // The returns below use the comma operator: the message is written first, then the value after
    // the comma is returned.
    std::ostringstream problem;

    std::set<const void*> vertices, edges, faces;
    // Walks one list and collects its records in seen. Rising ids and the limit on the count make
    // the walk end even if the list links back into itself; a list that is too short shows up
    // after the loop.
    const auto walkList = [&](auto first, int expected, std::set<const void*>& seen, const char* kind) {
        int count = 0;
        std::uint32_t lastId = 0;
        for (auto h = first; h; h = h.listNext()) {
            if (!h.alive())
                return problem << "a deleted " << kind << " is still listed", false;
            // The first entry has no predecessor, so its id is not compared; it may be 0, the
            // starting value of lastId.
            if (count > 0 && h.id() <= lastId)
                return problem << "the " << kind << " list is not in creation order", false;
            lastId = h.id();
            if (!seen.insert(h.record()).second || ++count > expected)
                return problem << "the " << kind << " list runs on past its count " << expected, false;
        }
        if (count != expected)
            return problem << "the " << kind << " list holds " << count << ", the count says " << expected, false;
        return true;
    };
    // Stops at the first list that fails, so problem holds a single message.
    if (!walkList(mesh.firstVertex(), mesh.numVertices(), vertices, "vertex") ||
        !walkList(mesh.firstEdge(), mesh.numEdges(), edges, "half-edge") ||
        !walkList(mesh.firstFace(), mesh.numFaces(), faces, "face"))
        return problem.str();

    std::map<const void*, std::vector<TopoMeshEdge>> outgoing;
    for (TopoMeshEdge e = mesh.firstEdge(); e; e = e.listNext()) {
        const auto id = e.id();
        // Missing links are ruled out first, because the tests below follow them.
        if (!e.next() || !e.prev() || !e.vertex() || !e.face())
            return problem << "half-edge " << id << " lacks a link", problem.str();
        if (!edges.count(e.next().record()) || !edges.count(e.prev().record()))
            return problem << "half-edge " << id << " links to a half-edge that is not listed", problem.str();
        // With next and prev undoing each other, no two half-edges share a successor, so following
        // next leads back to the start.
        if (e.next().prev() != e || e.prev().next() != e)
            return problem << "half-edge " << id << ": next and prev disagree", problem.str();
        if (!vertices.count(e.vertex().record()) || !faces.count(e.face().record()))
            return problem << "half-edge " << id << " starts at or belongs to something not listed", problem.str();
        if (e.next().face() != e.face())
            return problem << "half-edge " << id << " and its next lie in different faces", problem.str();
        if (e.vertex() == e.endVertex())
            return problem << "half-edge " << id << " starts and ends at one vertex", problem.str();
        // A half-edge without a twin is a boundary one and passes. For a half-edge from vertex 3
        // to 8, the twin must run from 8 to 3, or with the option from 3 to 8.
        if (const TopoMeshEdge t = e.twin()) {
            if (!edges.count(t.record()))
                return problem << "half-edge " << id << " has a twin that is not listed", problem.str();
            if (t.twin() != e || t == e)
                return problem << "half-edge " << id << ": twin links are not mutual", problem.str();
            const bool opposite = t.vertex() == e.endVertex() && t.endVertex() == e.vertex();
            const bool sameWay = t.vertex() == e.vertex() && t.endVertex() == e.endVertex();
            if (!opposite && !(options.allowSameWayTwins && sameWay))
                return problem << "half-edge " << id << " and its twin join different vertices", problem.str();
        }
        outgoing[e.vertex().record()].push_back(e);
    }

    for (TopoMeshFace f = mesh.firstFace(); f; f = f.listNext()) {
        if (!f.edge() || f.edge().face() != f)
            return problem << "face " << f.id() << " has a first half-edge of another face", problem.str();
        int corners = 0;
        TopoMeshEdge e = f.edge();
        do {
            // A loop cannot have more corners than the mesh has half-edges, so this limit ends the
            // walk in any case.
            if (e.face() != f || ++corners > mesh.numEdges())
                return problem << "the loop of face " << f.id() << " does not close", problem.str();
            e = e.next();
        } while (e != f.edge());
        if (corners < 3)
            return problem << "face " << f.id() << " has " << corners << " corners", problem.str();
    }

    for (TopoMeshVertex v = mesh.firstVertex(); v; v = v.listNext()) {
        const auto& out = outgoing[v.record()];
        // Both or neither: an isolated vertex has no half-edge and an empty list here, and passes.
        if (out.empty() != !v.edge())
            return problem << "vertex " << v.id()
                           << (v.edge() ? " has a half-edge but none starts there"
                                        : " has no half-edge though some start there"),
                   problem.str();
        if (v.edge() && v.edge().vertex() != v)
            return problem << "the half-edge of vertex " << v.id() << " starts elsewhere", problem.str();
        if (!out.empty()) {
            // Gather the fan of v's half-edge by turning both ways across twins; it must hold every outgoing one.
            std::set<const void*> fan {v.edge().record()};
            // Turns one way: prev ends at v, so its opposite twin starts there. It stops at a
            // boundary, or on meeting a half-edge already in the fan, which means a full turn.
            for (TopoMeshEdge e = v.edge(); e.prev().twin() && e.prev().twin().vertex() == v;) {
                e = e.prev().twin();
                if (!fan.insert(e.record()).second)
                    break;
            }
            // Turns the other way to collect what lies beyond the starting half-edge when a
            // boundary stopped the first turn. After a full turn it stops at its first step.
            for (TopoMeshEdge e = v.edge(); e.twin() && e.twin().next().vertex() == v;) {
                e = e.twin().next();
                if (!fan.insert(e.record()).second)
                    break;
            }
            // Two triangles that touch only at v give two outgoing half-edges but a fan of one.
            if (options.requireSingleFans && fan.size() != out.size())
                return problem << "vertex " << v.id() << " has " << out.size() << " outgoing half-edges but its fan "
                               << fan.size(),
                       problem.str();
            if (!options.allowSameWayTwins && v.singleFan() != (fan.size() == out.size()))
                return problem << "vertex " << v.id() << " says it has " << (v.singleFan() ? "one fan" : "several fans")
                               << ", its links say otherwise",
                       problem.str();
        }
    }
    return {};
}

/// The Euler characteristic V - E + F, an edge being a twin pair or a boundary half-edge.
inline int eulerCharacteristic(const kpGeom::TopoMesh& mesh)
{
    // A twin pair adds 1 + 1 and a boundary half-edge adds 2, so half the sum is the number of
    // edges. Two triangles sharing a side give 2 + 4 · 2 = 10, so 5 edges, and 4 - 5 + 2 = 1. An
    // isolated vertex raises the result by one.
    int edges = 0;
    for (kpGeom::TopoMeshEdge e = mesh.firstEdge(); e; e = e.listNext())
        edges += e.twin() ? 1 : 2;
    return mesh.numVertices() - edges / 2 + mesh.numFaces();
}

} // namespace kpTest
