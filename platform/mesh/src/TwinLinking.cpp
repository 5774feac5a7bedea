#include <kpMesh/TwinLinking.h>

#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>

#include <algorithm>
#include <vector>

namespace kpGeom {

namespace {

struct TwinKey {
    TopoMeshVertex lower;
    TopoMeshVertex higher;
    TopoMeshEdge edge;
};

bool samePair(const TwinKey& a, const TwinKey& b)
{
    return a.lower == b.lower && a.higher == b.higher;
}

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

} // namespace

void meshTwin(TopoMesh& mesh)
{
    kpOS::StopWatch watch;
    std::vector<TwinKey> keys;
    keys.reserve(static_cast<std::size_t>(mesh.numEdges()));
    for (TopoMeshFace f : mesh.faces())
        for (TopoMeshEdge e : f.edges())
            if (!e.twin()) {
                const TopoMeshVertex a = e.vertex();
                const TopoMeshVertex b = e.endVertex();
                keys.push_back(a < b ? TwinKey {a, b, e} : TwinKey {b, a, e});
            }
    // Ordered by creation within a pair as well, so that which half-edges pair up repeats from run to run.
    std::sort(keys.begin(), keys.end(), [](const TwinKey& a, const TwinKey& b) {
        if (a.lower != b.lower)
            return a.lower < b.lower;
        if (a.higher != b.higher)
            return a.higher < b.higher;
        return a.edge < b.edge;
    });

    int linked = 0;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t end = i + 1;
        while (end < keys.size() && samePair(keys[i], keys[end]))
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

} // namespace kpGeom
