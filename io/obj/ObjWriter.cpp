#include <kpGeom/io/ObjWriter.h>

#include "text/TextOutput.h"

#include <kp/UnorderedMap.h>
#include <kpOS/LocalTime.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kpGeom {

namespace {

// Normals, texture coordinates, and positions where six decimals hold the mesh well enough.
constexpr int coordinateDecimals = 6;
// Positions are held to this part of the mesh's size.
constexpr double sizeTolerance = 1e-5;
// More decimals than any float has: the smallest positive one needs 45 to show its first digit.
constexpr int maxCoordinateDecimals = 60;
constexpr int colourDigits = 6;

struct Unit {
    // From centimetres to the unit, as 32-bit floats: the bytes of files written so far depend on them.
    float scale;
    const char* word;
};

Unit unitOf(ObjFileUnitsType units)
{
    switch (units) {
    case ObjFileUnitsType::Millimeters:
        return {10.0f, "Millimeters"};
    case ObjFileUnitsType::Centimeters:
        return {1.0f, "Centimeters"};
    case ObjFileUnitsType::Inches:
        return {0.3937007784843445f, "Inches"};
    case ObjFileUnitsType::Feet:
        return {0.03280840069055557f, "Feet"};
    case ObjFileUnitsType::Meters:
        return {0.01f, "Meters"};
    case ObjFileUnitsType::Kilometers:
        return {1e-5f, "Kilometers"};
    // The reciprocal of the reader's factor, so that miles come back as they went out.
    case ObjFileUnitsType::Miles:
        return {6.213712367753033e-6f, "Miles"};
    }
    return {1.0f, "Centimeters"};
}

// The box of the positions as they are written, and the largest magnitude among them; positions that are not
// finite take no part.
class WrittenExtent {
public:
    void add(float x, float y, float z)
    {
        const float p[] = {x, y, z};
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return;
        for (int c = 0; c < 3; ++c) {
            low_[c] = std::min(low_[c], p[c]);
            high_[c] = std::max(high_[c], p[c]);
            largest_ = std::max(largest_, double(std::abs(p[c])));
        }
    }

    // Six decimals round a position by half a millionth of the unit, which for a mesh small in its unit (a part of
    // a few millimetres written in kilometres) is more than 1e-5 of its size: then as many more as hold it to half
    // of that. Never finer than the float step at the largest coordinate, which no decimal can resolve.
    int decimals() const
    {
        if (largest_ == 0.0)
            return coordinateDecimals;
        double diagonal2 = 0.0;
        for (int c = 0; c < 3; ++c)
            diagonal2 += (double(high_[c]) - low_[c]) * (double(high_[c]) - low_[c]);
        const double floatStep = std::ldexp(largest_, -std::numeric_limits<float>::digits);
        const double tolerance = std::max(sizeTolerance * std::sqrt(diagonal2), floatStep);
        if (0.5 * std::pow(10.0, -coordinateDecimals) <= tolerance)
            return coordinateDecimals;
        int decimals = coordinateDecimals + 1;
        while (decimals < maxCoordinateDecimals && std::pow(10.0, -decimals) > tolerance)
            ++decimals;
        return decimals;
    }

private:
    float low_[3] = {INFINITY, INFINITY, INFINITY};
    float high_[3] = {-INFINITY, -INFINITY, -INFINITY};
    double largest_ = 0.0;
};

// The local date and time as year-month-day hours:minutes:seconds with the fraction of a second in the system
// clock's resolution, and the zone's abbreviation.
class Writer {
public:
    Writer(const kpOS::Filename& file, ObjFileUnitsType units) : out_(file), unit_(unitOf(units)) { }

    bool isOpen() const { return out_.isOpen(); }
    bool close() { return out_.close(); }

    void writeHeader()
    {
        out_.text("# Lumetra OBJ file generated\n#    by: ").text("Corvane\n#    at: ").text(kpOS::localTimestamp());
        out_.text("\n# The units used in this file are ").text(unit_.word).character('\n');
    }

    float scaled(float length) const { return unit_.scale == 1.0f ? length : length * unit_.scale; }

    void writeVertex(float x, float y, float z)
    {
        out_.text("v ").fixed(scaled(x), decimals_).character(' ').fixed(scaled(y), decimals_);
        out_.character(' ').fixed(scaled(z), decimals_).character('\n');
    }

    void writePointMesh(const CompactMesh& mesh)
    {
        const int n = mesh.getNumVertices();
        const MeshVertex* vertices = mesh.getVertices();
        WrittenExtent extent;
        for (int i = 0; i < n; ++i)
            extent.add(scaled(vertices[i].x), scaled(vertices[i].y), scaled(vertices[i].z));
        decimals_ = extent.decimals();
        for (int i = 0; i < n; ++i)
            writeVertex(vertices[i].x, vertices[i].y, vertices[i].z);
        if (const MeshNormal* normals = mesh.getNormals(); normals && n > 0)
            for (int i = 0; i < n; ++i) {
                out_.text("vn ").fixed(normals[i].x, coordinateDecimals).character(' ');
                out_.fixed(normals[i].y, coordinateDecimals).character(' ');
                out_.fixed(normals[i].z, coordinateDecimals).character('\n');
            }
        if (const MeshUV* uvs = mesh.getUVs(); uvs && n > 0)
            for (int i = 0; i < n; ++i) {
                out_.text("vt ").fixed(uvs[i].u, coordinateDecimals).character(' ');
                out_.fixed(uvs[i].v, coordinateDecimals).character('\n');
            }
        hasNormals_ = mesh.getNormals() != nullptr;
        hasUVs_ = mesh.getUVs() != nullptr;
    }

