/*
 * Joins several placed meshes into one by laying their vertices end to end and shifting triangles,
 * strips and fans by the number of vertices before them. meshConcatenate first settles which
 * channels to fill and whether strips and fans are carried, since both depend on all sources
 * together, then copies source by source into a separate mesh under a running offset. That mesh is
 * swapped into the destination only after the last copy, so refused arguments leave the
 * destination as it was. testDeterminants fills a list that fits the flips parameter, with one
 * entry per placement.
 */
#include <kpGeom/core/MeshConcatenate.h>

#include "ChannelLayout.h"
#include "SequenceWriter.h"

#include <kpGeom/core/MeshTransform.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/MeshModification.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

[[noreturn]] void fail(const std::string& problem)
{
    throw std::invalid_argument("meshConcatenate: " + problem);
}

// The sources that have a mesh, in list order.
kp::vector<const CompactMesh*> sourceMeshes(const kp::list<MeshPlacement>& sources)
{
    kp::vector<const CompactMesh*> meshes;
    for (const MeshPlacement& source : sources)
        if (source.mesh)
            meshes.push_back(source.mesh);
    return meshes;
}

// A missing channel counts as width 0, so presence and width can be compared in one step.
int widthIn(const CompactMesh& mesh, const kpString::CString& name)
{
    const MeshAttributes* channel = mesh.getAttributes(name);
    return channel ? channel->getNumComponents() : 0;
}

// The caller's names, each of which every source must have with one width, or the names that every source has
// with one width.
MeshAttributeNames channelsToFill(const kp::vector<const CompactMesh*>& meshes, const MeshAttributeNames* names)
{
    // Without any mesh, even requested names are dropped rather than refused, and front() below is
    // not reached.
    if (meshes.empty())
        return {};
    const auto sameEverywhere = [&](const kpString::CString& name) {
        const int width = widthIn(*meshes.front(), name);
        // Without the test for a positive width, a name that no source has would pass, as 0 equals
        // 0 everywhere.
        return width > 0 && std::all_of(meshes.begin(), meshes.end(), [&](const CompactMesh* mesh) {
            return widthIn(*mesh, name) == width;
        });
    };
    if (names) {
        for (const kpString::CString& name : *names)
            if (!sameEverywhere(name))
                fail("not every source has the channel \"" + name.str() + "\" with the same component count");
        return *names;
    }
    MeshAttributeNames common;
    // The first source's names suffice as candidates, because a common channel must be among them.
    for (const kpString::CString& name : meshes.front()->getAttributeNames())
        if (sameEverywhere(name))
            common.insert(name);
    return common;
}

// One source with neither strips nor fans turns them off for the whole result, since those carried
// would cover only part of the triangles. A source without vertices has its say here too.
bool everySourceHasStripsOrFans(const kp::vector<const CompactMesh*>& meshes)
{
    return !meshes.empty() && std::all_of(meshes.begin(), meshes.end(), [](const CompactMesh* mesh) {
        return !mesh->getTriStrips().empty() || !mesh->getTriFans().empty();
    });
}

// A flip exchanges the first and last corner, which reverses the winding. Behind 4 earlier
// vertices, (0, 1, 2) becomes (4, 5, 6), or (6, 5, 4) when flipped.
void appendTriangles(const CompactMesh& source, int offset, bool flip, kp::vector<MeshTriangle>& triangles)
{
    for (int t = 0; t < source.getNumTriangles(); ++t) {
        const MeshTriangle& corners = source.getTriangles()[t];
        triangles.push_back(flip ? MeshTriangle {{corners[2] + offset, corners[1] + offset, corners[0] + offset}}
                                 : MeshTriangle {{corners[0] + offset, corners[1] + offset, corners[2] + offset}});
    }
}

void appendStripsAndFans(const CompactMesh& source, int offset, bool flip, SequenceWriter& strips, SequenceWriter& fans)
{
    for (const auto strip : source.getTriStrips()) {
        // Reversing a strip's points turns its winding only if their count is odd: 2 1 0 faces
        // opposite to 0 1 2, but 3 2 1 0 faces the same way as 0 1 2 3. Strips therefore need a
        // turning of their own, apart from that of fans.
        if (flip)
            strips.appendTurnedStrip(strip, offset);
        else
            strips.append(strip, offset);
    }
    for (const auto fan : source.getTriFans()) {
        if (flip)
            fans.appendTurnedLoop(fan, offset);
        else
            fans.append(fan, offset);
    }
}

void negate(float* values, int count)
{
    std::transform(values, values + count, values, [](float value) { return -value; });
}

