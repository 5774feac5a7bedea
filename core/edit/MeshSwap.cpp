/*
 * Exchanges the contents of two meshes and then tells each one what changed. The exchange comes
 * first, both notices are filled in together, and they are sent last, when both meshes are in
 * their final state.
 */
#include <kpGeom/core/MeshSwap.h>

#include <kpMesh/MeshModification.h>

namespace kpGeom {

void meshSwap(CompactMesh& a, CompactMesh& b)
{
    a.swap(b);
    MeshModification noticeA(a, MeshModification::structureChanged);
    MeshModification noticeB(b, MeshModification::structureChanged);
    const auto markBoth = [&](auto mark) {
        mark(noticeA);
        mark(noticeB);
    };
    // A channel found on either mesh is marked on both: if only `a` now has it, `a` gained it and
    // `b` lost it, and listeners of each must hear of that. The loop ends at the first null
    // channel.
    for (const CompactMesh* mesh : {&a, &b})
        for (int c = 0; const MeshAttributes* channel = mesh->getAttributes(c); ++c)
            markBoth([&](MeshModification& notice) { notice.vertexAttribsModified(channel->getName()); });

    // Asking both meshes gives the same answer after the swap as before it.
    const auto either = [&](auto has) { return has(a) || has(b); };
    if (either([](const CompactMesh& m) { return !m.getPolys().empty(); }))
        markBoth([](MeshModification& notice) { notice.polysModified(); });
    if (either([](const CompactMesh& m) { return !m.getTriStrips().empty() || !m.getTriFans().empty(); }))
        markBoth([](MeshModification& notice) { notice.stripsAndFansModified(); });
    if (either([](const CompactMesh& m) { return m.hasTriangleNormals(); }))
        markBoth([](MeshModification& notice) { notice.triangleNormalsModified(); });
    if (either([](const CompactMesh& m) { return m.getNumLines() > 0; }))
        markBoth([](MeshModification& notice) { notice.linesModified(); });
    if (either([](const CompactMesh& m) { return !m.getLineStrips().empty(); }))
        markBoth([](MeshModification& notice) { notice.lineStripsModified(); });
    a.modified(noticeA);
    b.modified(noticeB);
}

} // namespace kpGeom
