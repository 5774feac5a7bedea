#include <kpGeom/io/ObjStreamReader.h>

#include "ObjMeshBuild.h"
#include "ObjStreamParser.h"
#include "text/MeshReplace.h"

#include <kpGeom/analysis/MeshDuplicateTris.h>
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/Components.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/Progress.h>

#include <algorithm>
#include <numeric>

// A corner of an OBJ face names its texture coordinate apart from its vertex, while an indexed mesh holds one per
// vertex. To find the texture charts the mesh is exploded: each further texture coordinate of a vertex gets a copy
// of the vertex, so that the charts come apart as connected pieces. The subsets list file vertices again, and the
// mesh keeps the file's vertices.

namespace kpGeom {

namespace {

// Beyond this many copies (and more copies than vertices) the texture coordinates are taken to be noise.
constexpr int maxTextureCopies = 100;

using Subsets = kp::list<kp::Reference<MeshSubset>>;
using TextureLists = kp::vector<kp::vector<kpLinear::Point2Flt>>;

// The mesh with one vertex per pair of file vertex and texture coordinate.
struct ExplodedMesh {
    int numFileVertices = 0;
    // For every vertex, the file vertex it stands for: itself for a file vertex.
    kp::vector<int> source;
    // For every vertex, the texture coordinate it stands for; -1 for none. A file vertex stands for the
    // lowest of its corners' coordinates, none when a corner gives none.
    kp::vector<int> texture;
    kp::vector<MeshTriangle> triangles;

    int numCopies() const { return source.size() - numFileVertices; }
};

ExplodedMesh explode(const ObjContent& content)
{
    ExplodedMesh exploded;
    const int n = content.vertices.size();
    exploded.numFileVertices = n;
    exploded.source.resize(n);
    std::iota(exploded.source.begin(), exploded.source.end(), 0);
    exploded.texture.assign(n, -1);

    // The corners grouped by vertex (a counting sort), each group then ordered by texture index.
    const int numCorners = 3 * content.numFaces();
    kp::vector<int> groupStart(n + 1, 0);
    for (int f = 0; f < content.numFaces(); ++f)
        for (const ObjCorner& c : content.face(f))
            ++groupStart[c.vertex + 1];
    std::partial_sum(groupStart.begin(), groupStart.end(), groupStart.begin());
    kp::vector<int> byVertex(numCorners);
    {
        kp::vector<int> next(groupStart.begin(), groupStart.end() - 1);
        for (int f = 0; f < content.numFaces(); ++f)
            for (int j = 0; j < 3; ++j)
                byVertex[next[content.face(f)[j].vertex]++] = 3 * f + j;
    }
    const auto cornerTexture = [&](int corner) { return content.face(corner / 3)[corner % 3].texture; };

    exploded.triangles.resize(content.numFaces());
    for (int v = 0; v < n; ++v) {
        const auto first = byVertex.begin() + groupStart[v];
        const auto last = byVertex.begin() + groupStart[v + 1];
        std::sort(
            first, last, [&](int a, int b) { return std::pair(cornerTexture(a), a) < std::pair(cornerTexture(b), b); });
        int current = v;
        for (auto it = first; it != last; ++it) {
            const int t = cornerTexture(*it);
            if (it == first) {
                exploded.texture[v] = t;
            } else if (t != cornerTexture(*(it - 1))) {
                current = exploded.source.size();
                exploded.source.push_back(v);
                exploded.texture.push_back(t);
            }
            exploded.triangles[*it / 3][*it % 3] = current;
        }
    }
    return exploded;
}

// Makes one subset of the given exploded triangles and vertices (both ascending): the vertices become file
// vertices, and the texture list follows them in ascending order.
void addSubset(const ExplodedMesh& exploded, const ObjContent& content, const kp::vector<int>& triangles,
    const kp::vector<int>& vertices, Subsets& subsets, TextureLists& textures)
{
    const int n = vertices.size();
    kp::vector<int> fileVertices(n);
    kp::vector<kpLinear::Point2Flt> coords(n);
    bool complete = true;
    for (int i = 0; i < n; ++i) {
        const int w = vertices[i];
        fileVertices[i] = exploded.source[w];
        const int t = exploded.texture[w];
        if (t >= 0)
            coords[i] = {content.textureCoords[t].u, content.textureCoords[t].v};
        else
            complete = false;
    }
    if (!complete) {
        // A chart with a corner that gives no texture coordinate has none of use.
        coords.clear();
    } else {
        kp::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return fileVertices[a] < fileVertices[b]; });
        kp::vector<kpLinear::Point2Flt> sorted(n);
        for (int i = 0; i < n; ++i)
            sorted[i] = coords[order[i]];
        coords.swap(sorted);
    }
    std::sort(fileVertices.begin(), fileVertices.end());
    subsets.push_back(
        kp::Reference<MeshSubset>(new MeshSubset(n, fileVertices.data(), triangles.size(), triangles.data())));
    textures.push_back(std::move(coords));
}

