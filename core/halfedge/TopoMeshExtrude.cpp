#include <kpGeom/core/TopoMeshExtrude.h>

#include "TopoMeshBareVertices.h"

#include <kp/Map.h>
#include <kp/Set.h>
#include <kpMesh/TwinLinking.h>

#include <algorithm>
#include <stdexcept>

namespace kpGeom {

namespace {

bool allAlive(const kp::unordered_set<TopoMeshFace>& faces)
{
    return std::all_of(faces.begin(), faces.end(), [](TopoMeshFace f) { return f.alive(); });
}

/// Whether `e`, a half-edge of a region face, lies on the region's rim.
bool onRim(TopoMeshEdge e, const kp::unordered_set<TopoMeshFace>& region)
{
    return !e.twin() || !region.contains(e.twin().face());
}

/// Appends the rim loop through `start` to `rim`. After each rim half-edge the walk turns about its end vertex
/// through the region's faces to the next one. It stops when it is back at the start, and also, on a mesh whose
/// twins do not run opposite ways, where a turn leaves the vertex, where it meets a half-edge listed already or
/// when it has taken more steps than the region has half-edges.
void appendRimLoop(TopoMeshEdge start, const kp::unordered_set<TopoMeshFace>& region, int regionHalfEdges,
    kp::vector<TopoMeshEdge>& rim)
{
    if (!start)
        return;
    kp::unordered_set<TopoMeshEdge> listed;
    int steps = 0;
    for (TopoMeshEdge e = start;;) {
        rim.push_back(e);
        listed.insert(e);
        const TopoMeshVertex corner = e.endVertex();
        TopoMeshEdge next = e.next();
        while (!onRim(next, region) && ++steps <= regionHalfEdges)
            next = next.twin().next();
        if (next == start || next.vertex() != corner || listed.contains(next) || ++steps > regionHalfEdges)
            return;
        e = next;
    }
}

/// A wall between rim vertices a → b and their copies. Along the rim it runs a → b, which fits a neighbour
/// across the rim and the copies of the region's faces kept in their orientation; against it, b → a, which fits
/// the region's faces themselves and copies that were reversed.
void addWall(
    TopoMesh& mesh, TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex aCopy, TopoMeshVertex bCopy, bool alongRim)
{
    if (alongRim)
        mesh.allocQuad(a, b, bCopy, aCopy);
    else
        mesh.allocQuad(b, a, aCopy, bCopy);
}

/// One extrusion of a region: the copies of its corners, its rim, and the walls between them.
class RegionExtrusion {
public:
    RegionExtrusion(TopoMesh& mesh, const kp::unordered_set<TopoMeshFace>& faces) : mesh_(mesh), faces_(faces)
    {
        kp::unordered_set<TopoMeshFace> reached;
        if (!expandRegion(mesh, faces, reached, rimEdges_))
            throw std::invalid_argument("ExtrudeTopoFace: faces are not edge-connected");
        for (TopoMeshEdge e : rimEdges_) {
            rimVertices_.push_back(e.vertex());
            bordered_ = bordered_ || e.twin();
        }
        for (TopoMeshFace f : faces)
            for (TopoMeshEdge e : f.edges()) {
                corners_.insert(e.vertex());
                corners_.insert(e.endVertex());
            }
    }

    /// Whether the region borders other faces, and is therefore replaced rather than kept.
    bool bordered() const { return bordered_; }

    void copyCorners(const kpLinear::AffineMatrix& transform)
    {
        for (TopoMeshVertex corner : corners_)
            copies_[corner] = mesh_.allocVertex(corner.point() * transform);
    }

    /// Copies the faces onto the copied corners, reversed when the region stays as the shell's other side.
    void copyFaces(kp::unordered_set<TopoMeshFace>& newFaces)
    {
        kp::vector<TopoMeshVertex> loop;
        for (TopoMeshFace f : faces_) {
            loop.clear();
            for (TopoMeshEdge e : f.edges())
                loop.push_back(copies_[e.vertex()]);
            if (!bordered_)
                std::reverse(loop.begin(), loop.end());
            newFaces.insert(mesh_.allocFace(loop));
        }
    }

    void deleteFaces()
    {
        for (TopoMeshFace f : faces_)
            mesh_.deleteFace(f);
    }