// Copies the source's channel to the target from vertex `offset` on, the positions and normals placed.
void copyChannel(
    const MeshAttributes& from, MeshAttributes& to, int offset, const kpLinear::AffineMatrixFlt& matrix, bool flip)
{
    const int n = from.getNumElements();
    const int width = from.getNumComponents();
    float* values = to.element(offset);
    // Source and target have the same width, because channelsToFill admits no other names, so the
    // whole block is copied at once.
    std::copy_n(from.asFloat(), n * width, values);
    const bool isPositions = from.getName() == PointMesh::VerticesName;
    const bool isNormals = from.getName() == PointMesh::NormalsName;
    // A placement within the tolerance of identity leaves the copied values exactly as they are,
    // apart from the sign of flipped normals.
    if (kpLinear::equivalent(matrix, kpLinear::AffineMatrixFlt::Identity, kpLinear::epsilonTolFlt)) {
        if (flip && isNormals)
            negate(values, n * width);
    } else if (isPositions) {
        meshTransform(values, n, matrix);
    } else if (isNormals) {
        // Normals need a matrix derived from the placement, since under a non-uniform scale the
        // placement itself would tilt them off the surface. The flip is folded into that matrix,
        // so one pass does both.
        kpLinear::AffineMatrix normalMatrix;
        if (kpLinear::AffineMatrix(matrix).normalMatrix(normalMatrix)) {
            if (flip)
                normalMatrix = normalMatrix * kpLinear::AffineMatrix(-1.0);
            meshTransform(values, n, kpLinear::AffineMatrixFlt(normalMatrix));
        }
    }
    to.invalidateRange(offset, n);
}

} // namespace

// An empty list leaves the destination alone, whereas a list whose meshes are all null leaves it
// without vertices.
void meshConcatenate(CompactMesh& destination, const kp::list<MeshPlacement>& sources,
    const MeshAttributeNames* channels, const kp::vector<bool>* flips)
{
    if (sources.empty())
        return;
    if (flips && flips->size() != sources.size())
        fail(std::to_string(flips->size()) + " flip entries for " + std::to_string(sources.size()) + " placements");
    const kp::vector<const CompactMesh*> meshes = sourceMeshes(sources);
    const MeshAttributeNames names = channelsToFill(meshes, channels);
    const bool carryStripsAndFans = everySourceHasStripsOrFans(meshes);

    int numVertices = 0;
    int numTriangles = 0;
    for (const CompactMesh* mesh : meshes) {
        numVertices += mesh->getNumVertices();
        numTriangles += mesh->getNumTriangles();
    }
    // Built aside and swapped in: a source may be the destination, which keeps its listeners and nothing else.
    CompactMesh joined(numVertices);
    for (const kpString::CString& name : names)
        allocChannelLike(joined, *meshes.front()->getAttributes(name));
    kp::vector<MeshTriangle> triangles;
    triangles.reserve(numTriangles);
    SequenceWriter strips;
    SequenceWriter fans;

    int offset = 0;
    int index = 0;
    for (const MeshPlacement& placement : sources) {
        // The entry is consumed before null and empty sources are skipped; otherwise the flips
        // would fall out of step with the list.
        const bool flip = flips && (*flips)[index++];
        const CompactMesh* source = placement.mesh;
        if (!source || source->getNumVertices() == 0)
            continue;
        appendTriangles(*source, offset, flip, triangles);
        if (carryStripsAndFans)
            appendStripsAndFans(*source, offset, flip, strips, fans);
        for (const kpString::CString& name : names)
            copyChannel(*source->getAttributes(name), *joined.getAttributes(name), offset, placement.transform, flip);
        offset += source->getNumVertices();
    }
    if (!names.contains(PointMesh::VerticesName)) {
        // Not asked for, the positions are those the destination had, as far as it had vertices.
        const int kept = std::min(destination.getNumVertices(), numVertices);
        // This has to come before the swap, while the destination still holds its old positions.
        std::copy_n(destination.getVertices(), kept, joined.getVertices());
    }
    joined.copyTriangles(triangles.size(), triangles.data());
    if (carryStripsAndFans) {
        strips.moveInto(joined.getTriStrips());
        fans.moveInto(joined.getTriFans());
    }
    destination.swap(joined);

    MeshModification notice(destination, MeshModification::structureChanged);
    for (const kpString::CString& name : names)
        notice.vertexAttribsModified(name);
    if (carryStripsAndFans)
        notice.stripsAndFansModified();
    destination.modified(notice);
}

// A negative determinant means that the placement mirrors and so reverses the winding. Scaling by
// (-1, 1, 1) gives -1 and true; (-1, -1, 1) gives 1 and false, being a half turn. Null meshes get
// an entry too, which keeps the list as long as the placements.
void testDeterminants(const kp::list<MeshPlacement>& placements, kp::vector<bool>& mirrors)
{
    mirrors.clear();
    for (const MeshPlacement& placement : placements)
        mirrors.push_back(kpLinear::AffineMatrix(placement.transform).det3x3() < 0);
}

} // namespace kpGeom
