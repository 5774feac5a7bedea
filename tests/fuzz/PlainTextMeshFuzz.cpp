#include <kpGeom/io/PlainTextMesh.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Any text, read as a plain-text mesh file into an indexed and into a half-edge mesh.

namespace {

const std::string& scratchFile()
{
    static const std::string name = "/tmp/kpGeomPlainTextFuzz-" + std::to_string(::getpid()) + ".txt";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* file = std::fopen(scratchFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const kpOS::Filename name(scratchFile().c_str());
    kpGeom::CompactMesh mesh;
    kpGeom::meshRead(mesh, name);
    kpGeom::TopoMesh topo;
    kpGeom::meshRead(topo, name);
    return 0;
}