    /// Deletes the corners that no face is left to. Only once the walls stand: a rim corner that only the region
    /// used, at a corner of the mesh's boundary, is bare until its walls are built.
    void deleteBareCorners()
    {
        deleteBareVertices(mesh_, kp::vector<TopoMeshVertex>(corners_.begin(), corners_.end()), nullptr);
    }

    void addWalls()
    {
        const int n = rimVertices_.size();
        for (int i = 0; i < n; ++i) {
            const TopoMeshVertex a = rimVertices_[i];
            const TopoMeshVertex b = rimVertices_[(i + 1) % n];
            addWall(mesh_, a, b, copies_[a], copies_[b], bordered_);
        }
    }

private:
    TopoMesh& mesh_;
    const kp::unordered_set<TopoMeshFace>& faces_;
    kp::vector<TopoMeshEdge> rimEdges_;
    kp::vector<TopoMeshVertex> rimVertices_;
    // Ordered by handle, so that the copies are made in the same order in every run.
    kp::set<TopoMeshVertex> corners_;
    kp::map<TopoMeshVertex, TopoMeshVertex> copies_;
    bool bordered_ = false;
};

} // namespace

bool expandRegion(TopoMesh&, const kp::unordered_set<TopoMeshFace>& region, kp::unordered_set<TopoMeshFace>& reached,
    kp::vector<TopoMeshEdge>& rim)
{
    if (!allAlive(region))
        throw std::invalid_argument("expandRegion: region holds a null or deleted face");
    kp::unordered_set<TopoMeshFace> found;
    TopoMeshEdge rimStart;
    int halfEdges = 0;
    if (!region.empty()) {
        kp::vector<TopoMeshFace> queue {*region.begin()};
        for (int head = 0; head < queue.size(); ++head) {
            const TopoMeshFace f = queue[head];
            if (!found.insert(f).second)
                continue;
            for (TopoMeshEdge e : f.edges()) {
                ++halfEdges;
                if (onRim(e, region)) {
                    if (!rimStart)
                        rimStart = e;
                } else if (!found.contains(e.twin().face())) {
                    queue.push_back(e.twin().face());
                }
            }
        }
    }
    reached = std::move(found);
    appendRimLoop(rimStart, region, halfEdges, rim);
    return reached.size() == region.size();
}

void ExtrudeTopoFace::operator()(kp::unordered_set<TopoMeshFace>& faces, kp::unordered_set<TopoMeshFace>& newFaces,
    const kpLinear::AffineMatrix& transform)
{
    if (&faces == &newFaces)
        throw std::invalid_argument("ExtrudeTopoFace: faces and newFaces are one set");
    if (!allAlive(faces))
        throw std::invalid_argument("ExtrudeTopoFace: faces holds a null or deleted face");
    RegionExtrusion extrusion(*mesh_, faces);
    newFaces.clear();
    extrusion.copyCorners(transform);
    extrusion.copyFaces(newFaces);
    if (extrusion.bordered()) {
        extrusion.deleteFaces();
        faces.clear();
    }
    extrusion.addWalls();
    if (extrusion.bordered())
        extrusion.deleteBareCorners();
    meshTwin(*mesh_);
}

TopoMeshFace extrudeFace(TopoMesh& mesh, TopoMeshFace f, const kpLinear::AffineMatrix& transform)
{
    if (!f.alive())
        throw std::invalid_argument("extrudeFace: f is null or deleted");
    kp::vector<TopoMeshVertex> corners;
    kp::vector<TopoMeshVertex> copies;
    bool bordered = false;
    for (TopoMeshEdge e : f.edges()) {
        corners.push_back(e.vertex());
        bordered = bordered || e.twin();
    }
    for (TopoMeshVertex corner : corners)
        copies.push_back(mesh.allocVertex(corner.point() * transform));

    if (bordered)
        mesh.deleteFace(f);
    const int n = corners.size();
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        addWall(mesh, corners[i], corners[j], copies[i], copies[j], bordered);
    }
    if (!bordered)
        std::reverse(copies.begin(), copies.end());
    const TopoMeshFace top = mesh.allocFace(copies);

    TopoMeshModification modification(mesh, 1);
    mesh.modified(modification);
    return top;
}

} // namespace kpGeom
