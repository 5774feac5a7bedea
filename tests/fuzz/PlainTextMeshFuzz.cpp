#include "FuzzChecks.h"
#include "LongLines.h"

#include <kpGeom/io/PlainTextMesh.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

// Any text, read as a plain-text mesh file into an indexed and into a half-edge mesh. Long runs of blanks
// (`withBlankRuns`) must read as short ones; a half-edge mesh must have sound face loops; what is read, written and
// read again must be the same mesh: floats exactly (ten digits hold each), doubles to ten significant digits.

namespace {

using namespace kpGeom;
using kpFuzz::require;

kpOS::Filename scratchFile(const char* name)
{
    return kpOS::Filename(("/tmp/kpGeomPlainTextFuzz-" + std::to_string(::getpid()) + "-" + name + ".txt").c_str());
}

kpOS::Filename written(const char* name, std::string_view text)
{
    const kpOS::Filename file = scratchFile(name);
    if (std::FILE* out = std::fopen(file.name().asUTF8().c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    return file;
}

std::vector<int> triangles(const CompactMesh& mesh)
{
    const auto corners = mesh.triangleIndices();
    return {corners.begin(), corners.end()};
}

bool tenDigits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::isnan(a[i]) ? std::isnan(b[i]) : a[i] == b[i] || std::abs(a[i] - b[i]) <= 1e-9 * std::abs(a[i])))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const kpOS::Filename file = written("long", kpFuzz::withBlankRuns(input, true));
    const kpOS::Filename shortRuns = written("short", kpFuzz::withBlankRuns(input, false));

    CompactMesh mesh;
    meshRead(mesh, file);
    CompactMesh same;
    meshRead(same, shortRuns);
    require(kpFuzz::identical(kpFuzz::coordinates(mesh), kpFuzz::coordinates(same)));
    require(triangles(mesh) == triangles(same));
    meshWrite(mesh, scratchFile("indexed"));
    CompactMesh back;
    meshRead(back, scratchFile("indexed"));
    require(kpFuzz::identical(kpFuzz::coordinates(back), kpFuzz::coordinates(mesh)));
    require(triangles(back) == triangles(mesh));

    TopoMesh topo;
    meshRead(topo, file);
    require(kpFuzz::soundLoops(topo, false));
    TopoMesh topoSame;
    meshRead(topoSame, shortRuns);
    require(kpFuzz::faceLoops(topoSame) == kpFuzz::faceLoops(topo));
    require(kpFuzz::identical(kpFuzz::coordinates(topoSame), kpFuzz::coordinates(topo)));
    meshWrite(topo, scratchFile("half-edge"));
    TopoMesh topoBack;
    meshRead(topoBack, scratchFile("half-edge"));
    require(kpFuzz::faceLoops(topoBack) == kpFuzz::faceLoops(topo));
    require(tenDigits(kpFuzz::coordinates(topo), kpFuzz::coordinates(topoBack)));
    return 0;
}