    // A face of the indexed mesh: each corner names its vertex, normal and texture coordinate by one number.
    void writeFace(std::span<const int> corners)
    {
        out_.text("f ");
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const long long k = offset_ + corners[i] + 1;
            if (i > 0)
                out_.character(' ');
            if (hasNormals_ && hasUVs_)
                out_.integer(k).character('/').integer(k).character('/').integer(k);
            else if (hasNormals_)
                out_.integer(k).text("//").integer(k);
            else if (hasUVs_)
                out_.integer(k).character('/').integer(k);
            else
                out_.integer(k).character(' ');
        }
        out_.character('\n');
    }

    void writeTriangle(const MeshTriangle& t) { writeFace(t.v); }

    void writeFaces(const CompactMesh& mesh)
    {
        const MeshTriangle* triangles = mesh.getTriangles();
        for (int t = 0; t < mesh.getNumTriangles(); ++t)
            writeTriangle(triangles[t]);
        // A mesh read from a file of quads holds its faces as polygons only.
        if (mesh.getNumTriangles() == 0)
            for (const std::span<const int> polygon : mesh.getPolys())
                writeFace(polygon);
    }

    void endMesh(int numVertices) { offset_ += std::uint32_t(numVertices); }

    bool writeTopoMesh(const TopoMesh& mesh)
    {
        writeHeader();
        WrittenExtent extent;
        for (const TopoMeshVertex v : mesh.vertices()) {
            const kpLinear::PointFlt p(v.point());
            extent.add(scaled(p.x), scaled(p.y), scaled(p.z));
        }
        decimals_ = extent.decimals();
        kp::unordered_map<TopoMeshVertex, long long> numbers;
        long long next = 1;
        for (const TopoMeshVertex v : mesh.vertices()) {
            const kpLinear::PointFlt p(v.point());
            writeVertex(p.x, p.y, p.z);
            numbers.try_emplace(v, next++);
        }
        for (const TopoMeshFace f : mesh.faces()) {
            out_.text("f ");
            const TopoMeshEdge first = f.edge();
            // A loop that never comes back to its first half-edge ends after as many steps as there are
            // half-edges.
            int steps = 0;
            for (TopoMeshEdge e = first; e && steps <= mesh.numEdges(); ++steps) {
                const auto number = numbers.find(e.vertex());
                if (number == numbers.end())
                    return false;
                out_.integer(number->second + offset_).character(' ');
                e = e.next();
                if (e == first)
                    break;
            }
            out_.character('\n');
        }
        endMesh(mesh.numVertices());
        return true;
    }

    TextOutput& out() { return out_; }

private:
    TextOutput out_;
    Unit unit_;
    std::uint32_t offset_ = 0;
    int decimals_ = coordinateDecimals;
    bool hasNormals_ = false;
    bool hasUVs_ = false;
};

bool writeMaterialFile(const kpOS::Filename& file, const kp::list<kpUtil::Color>& colours)
{
    TextOutput out(file);
    int i = 0;
    for (const kpUtil::Color& colour : colours) {
        out.text("newmtl mat").integer(i++).character('\n');
        out.text("Ns 100.0\nd 1.0\nillum 2\n");
        out.text("Kd ").general(colour.red, colourDigits).character(' ').general(colour.green, colourDigits);
        out.character(' ').general(colour.blue, colourDigits).character('\n');
        out.text("Ka 1.0 1.0 1.0\nKs 1.0 1.0 1.0\nKe 0.0 0.0 0.0\n\n");
    }
    return out.close();
}

} // namespace

bool meshWriteObj(const CompactMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units)
{
    Writer writer(file, units);
    if (!writer.isOpen())
        return false;
    writer.writeHeader();
    writer.writePointMesh(mesh);
    writer.writeFaces(mesh);
    return writer.close();
}

bool meshWriteObj(const CompactMesh& mesh, const kp::list<kp::Reference<MeshSubset>>& subsets,
    const kp::list<kpUtil::Color>& colours, const kpOS::Filename& file, ObjFileUnitsType units)
{
    // Checked before either file is made, so that a list that cannot be written leaves no file behind.
    for (const auto& subset : subsets) {
        if (!subset)
            return false;
        for (const int t : subset->triangles())
            if (t < 0 || t >= mesh.getNumTriangles())
                return false;
    }
    const kpOS::Filename materialFile(
        kpString::plus(kpString::plus(file.dirname(), "/"), kpString::plus(file.baseTrunk(), ".mtl")));
    Writer writer(file, units);
    if (!writer.isOpen())
        return false;
    writer.writeHeader();
    writer.out().text("mtllib ").text(materialFile.basename().asMultibyte(kpString::Native).view()).character('\n');
    writer.writePointMesh(mesh);
    int i = 0;
    const MeshTriangle* triangles = mesh.getTriangles();
    for (const auto& subset : subsets) {
        writer.out().text("usemtl mat").integer(i++).character('\n');
        for (const int t : subset->triangles())
            writer.writeTriangle(triangles[t]);
    }
    const bool written = writer.close();
    return writeMaterialFile(materialFile, colours) && written;
}

bool meshWriteObj(const TopoMesh& mesh, const kpOS::Filename& file, ObjFileUnitsType units)
{
    Writer writer(file, units);
    if (!writer.isOpen())
        return false;
    const bool complete = writer.writeTopoMesh(mesh);
    return writer.close() && complete;
}

bool meshWriteObj(const kp::list<kp::Reference<TopoMesh>>& meshes, const kpOS::Filename& file, ObjFileUnitsType units)
{
    Writer writer(file, units);
    if (!writer.isOpen())
        return false;
    for (const auto& mesh : meshes)
        if (!mesh || !writer.writeTopoMesh(*mesh)) {
            writer.close();
            return false;
        }
    return writer.close();
}

} // namespace kpGeom
