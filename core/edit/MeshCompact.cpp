#include <kpGeom/core/MeshCompact.h>

#include <kp/Vector.h>
#include <kpMesh/Diagnostics.h>
#include <kpMesh/MeshModification.h>
#include <kpMesh/MeshRenumber.h>
#include <kpOS/HugePages.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/SMPSort.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <typeinfo>

namespace kpGeom {

IMeshVertexEqualityChecker::~IMeshVertexEqualityChecker() = default;

bool DefaultMeshVertexEqualityChecker::equal(const float* representative, const float* candidate)
{
    return representative[0] == candidate[0] && representative[1] == candidate[1] && representative[2] == candidate[2];
}

namespace {

// Share of the caller's progress that the sort takes; numbering and moving the arrays take the rest.
constexpr double sortWeight = 0.8;

// The arrays a vertex is sorted and merged by. Normals count only when they were given, UVs only with them.
struct VertexKeys {
    const MeshVertex* positions = nullptr;
    const MeshNormal* normals = nullptr;
    const MeshUV* uvs = nullptr;

    explicit VertexKeys(const CompactMesh& mesh) : positions(mesh.getVertices())
    {
        if (mesh.getNormals() && !mesh.getNormalsComputed()) {
            normals = mesh.getNormals();
            uvs = mesh.getUVs();
        }
    }
};

// A float as an unsigned number whose order is that of `kpUtil::totalLess`: -0 and +0 are one key, and every NaN
// is one key after every number. `<` on the floats themselves is no strict weak order once a NaN appears.
std::uint32_t orderKey(float f)
{
    if (std::isnan(f))
        return std::numeric_limits<std::uint32_t>::max();
    const auto bits = std::bit_cast<std::uint32_t>(f == 0 ? 0.0f : f);
    constexpr std::uint32_t signBit = 0x80000000u;
    return (bits & signBit) ? ~bits : bits | signBit;
}

// A vertex with its sort keys beside it, so that the sort compares records it holds rather than looking up
// positions all over memory.
template <int Keys> struct SortedVertex {
    static constexpr int numKeys = Keys;
    std::uint32_t keys[Keys];
    int vertex;
};

// Lexicographic on the keys: position x, y, z, then, as far as they are keys, normal x, y, z and u, v.
template <int Keys> struct VertexKeyCompare {
    using Record = SortedVertex<Keys>;

    bool operator()(const Record& a, const Record& b) const
    {
        for (int i = 0; i < Keys; ++i)
            if (a.keys[i] != b.keys[i])
                return a.keys[i] < b.keys[i];
        return false;
    }
};
using VertexCompare = VertexKeyCompare<3>;
using VertexNormalCompare = VertexKeyCompare<6>;
using VertexNormalUVCompare = VertexKeyCompare<8>;

// The records live only while the vertices are numbered; on a large mesh they are fresh memory of huge pages.
template <class Compare> kpOS::ScratchArray<typename Compare::Record> sortedVertices(const VertexKeys& keys, int n)
{
    using Record = typename Compare::Record;
    constexpr int numKeys = Record::numKeys;
    kpOS::ScratchArray<Record> sorted(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        std::uint32_t* key = sorted[v].keys;
        for (int i = 0; i < 3; ++i)
            key[i] = orderKey(keys.positions[v][i]);
        if constexpr (numKeys > 3) {
            for (int i = 0; i < 3; ++i)
                key[3 + i] = orderKey(keys.normals[v][i]);
        }
        if constexpr (numKeys > 6) {
            key[6] = orderKey(keys.uvs[v].u);
            key[7] = orderKey(keys.uvs[v].v);
        }
        sorted[v].vertex = v;
    }
    kpUtil::smpSort(sorted.begin(), sorted.end(), Compare());
    return sorted;
}

// Whether `candidate` joins the run that `representative` starts. The checker is asked first, whatever the
// other keys say.
bool sameVertex(const VertexKeys& keys, IMeshVertexEqualityChecker& checker, int representative, int candidate)
{
    if (!checker.equal(&keys.positions[representative].x, &keys.positions[candidate].x))
        return false;
    if (keys.normals && !(keys.normals[representative] == keys.normals[candidate]))
        return false;
    return !keys.uvs || keys.uvs[representative] == keys.uvs[candidate];
}

// Whether two records hold the same values by exact comparison: equal keys, none of them a NaN's. The keys of
// equal floats are equal (0 and -0 share one), and a NaN, which equals nothing, has the key of every NaN.
template <class Record> bool sameKeys(const Record& a, const Record& b)
{
    for (int i = 0; i < Record::numKeys; ++i)
        if (a.keys[i] != b.keys[i] || a.keys[i] == std::numeric_limits<std::uint32_t>::max())
            return false;
    return true;
}

// Numbers the vertices in sorted order, one number per run; a run grows while its first vertex equals the next.
// Returns the number of runs.
template <class Record>
int numberRuns(
    std::span<const Record> sorted, const VertexKeys& keys, IMeshVertexEqualityChecker& checker, Remap& remap)
{
    // With exact comparison the records tell the answer themselves; asking the checker would read the positions
    // in sorted order, all over memory, which on a large mesh costs a cache miss per vertex.
    const bool exact = typeid(checker) == typeid(DefaultMeshVertexEqualityChecker);
    int count = 0;
    const Record* representative = nullptr;
    for (const Record& entry : sorted) {
        const bool same = representative &&
            (exact ? sameKeys(*representative, entry)
                   : sameVertex(keys, checker, representative->vertex, entry.vertex));
        if (same) {
            remap.set(entry.vertex, count - 1);
        } else {
            representative = &entry;
            remap.set(entry.vertex, count++);
        }
    }
    return count;
}

// Sorts the vertices by `Compare` and numbers the runs; `onSorted` runs in between, for the phases.
template <class Compare, class OnSorted>
int numberVertices(int n, const VertexKeys& keys, IMeshVertexEqualityChecker& checker, Remap& remap, OnSorted onSorted)
{
    const kpOS::ScratchArray<typename Compare::Record> sorted = sortedVertices<Compare>(keys, n);
    onSorted();
    return numberRuns(std::span(sorted.data(), sorted.size()), keys, checker, remap);
}

// Marks every array that moved with the vertices. The triangles kept their order, so their normals hold.
void markRenumbered(MeshModification& notice, const CompactMesh& mesh)
{
    notice.channelsModified(mesh);
    if (!mesh.getTriStrips().empty() || !mesh.getTriFans().empty())
        notice.stripsAndFansModified();
    if (mesh.getNumLines() > 0)
        notice.linesModified();
    if (!mesh.getLineStrips().empty())
        notice.lineStripsModified();
    if (!mesh.getPolys().empty())
        notice.polysModified();
    notice.triangleNormalsValid();
}

} // namespace

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap, IMeshVertexEqualityChecker& checker)
{
    const int n = mesh.getNumVertices();
    debugChannel().print("meshCompact: %d vertices, %d triangles\n", n, mesh.getNumTriangles());
    kpOS::StopWatch watch;

    const VertexKeys keys(mesh);
    remap.resize(n, n);
    kpUtil::Progress phase;
    progress.subPhase(sortWeight, phase);
    const auto onSorted = [&] {
        debugChannel().print("  sorted vertices: %f s\n", watch.clear());
        progress.subPhase(1 - sortWeight, phase);
    };
    const int count = !keys.normals ? numberVertices<VertexCompare>(n, keys, checker, remap, onSorted)
        : !keys.uvs                 ? numberVertices<VertexNormalCompare>(n, keys, checker, remap, onSorted)
                                    : numberVertices<VertexNormalUVCompare>(n, keys, checker, remap, onSorted);
    debugChannel().print("  initialized remap: %f s\n", watch.clear());

    if (count == n) {
        remap.setSequential();
        return;
    }
    remap.setRange(count);
    const std::span<const int> map(remap.data(), static_cast<std::size_t>(n));

    // Every channel moves, computed normals and the second UV set included: a merged vertex keeps the values of
    // its highest old vertex.
    gatherVertices(mesh, map, count);
    debugChannel().print("  remapped vertices: %f s\n", watch.clear());
    if (keys.normals)
        debugChannel().print("  remapped normals: %f s\n", watch.clear());
    // No index loses its vertex, so every triangle, line and sequence stays, in its order.
    renumberIndexArrays(mesh, map, count);

    // The notice holds its own copy of the map: the caller's may live on the stack.
    MeshModification notice(
        mesh, MeshModification::structureChanged, MeshRemap(kp::makeReference<Remap>(remap), nullptr));
    markRenumbered(notice, mesh);
    mesh.modified(notice);
    debugChannel().print("  remapped triangles: %f s\n", watch.clear());
}

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress, Remap& remap)
{
    DefaultMeshVertexEqualityChecker checker;
    meshCompact(mesh, progress, remap, checker);
}

void meshCompact(CompactMesh& mesh, kpUtil::Progress& progress)
{
    Remap remap;
    meshCompact(mesh, progress, remap);
}

} // namespace kpGeom
