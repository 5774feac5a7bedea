#include "../support/ScratchDir.h"
#include "FuzzChecks.h"
#include "LongLines.h"

#include <kpGeom/io/MeshObjFile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input is an OBJ file, optionally followed by a byte 1 and the material file "m.mtl" that it may name. Long
// runs of blanks (`withBlankRuns`) must read as short ones, to the same error.

namespace {

struct Read {
    kpUtil::Error error;
    kp::Reference<kpGeom::MeshObjFile> file = kp::makeReference<kpGeom::MeshObjFile>();
};

Read read(const kpTest::ScratchDir& dir, std::string_view obj, std::string_view mtl, bool longRuns)
{
    const std::string objName = dir.write("f.obj", kpFuzz::withBlankRuns(obj, longRuns));
    dir.write("m.mtl", kpFuzz::withBlankRuns(mtl, longRuns));
    Read result;
    result.error = kpGeom::meshReadObj2(objName.c_str(), result.file);
    return result;
}

bool sameGroups(const kpGeom::MeshObjFile& a, const kpGeom::MeshObjFile& b)
{
    if (a.groups.size() != b.groups.size())
        return false;
    for (int g = 0; g < a.groups.size(); ++g)
        if (a.groups[g]->name.asUTF8().str() != b.groups[g]->name.asUTF8().str() ||
            a.groups[g]->corners != b.groups[g]->corners || a.groups[g]->cornerCounts != b.groups[g]->cornerCounts)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kpTest::ScratchDir dir;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x01');
    const std::string_view obj = input.substr(0, split);
    const std::string_view mtl = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const Read longRuns = read(dir, obj, mtl, true);
    const kpGeom::MeshObjFile& file = *longRuns.file;
    // What was read must hold together, after a fault too: one first corner per face, every index in its list.
    for (const auto& group : file.groups) {
        kpFuzz::require(group->cornerCounts.size() == group->firstCorners.size());
        for (const kpGeom::ObjCorner& c : group->corners)
            kpFuzz::require(c.vertex >= 0 && std::size_t(c.vertex) < file.vertices.size() && c.texCoord >= -1 &&
                c.texCoord < int(file.texCoords.size()) && c.normal >= -1 && c.normal < int(file.normals.size()));
    }

    const Read shortRuns = read(dir, obj, mtl, false);
    kpFuzz::require(longRuns.error.code() == shortRuns.error.code());
    kpFuzz::require(longRuns.error.message().str() == shortRuns.error.message().str());
    kpFuzz::require(file.vertices == shortRuns.file->vertices && file.texCoords == shortRuns.file->texCoords);
    kpFuzz::require(sameGroups(file, *shortRuns.file));
    return 0;
}
