#include <kpGeom/analysis/MeshOrient.h>

#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>

#include <utility>

namespace kpGeom {

namespace {

enum class Direction { none, same, opposite };

// The first corner equal to `a` that has `b` next to it decides; a degenerate triangle may hold `a` twice.
Direction edgeDirection(const MeshTriangle& tri, int a, int b)
{
    for (int k = 0; k < 3; ++k) {
        if (tri[k] != a)
            continue;
        if (tri[(k + 1) % 3] == b)
            return Direction::same;
        if (tri[(k + 2) % 3] == b)
            return Direction::opposite;
    }
    return Direction::none;
}

} // namespace

MeshOrient::MeshOrient(CompactMesh& mesh, const MeshAdjTris& adjTris) : mesh_(&mesh), adjTris_(&adjTris)
{
    compute();
}

void MeshOrient::compute()
{
    oriented_ = computeOriented();
    orientable_ = orientable_ || oriented_;
}

bool MeshOrient::computeOriented() const
{
    const MeshTriangle* triangles = mesh_->getTriangles();
    for (int t = 0; t < mesh_->getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            for (const int u : adjTris_->triangles(a))
                if (u != t && edgeDirection(triangles[u], a, b) == Direction::same)
                    return false;
        }
    return true;
}

void MeshOrient::orient()
{
    if (oriented_)
        return;
    bool changed = false;
    oriented_ = computeOrientation(changed);
    orientable_ = orientable_ || oriented_;
    if (changed) {
        // A strip or fan through a flipped triangle stands for it with the old winding.
        const bool stripsDropped = dropStaleStripsAndFans(*mesh_) > 0;
        MeshModification notice(*mesh_, MeshModification::structureChanged);
        notice.uvsValid().stsValid().coloursValid();
        if (stripsDropped)
            notice.stripsAndFansModified();
        mesh_->modified(notice);
    }
}

bool MeshOrient::computeOrientation(bool& changed)
{
    const int n = mesh_->getNumTriangles();
    affected_ = BitVector(n);
    queue_.assign(n, 0);
    changed = false;
    for (int t = 0; t < n; ++t) {
        if (affected_.test(t) || search(changed, t))
            continue;
        // Report the region reachable from the conflict; flips made so far stay.
        affected_.clearAll();
        search(changed, conflict_);
        return false;
    }
    return true;
}

bool MeshOrient::search(bool& changed, int start)
{
    MeshTriangle* triangles = mesh_->getTriangles();
    int head = 0, tail = 0;
    affected_.setBit(start);
    queue_[tail++] = start;
    while (head < tail) {
        const int t = queue_[head++];
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t][k], b = triangles[t][(k + 1) % 3];
            for (const int u : adjTris_->triangles(a)) {
                if (u == t)
                    continue;
                const Direction direction = edgeDirection(triangles[u], a, b);
                if (direction == Direction::none)
                    continue;
                if (direction == Direction::same) {
                    if (affected_.test(u)) {
                        conflict_ = u;
                        return false;
                    }
                    std::swap(triangles[u][1], triangles[u][2]);
                    changed = true;
                }
                if (!affected_.test(u)) {
                    affected_.setBit(u);
                    queue_[tail++] = u;
                }
            }
        }
    }
    return true;
}

bool meshOriented(const CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    // The test only reads the mesh; the constructor asks for a mutable one because `orient` may follow.
    return MeshOrient(const_cast<CompactMesh&>(mesh), adjTris).isOriented();
}

bool meshMakeOriented(CompactMesh& mesh, const MeshAdjTris& adjTris)
{
    MeshOrient orient(mesh, adjTris);
    orient.orient();
    return orient.isOriented();
}

} // namespace kpGeom