// Builds the texture charts as subsets: the connected pieces of the exploded mesh. A piece that holds two
// copies of one file vertex would list that vertex twice, so the fan around each copy but the highest is cut
// off as a subset of its own first. Linear in the mesh, but for the sorts of each subset's lists.
void buildCharts(const ExplodedMesh& exploded, const ObjContent& content, Subsets& subsets, TextureLists& textures)
{
    CompactMesh mesh(exploded.source.size());
    mesh.copyTriangles(exploded.triangles.size(), exploded.triangles.data());
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    Array<int> labels;
    const int numCharts = meshComponents(mesh, adjTris, &labels);
    const int numVertices = mesh.getNumVertices();
    const int numTriangles = mesh.getNumTriangles();

    // The vertices and triangles of every chart, ascending, by two counting sorts.
    const auto bucket = [numCharts](int count, auto labelOf, kp::vector<int>& start, kp::vector<int>& items) {
        start.assign(numCharts + 1, 0);
        for (int i = 0; i < count; ++i)
            if (labelOf(i) >= 0)
                ++start[labelOf(i) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        items.resize(start[numCharts]);
        kp::vector<int> next(start.begin(), start.end() - 1);
        for (int i = 0; i < count; ++i)
            if (labelOf(i) >= 0)
                items[next[labelOf(i)]++] = i;
    };
    kp::vector<int> vertexStart, chartVertices, triangleStart, chartTriangles;
    bucket(
        numVertices, [&](int v) { return labels[v]; }, vertexStart, chartVertices);
    bucket(
        numTriangles, [&](int t) { return labels[exploded.triangles[t][0]]; }, triangleStart, chartTriangles);

    kp::vector<char> unassigned(numTriangles, 0);
    kp::vector<int> stamps(numVertices, -1);
    int stamp = 0;
    const auto cornersOf = [&](const kp::vector<int>& triangles) {
        ++stamp;
        kp::vector<int> corners;
        for (const int t : triangles)
            for (int j = 0; j < 3; ++j) {
                const int v = exploded.triangles[t][j];
                if (stamps[v] != stamp) {
                    stamps[v] = stamp;
                    corners.push_back(v);
                }
            }
        std::sort(corners.begin(), corners.end());
        return corners;
    };

    for (int c = 0; c < numCharts; ++c) {
        const kp::vector<int> vertices(
            chartVertices.begin() + vertexStart[c], chartVertices.begin() + vertexStart[c + 1]);
        const kp::vector<int> triangles(
            chartTriangles.begin() + triangleStart[c], chartTriangles.begin() + triangleStart[c + 1]);

        // The vertices of the chart by file vertex; every one of a file vertex but the highest is cut around.
        kp::vector<int> bySource(vertices);
        std::stable_sort(
            bySource.begin(), bySource.end(), [&](int a, int b) { return exploded.source[a] < exploded.source[b]; });
        kp::vector<int> repeated;
        for (int i = 0; i + 1 < bySource.size(); ++i)
            if (exploded.source[bySource[i]] == exploded.source[bySource[i + 1]])
                repeated.push_back(bySource[i]);
        if (repeated.empty()) {
            addSubset(exploded, content, triangles, vertices, subsets, textures);
            continue;
        }
        for (const int t : triangles)
            unassigned[t] = 1;
        for (const int r : repeated) {
            kp::vector<int> fan;
            for (const int t : adjTris.triangles(r))
                if (unassigned[t]) {
                    unassigned[t] = 0;
                    fan.push_back(t);
                }
            if (!fan.empty())
                addSubset(exploded, content, fan, cornersOf(fan), subsets, textures);
        }
        kp::vector<int> rest;
        for (const int t : triangles)
            if (unassigned[t]) {
                unassigned[t] = 0;
                rest.push_back(t);
            }
        addSubset(exploded, content, rest, cornersOf(rest), subsets, textures);
    }
}

// Entry k becomes the material of subset k's first triangle, empty when it has none.
void nameSubsets(const ObjContent& content, const Subsets& subsets, kp::vector<kpString::IString>& names)
{
    names.assign(subsets.size(), kpString::IString());
    int k = 0;
    for (const auto& subset : subsets) {
        // The triangles are the faces, in order.
        const int material = subset->numTriangles() > 0 ? content.faceMaterial(subset->triangles()[0]) : -1;
        if (material >= 0)
            names[k] = content.materialNames[material];
        ++k;
    }
}

// Coincident vertices merged and degenerate triangles deleted; duplicate triangles stay, as they may be meant.
void cleanWithoutTextures(CompactMesh& mesh)
{
    kpUtil::Progress progress;
    meshCompact(mesh, progress);
    MeshAdjTris adjTris;
    meshAdjTris(mesh, adjTris);
    MeshDuplicateTrisResult found;
    meshDuplicateTris(mesh, found);
    found.duplicateTris.clear();
    meshRemoveDuplicateTris(mesh, adjTris, found);
}

bool readWithSubsets(ObjContent& content, bool parsed, const kpOS::Filename& directory, CompactMesh& mesh,
    Subsets& subsets, TextureLists& textures, kp::vector<kpString::IString>& materialNames,
    kpOS::Filename& materialFile, kpOS::StopWatch& watch)
{
    debugChannel().print("Parse Obj File: %f s, v=%f s, n=%f s, uv=%f s\n", watch.elapsed(), content.vertexSeconds,
        content.normalSeconds, content.textureSeconds);
    if (!parsed)
        return false;
    if (content.vertices.empty() || content.numFaces() == 0) {
        debugChannel().print("Error: %d vertex, %d face descriptions found.. is Obj file valid?\n",
            content.vertices.size(), content.numFaces());
        return false;
    }
    if (!content.splitQuads())
        return false;
    if (content.maxCornerCount() > 3) {
        debugChannel().print("Error: Non-triangular face found - not handled!\n");
        return false;
    }
    materialFile =
        content.materialLibrary.empty() ? kpOS::Filename() : kpOS::Filename(directory, content.materialLibrary);
    CompactMesh built = objMesh(content);

    if (content.textureCoords.empty()) {
        debugChannel().print("no texture coords found!  Doing the simple thing.\n");
        cleanWithoutTextures(built);
        replaceMesh(mesh, built);
        return true;
    }

    watch.start();
    const ExplodedMesh exploded = explode(content);
    if (exploded.numCopies() > exploded.numFileVertices && exploded.numCopies() > maxTextureCopies) {
        debugChannel().print("Texture coords deleted!\n");
        replaceMesh(mesh, built);
        return true;
    }
    debugChannel().print("Expand Compact Mesh For Determining Subsets: %f (sec)\n", watch.elapsed());

    watch.start();
    Subsets charts;
    TextureLists chartTextures;
    buildCharts(exploded, content, charts, chartTextures);
    debugChannel().print("Determining Subsets: %f (sec)\n", watch.elapsed());

    if (!content.hasMaterialFaces()) {
        debugChannel().print("Warning: None of the faces have material assignment!\n");
        materialNames.assign(charts.size(), kpString::IString());
    } else {
        watch.start();
        nameSubsets(content, charts, materialNames);
        debugChannel().print("Map Material To Subsets: %f (sec)\n", watch.elapsed());
    }

    // The triangles were built on the file's vertices from the start: only the charts saw the copies.
    watch.start();
    subsets.swap(charts);
    textures.swap(chartTextures);
    replaceMesh(mesh, built);
    debugChannel().print("Restore compact mesh to unexploded state: %f (sec)\n", watch.elapsed());
    return true;
}

} // namespace

