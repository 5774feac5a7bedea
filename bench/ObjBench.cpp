#include "Yardstick.h"

#include <ScratchDir.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjWriter.h>

#include <charconv>
#include <cmath>
#include <string>

// The line-by-line OBJ reader and the writer on the standard torus (`size` triangles): reading the file that the
// writer makes (about 39 MB for the standard mesh) into an indexed mesh, writing it, and reading it from memory
// with texture coordinates cut along the torus's two seams into texture charts. Files are made before timing.

namespace {

constexpr auto cm = kpGeom::ObjFileUnitsType::Centimeters;

void readObj(benchmark::State& state, int size)
{
    const kpTest::ScratchDir dir;
    const kpOS::Filename file(dir.file("standard.obj").c_str());
    kpGeom::meshWriteObj(*kpBench::standardMesh(size), file, cm);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh;
        if (!kpGeom::meshReadObj(mesh, file, false, cm))
            state.SkipWithError("the file was not read");
        benchmark::DoNotOptimize(mesh.getNumTriangles());
    }
    kpBench::reportYardsticks(state, timer);
}

void writeObj(benchmark::State& state, int size)
{
    const kpTest::ScratchDir dir;
    const kpOS::Filename file(dir.file("standard.obj").c_str());
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state)
        if (!kpGeom::meshWriteObj(*mesh, file, cm))
            state.SkipWithError("the file was not written");
    kpBench::reportYardsticks(state, timer);
}

// The torus with the texture coordinates (i / nu, j / nv) of its parameter grid, so that the corners on the two
// seam circles name other coordinates than the rest of their vertex's corners.
std::string seamedTorusText(int size)
{
    const kpTest::MeshRef mesh = kpBench::standardMesh(size);
    const int nv = static_cast<int>(std::lround(std::sqrt(mesh->getNumVertices() / 2.0)));
    const int nu = mesh->getNumVertices() / nv;
    std::string text;
    char number[32];
    const auto append = [&](auto value) { text.append(number, std::to_chars(number, number + 32, value).ptr); };
    for (int i = 0; i < mesh->getNumVertices(); ++i) {
        text += "v";
        for (int k = 0; k < 3; ++k) {
            text += ' ';
            append(mesh->getVertices()[i][k]);
        }
        text += '\n';
    }
    for (int i = 0; i <= nu; ++i)
        for (int j = 0; j <= nv; ++j) {
            text += "vt ";
            append(float(i) / nu);
            text += ' ';
            append(float(j) / nv);
            text += '\n';
        }
    const auto corner = [&](int i, int j) {
        text += ' ';
        append((i % nu) * nv + j % nv + 1);
        text += '/';
        append(i * (nv + 1) + j + 1);
    };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            text += "f";
            for (const auto& [a, b] : {std::pair(i, j), std::pair(i + 1, j), std::pair(i + 1, j + 1)})
                corner(a, b);
            text += "\nf";
            for (const auto& [a, b] : {std::pair(i, j), std::pair(i + 1, j + 1), std::pair(i, j + 1)})
                corner(a, b);
            text += '\n';
        }
    return text;
}

void readObjSubsets(benchmark::State& state, int size)
{
    const std::string text = seamedTorusText(size);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        kpGeom::CompactMesh mesh;
        kp::list<kp::Reference<kpGeom::MeshSubset>> subsets;
        kp::vector<kp::vector<kpLinear::Point2Flt>> textures;
        if (!kpGeom::meshReadObj(mesh, subsets, textures, text.data(), std::uint32_t(text.size()), cm))
            state.SkipWithError("the text was not read");
        benchmark::DoNotOptimize(subsets.size());
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool readDeclared = kpBench::declareJob("obj-read", kpBench::standardTriangles, readObj);
[[maybe_unused]] const bool writeDeclared = kpBench::declareJob("obj-write", kpBench::standardTriangles, writeObj);
[[maybe_unused]] const bool subsetsDeclared =
    kpBench::declareJob("obj-read-subsets", kpBench::standardTriangles, readObjSubsets);

} // namespace
