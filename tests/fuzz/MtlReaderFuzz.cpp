#include "../support/ScratchDir.h"

#include <kpGeom/io/MeshObjMaterial.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kpTest::ScratchDir dir;
    const std::string name = dir.write("m.mtl", std::string_view(reinterpret_cast<const char*>(data), size));

    kp::vector<kp::Reference<kpGeom::MeshObjMaterial>> materials;
    const kpUtil::Error error = kpGeom::meshReadObjMaterial(name.c_str(), materials);
    if (error.code() < 0 || error.code() > 2)
        __builtin_trap();
    for (const auto& material : materials)
        if (!material || material->name().empty())
            __builtin_trap();
    return 0;
}
