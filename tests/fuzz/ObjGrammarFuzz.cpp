#include "../support/ScratchDir.h"

#include <kpGeom/io/MeshObjFile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input is an OBJ file, optionally followed by a byte 1 and the material file "m.mtl" that it may name.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kpTest::ScratchDir dir;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x01');
    const std::string objName = dir.write("f.obj", input.substr(0, split));
    dir.write("m.mtl", split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    const auto file = kp::makeReference<kpGeom::MeshObjFile>();
    const kpUtil::Error error = kpGeom::meshReadObj2(objName.c_str(), file);

    // What was read must hold together, after a fault too: one first corner per face, every index in its list.
    for (const auto& group : file->groups) {
        if (group->cornerCounts.size() != group->firstCorners.size())
            __builtin_trap();
        for (const kpGeom::ObjCorner& c : group->corners)
            if (c.vertex < 0 || std::size_t(c.vertex) >= file->vertices.size() || c.texCoord < -1 ||
                c.texCoord >= int(file->texCoords.size()) || c.normal < -1 || c.normal >= int(file->normals.size()))
                __builtin_trap();
    }
    (void)error;
    return 0;
}
