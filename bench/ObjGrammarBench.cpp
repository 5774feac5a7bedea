/*
 * Times the OBJ reader meshReadObj2 on a mesh that is first turned into text and saved to a
 * scratch file. The static initializer at the end only declares the job; readGrammar runs later,
 * when the benchmark library calls it, and reports its time in yardsticks.
 */
#include "Yardstick.h"

#include <ScratchDir.h>
#include <kpGeom/io/MeshObjFile.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

// Reading the standard torus (`size` triangles) from an OBJ file into the object model. The file is written once,
// before timing, with positions in shortest round-trip form as an exporter would write them.

namespace {

std::string objText(const kpGeom::CompactMesh& mesh)
{
    std::string text;
    char number[32];
    const auto append = [&](auto value) {
        // Without a precision argument, to_chars writes the fewest digits that read back to the
        // same float.
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        text.append(number, end);
    };
    const kpGeom::MeshVertex* vertices = mesh.getVertices();
    for (int i = 0; i < mesh.getNumVertices(); ++i) {
        text += "v";
        for (int k = 0; k < 3; ++k) {
            text += ' ';
            append(vertices[i][k]);
        }
        text += '\n';
    }
    const kpGeom::MeshTriangle* triangles = mesh.getTriangles();
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        text += "f";
        for (int k = 0; k < 3; ++k) {
            text += ' ';
            // OBJ counts vertices from 1, so the triangle (0, 1, 2) becomes "f 1 2 3".
            append(triangles[t][k] + 1);
        }
        text += '\n';
    }
    return text;
}

void readGrammar(benchmark::State& state, int size)
{
    const kpTest::ScratchDir dir;
    const std::string fileName = dir.write("standard.obj", objText(*kpBench::standardMesh(size)));
    const kpString::IString name(fileName.c_str());
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        // A fresh model for each pass, so that no pass reads into the result of an earlier one.
        const auto file = kp::makeReference<kpGeom::MeshObjFile>();
        const kpUtil::Error error = kpGeom::meshReadObj2(name, file);
        if (error)
            state.SkipWithError(error.message().c_str());
        benchmark::DoNotOptimize(file->triangleCount);
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("obj-read-grammar", kpBench::standardTriangles, readGrammar);

} // namespace
