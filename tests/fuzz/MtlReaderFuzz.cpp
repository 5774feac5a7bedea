/*
 * Reads each input as a material file twice, with its blank runs long and then short, and requires
 * both reads to agree. `read` writes and reads one form; the entry point checks the first result
 * by itself, then against the second. Both forms use the same file name, so one is read before the
 * other is written.
 */
#include "../support/ScratchDir.h"
#include "FuzzChecks.h"
#include "LongLines.h"

#include <kpGeom/io/MeshObjMaterial.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Any text as a material file. Long runs of blanks (`withBlankRuns`) must read as short ones, to the same error.

namespace {

struct Read {
    kpUtil::Error error;
    kp::vector<kp::Reference<kpGeom::MeshObjMaterial>> materials;
};

Read read(const kpTest::ScratchDir& dir, std::string_view input, bool longRuns)
{
    const std::string name = dir.write("m.mtl", kpFuzz::withBlankRuns(input, longRuns));
    Read result;
    result.error = kpGeom::meshReadObjMaterial(name.c_str(), result.materials);
    return result;
}

bool sameMaterial(const kpGeom::MeshObjMaterial& a, const kpGeom::MeshObjMaterial& b)
{
    return a.name().asUTF8().str() == b.name().asUTF8().str() && a.flags() == b.flags() && a.diffuse() == b.diffuse() &&
        a.ambient() == b.ambient() && a.specular() == b.specular();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kpTest::ScratchDir dir;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Read longRuns = read(dir, input, true);
    // 0 is no error, 1 a file that could not be read or split into tokens, 2 a parse fault.
    kpFuzz::require(longRuns.error.code() >= 0 && longRuns.error.code() <= 2);
    // Checked after a fault too, since materials completed before it stay in the list.
    for (const auto& material : longRuns.materials)
        kpFuzz::require(material && !material->name().empty());

    const Read shortRuns = read(dir, input, false);
    kpFuzz::require(longRuns.error.code() == shortRuns.error.code());
    kpFuzz::require(longRuns.error.message().str() == shortRuns.error.message().str());
    // The sizes must match first, because the loop indexes both lists by the length of one.
    kpFuzz::require(longRuns.materials.size() == shortRuns.materials.size());
    for (int i = 0; i < longRuns.materials.size(); ++i)
        kpFuzz::require(sameMaterial(*longRuns.materials[i], *shortRuns.materials[i]));
    return 0;
}
