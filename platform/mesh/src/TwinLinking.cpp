#include <kpMesh/TwinLinking.h>

#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kpGeom {

namespace {

// The creation orders are copied into the key, so that the sort compares integers and touches no record.
struct TwinKey {
    std::uint64_t pair; // the lower end's creation order, then the higher end's
    std::uint32_t edgeId;
    TopoMeshEdge edge;

    TwinKey(TopoMeshVertex a, TopoMeshVertex b, TopoMeshEdge e) : edgeId(e.id()), edge(e)
    {
        pair = (static_cast<std::uint64_t>(std::min(a.id(), b.id())) << 32) | std::max(a.id(), b.id());
    }
};

bool opposite(TopoMeshEdge a, TopoMeshEdge b)
{
    return a.vertex() == b.endVertex();
}

// Pairs the twinless half-edges of one vertex pair: opposite directions first, then what is left.
int linkGroup(TopoMesh& mesh, const TwinKey* first, const TwinKey* last)
{
    int linked = 0;
    for (bool sameWay : {false, true})
        for (const TwinKey* a = first; a != last; ++a) {
            if (a->edge.twin())
                continue;
            for (const TwinKey* b = a + 1; b != last; ++b)
                if (!b->edge.twin() && (sameWay || opposite(a->edge, b->edge))) {
                    mesh.setTwins(a->edge, b->edge);
                    ++linked;
                    break;
                }
        }
    return linked;
}

// Ordered by creation within a pair as well, so that which half-edges pair up repeats from run to run, whatever
// order the keys were gathered in.
void linkTwinless(TopoMesh& mesh, std::vector<TwinKey>& keys, kpOS::StopWatch& watch)
{
    std::sort(keys.begin(), keys.end(),
        [](const TwinKey& a, const TwinKey& b) { return a.pair != b.pair ? a.pair < b.pair : a.edgeId < b.edgeId; });

    int linked = 0;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t end = i + 1;
        while (end < keys.size() && keys[end].pair == keys[i].pair)
            ++end;
        if (end - i > 1)
            linked += linkGroup(mesh, keys.data() + i, keys.data() + end);
        i = end;
    }
    if (linked > 0) {
        TopoMeshModification modification(mesh, 1);
        mesh.modified(modification);
    }
    debugChannel().print("meshTwin: %d vertices: %f s\n", mesh.numVertices(), watch.stop());
}

} // namespace

void meshTwin(TopoMesh& mesh)
{
    kpOS::StopWatch watch;
    std::vector<TwinKey> keys;
    keys.reserve(static_cast<std::size_t>(mesh.numEdges()));
    for (TopoMeshFace f : mesh.faces())
        for (TopoMeshEdge e : f.edges())
            if (!e.twin())
                keys.emplace_back(e.vertex(), e.endVertex(), e);
    linkTwinless(mesh, keys, watch);
}

void meshTwin(TopoMesh& mesh, std::span<const std::vector<TopoMeshEdge>> twinless)
{
    kpOS::StopWatch watch;
    std::size_t count = 0;
    for (const std::vector<TopoMeshEdge>& part : twinless)
        count += part.size();
    std::vector<TwinKey> keys;
    keys.reserve(count);
    for (const std::vector<TopoMeshEdge>& part : twinless)
        for (const TopoMeshEdge e : part)
            keys.emplace_back(e.vertex(), e.endVertex(), e);
    linkTwinless(mesh, keys, watch);
}

} // namespace kpGeom
