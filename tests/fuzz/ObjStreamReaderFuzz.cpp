/*
 * Drives the OBJ readers and the writer with one input and compares what comes out. The entry
 * point takes the unit from the first byte, reads the text from memory, then writes it to two
 * files that differ only in the length of their blank runs. `checkIndexed` and `checkHalfEdge`
 * read both files, require equal meshes, and send the mesh through the writer and back. Last, the
 * long file is read into charts once more.
 */
#include "FuzzChecks.h"
#include "LongLines.h"

#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

// Any text, read from memory into texture charts, and from a file into an indexed mesh with texture coordinates,
// into texture charts and into half-edge meshes, unchecked and with edges made fit. The first byte picks the unit.
// Long runs of blanks (`withBlankRuns`) must read as short ones; half-edge meshes must have sound face loops; an
// indexed and a half-edge mesh written in the unit and read back must be the mesh that was read.

namespace {

using namespace kpGeom;
using kpFuzz::require;

// The process id keeps fuzzers running side by side out of each other's files. Within one process
// each name is used again for every input.
std::string scratchFile(const char* name)
{
    return "/tmp/kpGeomObjStreamFuzz-" + std::to_string(::getpid()) + "-" + name + ".obj";
}

kpOS::Filename written(const char* name, std::string_view text)
{
    const std::string path = scratchFile(name);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return kpOS::Filename(path.c_str());
}

// Flattens the faces so that two meshes can be compared with `==`. Triangles come first, then each
// polygon behind its negated corner count: triangle 0 1 2 and quad 0 2 3 4 give 0 1 2 -4 0 2 3 4.
// Without the counts, the same corners split into other polygons would look equal.
std::vector<int> faces(const CompactMesh& mesh)
{
    std::vector<int> corners;
    const auto triangles = mesh.triangleIndices();
    corners.assign(triangles.begin(), triangles.end());
    for (const auto polygon : mesh.getPolys()) {
        corners.push_back(-int(polygon.size()));
        corners.insert(corners.end(), polygon.begin(), polygon.end());
    }
    return corners;
}

// Three numbers per vertex, the last one zero; empty for a mesh without texture coordinates.
std::vector<double> textureCoords(const CompactMesh& mesh)
{
    std::vector<double> uvs;
    if (const MeshUV* uv = mesh.getUVs())
        for (int i = 0; i < mesh.getNumVertices(); ++i)
            uvs.insert(uvs.end(), {uv[i].u, uv[i].v, 0.0});
    return uvs;
}

void checkIndexed(const kpOS::Filename& file, const kpOS::Filename& shortRuns, ObjFileUnitsType units)
{
    CompactMesh mesh;
    const bool read = meshReadObj(mesh, file, true, units);
    CompactMesh same;
    // Both files must be refused or accepted alike; only an accepted mesh is compared further.
    require(meshReadObj(same, shortRuns, true, units) == read);
    if (!read)
        return;
    require(kpFuzz::identical(kpFuzz::coordinates(mesh), kpFuzz::coordinates(same)));
    require(faces(mesh) == faces(same) && kpFuzz::identical(textureCoords(mesh), textureCoords(same)));

    const kpOS::Filename again(scratchFile("indexed").c_str());
    // Written and read in the same unit, so that the scaling cancels out.
    require(meshWriteObj(mesh, again, units));
    CompactMesh back;
    require(meshReadObj(back, again, true, units));
    require(faces(back) == faces(mesh));
    require(kpFuzz::writtenAndReadBack(kpFuzz::coordinates(mesh), kpFuzz::coordinates(back)));
    // Texture coordinates are written unscaled with six decimals.
    const std::vector<double> uvs = textureCoords(mesh);
    const std::vector<double> uvsBack = textureCoords(back);
    require(uvs.size() == uvsBack.size());
    // Half of the sixth decimal, 5e-7, plus a slack of 2^-22 of the value for rounding: a
    // coordinate of 4 may move by about 1.45e-6. Equality is tried first because the difference of
    // two equal infinities is NaN, which would fail the comparison.
    for (std::size_t i = 0; i < uvs.size(); ++i)
        require(std::isnan(uvs[i])
                ? std::isnan(uvsBack[i])
                : uvs[i] == uvsBack[i] || std::abs(uvs[i] - uvsBack[i]) <= 5e-7 + std::ldexp(std::abs(uvs[i]), -22));
}

void checkHalfEdge(const kpOS::Filename& file, const kpOS::Filename& shortRuns, ObjFileUnitsType units)
{
    TopoMesh mesh;
    // Unlike the indexed reader, this one has to succeed on every input.
    require(meshReadObj(mesh, file, units));
    require(kpFuzz::soundLoops(mesh, false));
    TopoMesh same;
    // Passing `true` must give the same mesh as the call above that leaves the argument out.
    require(meshReadObj(same, shortRuns, true, units));
    require(kpFuzz::faceLoops(same) == kpFuzz::faceLoops(mesh));
    require(kpFuzz::identical(kpFuzz::coordinates(same), kpFuzz::coordinates(mesh)));

    const kpOS::Filename again(scratchFile("half-edge").c_str());
    require(meshWriteObj(mesh, again, units));
    TopoMesh back;
    require(meshReadObj(back, again, units));
    require(kpFuzz::faceLoops(back) == kpFuzz::faceLoops(mesh));
    require(kpFuzz::writtenAndReadBack(kpFuzz::coordinates(mesh), kpFuzz::coordinates(back)));

    TopoMesh checked;
    const bool fit = meshReadObj(checked, file, false, units);
    // A read that fails is not held to sound loops, but the short file must then fail as well.
    require(!fit || kpFuzz::soundLoops(checked, true));
    TopoMesh checkedSame;
    require(meshReadObj(checkedSame, shortRuns, false, units) == fit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The byte selects one of eight values and also stays in the text: a file that starts with 'v'
    // (118) is read in unit 6. Empty input has no byte to look at.
    const auto units = size > 0 ? ObjFileUnitsType(data[0] % 8) : ObjFileUnitsType::Centimeters;
    const std::string text = kpFuzz::withBlankRuns(input, true);

    CompactMesh charts;
    kp::list<kp::Reference<MeshSubset>> subsets;
    kp::vector<kp::vector<kpLinear::Point2Flt>> textures;
    // The result is not checked; the call only has to return, whatever the text.
    meshReadObj(charts, subsets, textures, text.data(), std::uint32_t(text.size()), units);

    const kpOS::Filename file = written("long", text);
    const kpOS::Filename shortRuns = written("short", kpFuzz::withBlankRuns(input, false));
    checkIndexed(file, shortRuns, units);
    checkHalfEdge(file, shortRuns, units);
    kp::vector<kpString::IString> names;
    kpOS::Filename materialFile;
    // The charts, subsets and textures still hold what the read from memory left in them, so this
    // reader also gets containers already in use.
    meshReadObj(charts, subsets, textures, names, materialFile, file, units);
    return 0;
}
