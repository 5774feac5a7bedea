#include <kpGeom/core/StripOrder.h>

#include "SequenceWriter.h"

#include <kp/Vector.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// Hands out new vertices to strip and fan points in the order they come, reusing the latest copy of an old
// vertex while it is among the last `cacheSize` copies made.
class StripNumbering {
public:
    StripNumbering(int cacheSize, int numPoints) : cache_(std::max(cacheSize, 0), -1) { oldOfNew_.reserve(numPoints); }

    int newVertexOf(int old)
    {
        if (std::find(cache_.begin(), cache_.end(), old) != cache_.end()) {
            // The cache holds the old vertices of the last copies made, so the search back is that short.
            for (int k = oldOfNew_.size() - 1;; --k)
                if (oldOfNew_[k] == old)
                    return k;
        }
        oldOfNew_.push_back(old);
        if (!cache_.empty()) {
            cache_[next_] = old;
            next_ = (next_ + 1) % cache_.size();
        }
        return oldOfNew_.size() - 1;
    }

    /// For each new vertex, the old vertex it copies.
    const kp::vector<int>& oldOfNew() const { return oldOfNew_; }

private:
    kp::vector<int> oldOfNew_;
    kp::vector<int> cache_;
    int next_ = 0;
};

MeshSequence renumbered(const MeshSequence& sequences, int numVertices, StripNumbering& numbering)
{
    SequenceWriter writer;
    kp::vector<int> points;
    for (const auto sequence : sequences) {
        points.clear();
        for (const int old : sequence) {
            if (old < 0 || old >= numVertices)
                throw std::invalid_argument("meshRemapStripsAndFans: a strip or fan names vertex " +
                    std::to_string(old) + " of a mesh of " + std::to_string(numVertices) + " vertices");
            points.push_back(numbering.newVertexOf(old));
        }
        writer.append(points);
    }
    MeshSequence result;
    writer.moveInto(result);
    return result;
}

void appendStripTriangles(const MeshSequence& strips, kp::vector<MeshTriangle>& triangles)
{
    for (const auto p : strips)
        for (std::size_t k = 2; k < p.size(); ++k)
            triangles.push_back(
                k % 2 == 0 ? MeshTriangle {{p[k - 2], p[k - 1], p[k]}} : MeshTriangle {{p[k - 1], p[k - 2], p[k]}});
}

void appendFanTriangles(const MeshSequence& fans, kp::vector<MeshTriangle>& triangles)
{
    for (const auto p : fans)
        for (std::size_t k = 2; k < p.size(); ++k)
            triangles.push_back({{p[0], p[k - 1], p[k]}});
}

// Gives every new vertex the values of the old vertex it copies, and moves the index arrays to the first copy
// of each vertex. The new vertices are appended as copies, then the old ones are gathered away.
void copyVertices(CompactMesh& mesh, const kp::vector<int>& oldOfNew)
{
    const int numOld = mesh.getNumVertices();
    const int numNew = oldOfNew.size();
    kp::vector<int> map(numOld + numNew, Remap::deleted);
    for (int k = numNew - 1; k >= 0; --k)
        map[oldOfNew[k]] = k;
    for (int k = 0; k < numNew; ++k)
        map[numOld + k] = k;
    appendVertexCopies(mesh, {oldOfNew.data(), static_cast<std::size_t>(numNew)});
    renumberVertices(mesh, {map.data(), static_cast<std::size_t>(map.size())}, numNew);
}

// Marks every array that the renumbering moved.
void markRenumbered(MeshModification& notice, const CompactMesh& mesh, bool hadTriangleNormals)
{
    notice.stripsAndFansModified();
    notice.channelsModified(mesh);
    if (hadTriangleNormals)
        notice.triangleNormalsModified();
    if (mesh.getNumLines() > 0)
        notice.linesModified();
    if (!mesh.getLineStrips().empty())
        notice.lineStripsModified();
    if (!mesh.getPolys().empty())
        notice.polysModified();
}

} // namespace

void meshRemapStripsAndFans(CompactMesh& mesh, int cacheSize)
{
    if (mesh.getTriStrips().empty() && mesh.getTriFans().empty())
        return;
    kpOS::StopWatch watch;
    const int numVertices = mesh.getNumVertices();
    StripNumbering numbering(cacheSize, mesh.getNumTriStripPoints() + mesh.getNumTriFanPoints());
    MeshSequence strips = renumbered(mesh.getTriStrips(), numVertices, numbering);
    MeshSequence fans = renumbered(mesh.getTriFans(), numVertices, numbering);
    kp::vector<MeshTriangle> triangles;
    appendStripTriangles(strips, triangles);
    appendFanTriangles(fans, triangles);

    // The old triangles give way to those of the strips, which no old triangle normal describes.
    const bool hadTriangleNormals = mesh.hasTriangleNormals();
    mesh.deleteTriangleNormals();
    mesh.resizeTriangleArray(0);
    copyVertices(mesh, numbering.oldOfNew());
    mesh.getTriStrips().swap(strips);
    mesh.getTriFans().swap(fans);
    mesh.copyTriangles(triangles.size(), triangles.data());

    MeshModification notice(mesh, MeshModification::structureChanged);
    markRenumbered(notice, mesh, hadTriangleNormals);
    mesh.modified(notice);
    debugChannel().print("meshRemapStripsAndFans: vertex increased %f, %f s\n",
        numVertices > 0 ? double(mesh.getNumVertices()) / numVertices : 0.0, watch.stop());
}

} // namespace kpGeom