bool meshReadObj(CompactMesh& mesh, kp::list<kp::Reference<MeshSubset>>& subsets,
    kp::vector<kp::vector<kpLinear::Point2Flt>>& textures, kp::vector<kpString::IString>& materialNames,
    kpOS::Filename& materialFile, const kpOS::Filename& file, ObjFileUnitsType units)
{
    kpOS::StopWatch watch;
    ObjContent content(units, true);
    const bool parsed = parseObj(file, content);
    kp::vector<kpString::IString> names = materialNames;
    kpOS::Filename library;
    if (!readWithSubsets(
            content, parsed, kpOS::Filename(file.dirname()), mesh, subsets, textures, names, library, watch))
        return false;
    materialNames.swap(names);
    materialFile = library;
    return true;
}

bool meshReadObj(CompactMesh& mesh, kp::list<kp::Reference<MeshSubset>>& subsets,
    kp::vector<kp::vector<kpLinear::Point2Flt>>& textures, const char* buffer, std::uint32_t size,
    ObjFileUnitsType units)
{
    kpOS::StopWatch watch;
    ObjContent content(units, false);
    const bool parsed = buffer && size > 0 && parseObj(std::string_view(buffer, size), content);
    kp::vector<kpString::IString> names;
    kpOS::Filename library;
    return readWithSubsets(content, parsed, kpOS::Filename(), mesh, subsets, textures, names, library, watch);
}

} // namespace kpGeom
