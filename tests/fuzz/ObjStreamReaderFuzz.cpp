#include <kpGeom/io/ObjStreamReader.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Any text, read from memory into texture charts, and from a file into an indexed mesh with texture coordinates
// and into a half-edge mesh whose edges must be made fit for it.

namespace {

const std::string& scratchFile()
{
    static const std::string name = "/tmp/kpGeomObjStreamFuzz-" + std::to_string(::getpid()) + ".obj";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kpGeom;
    const char* text = reinterpret_cast<const char*>(data);
    const auto units = size > 0 ? ObjFileUnitsType(data[0] % 8) : ObjFileUnitsType::Centimeters;

    CompactMesh charts;
    kp::list<kp::Reference<MeshSubset>> subsets;
    kp::vector<kp::vector<kpLinear::Point2Flt>> textures;
    meshReadObj(charts, subsets, textures, text, std::uint32_t(size), units);

    if (std::FILE* file = std::fopen(scratchFile().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const kpOS::Filename name(scratchFile().c_str());
    CompactMesh mesh;
    meshReadObj(mesh, name, true, units);
    TopoMesh topo;
    meshReadObj(topo, name, false, units);
    kp::vector<kpString::IString> names;
    kpOS::Filename materialFile;
    meshReadObj(charts, subsets, textures, names, materialFile, name, units);
    return 0;
}
