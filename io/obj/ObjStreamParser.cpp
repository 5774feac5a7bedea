#include "ObjStreamParser.h"

#include "obj/FileLines.h"
#include "text/HalfEdgeFaces.h"
#include "text/TextInput.h"

#include <kpString/Number.h>

#include <algorithm>
#include <climits>

namespace kpGeom {

namespace {

// An int counts the elements, the corners and the offsets into them.
constexpr int maxElements = INT_MAX - 1;
// A number of the decimal-comma dialect is copied to turn its commas into points; no double needs more.
constexpr std::size_t maxNumberLength = 309;

// White space as the C locale has it, the blanks that end a keyword, and what separates the corners of a face.
// Tested by hand: the standard's character-set searches call a search for every character of the text.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isFaceSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The position of the first character that is in the class, or the size of the text when none is.
template <class Class> std::size_t findFirst(std::string_view text, Class inClass)
{
    std::size_t i = 0;
    while (i < text.size() && !inClass(text[i]))
        ++i;
    return i;
}

// The text from its first character that is not in the class on.
template <class Class> std::string_view skipped(std::string_view text, Class inClass)
{
    std::size_t i = 0;
    while (i < text.size() && inClass(text[i]))
        ++i;
    return text.substr(i);
}

constexpr std::string_view decimalCommaHeader = "# CATIA OBJ File:";

float unitScale(ObjFileUnitsType units)
{
    switch (units) {
    case ObjFileUnitsType::Millimeters:
        return 0.1f;
    case ObjFileUnitsType::Centimeters:
        return 1.0f;
    case ObjFileUnitsType::Inches:
        return 2.54f;
    case ObjFileUnitsType::Feet:
        return 30.48f;
    case ObjFileUnitsType::Meters:
        return 100.0f;
    case ObjFileUnitsType::Kilometers:
        return 100000.0f;
    // One float step below the float nearest 160934.4 cm, as files written in miles have always been read.
    case ObjFileUnitsType::Miles:
        return 160934.390625f;
    }
    return 1.0f;
}

// A face index as the text gives it: 0, which no element has, when it is no number or too large for an int.
int readIndex(std::string_view text)
{
    int value = 0;
    kpString::readInt(text, value);
    return value;
}

} // namespace

ObjContent::ObjContent(ObjFileUnitsType units, bool materials) : unitScale_(unitScale(units)), materials_(materials)
{
    faceOffsets_.push_back(0);
}

void ObjContent::parseLine(std::string_view line)
{
    // Text after a zero character is not read, as a C string would end there.
    line = line.substr(0, line.find('\0'));
    line = skipped(line, isBlank);
    if (line.empty())
        return;
    if (line[0] == '#' || line[0] == '$') {
        // Only the first comment can name the dialect with decimal commas.
        if (firstComment_) {
            firstComment_ = false;
            decimalComma_ = line.starts_with(decimalCommaHeader);
        }
        return;
    }
    const std::size_t keywordEnd = findFirst(line, isBlank);
    if (keywordEnd == line.size())
        return;
    const std::string_view keyword = line.substr(0, keywordEnd);
    const std::string_view rest = line.substr(keywordEnd + 1);
    if (keyword == "v") {
        timeLine(LineKind::vertex);
        parseVertex(rest);
    } else if (keyword == "vn") {
        timeLine(LineKind::normal);
        parseNormal(rest);
    } else if (keyword == "vt") {
        timeLine(LineKind::texture);
        parseTexture(rest);
    } else if (keyword == "f") {
        timeLine(LineKind::other);
        parseFace(rest);
    } else if (materials_ && keyword == "usemtl") {
        setMaterial(rest);
    } else if (materials_ && keyword == "mtllib") {
        setLibrary(rest);
    }
}

void ObjContent::timeLine(LineKind kind)
{
    if (kind == timedKind_)
        return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - runStart_).count();
    switch (timedKind_) {
    case LineKind::vertex:
        vertexSeconds += seconds;
        break;
    case LineKind::normal:
        normalSeconds += seconds;
        break;
    case LineKind::texture:
        textureSeconds += seconds;
        break;
    case LineKind::other:
        break;
    }
    timedKind_ = kind;
    runStart_ = now;
}

double ObjContent::parseNumber(std::string_view& cursor) const
{
    cursor = skipped(cursor, isSpace);
    double value = 0.0;
    if (!decimalComma_) {
        cursor.remove_prefix(kpString::readDouble(cursor, value));
        return value;
    }
    char copy[maxNumberLength];
    const std::size_t length = std::min(findFirst(cursor, isSpace), maxNumberLength);
    std::replace_copy(cursor.begin(), cursor.begin() + length, copy, ',', '.');
    cursor.remove_prefix(kpString::readDouble(std::string_view(copy, length), value));
    return value;
}

void ObjContent::parseVertex(std::string_view rest)
{
    if (vertices.size() >= maxElements) {
        tooLarge_ = true;
        return;
    }
    MeshVertex& v = vertices.emplace_back();
    for (int i = 0; i < 3; ++i) {
        const float value = static_cast<float>(parseNumber(rest));
        v[i] = unitScale_ == 1.0f ? value : value * unitScale_;
    }
}

void ObjContent::parseNormal(std::string_view rest)
{
    if (numNormals >= maxElements) {
        tooLarge_ = true;
        return;
    }
    // Normals are counted so that corners can name them; no mesh takes them.
    for (int i = 0; i < 3; ++i)
        parseNumber(rest);
    ++numNormals;
}

void ObjContent::parseTexture(std::string_view rest)
{
    if (textureCoords.size() >= maxElements) {
        tooLarge_ = true;
        return;
    }
    MeshUV& uv = textureCoords.emplace_back();
    uv.u = static_cast<float>(parseNumber(rest));
    uv.v = static_cast<float>(parseNumber(rest));
}

int ObjContent::resolve(int index, int count) const
{
    // -1 names the last element read so far. Cannot overflow: index >= INT_MIN and count >= 0.
    return index < 0 ? index + count + 1 : index;
}

void ObjContent::parseFace(std::string_view rest)
{
    const auto isSlash = [](char c) { return c == '/'; };
    // The corners go straight to the end of the list and are taken back when the line makes no face.
    const int firstCorner = corners_.size();
    // A corner that gives no texture or normal index keeps the one of the corner before it on the line.
    ObjCorner corner;
    while (true) {
        rest = skipped(rest, isFaceSeparator);
        if (rest.empty())
            break;
        if (corners_.size() >= maxElements) {
            tooLarge_ = true;
            break;
        }
        const std::size_t tokenEnd = findFirst(rest, isFaceSeparator);
        const std::string_view token = rest.substr(0, tokenEnd);
        rest.remove_prefix(tokenEnd);

        corner.vertex = resolve(readIndex(token), vertices.size());
        const std::size_t slash = findFirst(token, isSlash);
        if (slash < token.size()) {
            const std::string_view after = token.substr(slash + 1);
            const std::size_t second = findFirst(after, isSlash);
            if (after.empty()) {
                // "v/" gives the vertex alone.
            } else if (second == 0) {
                corner.normal = resolve(readIndex(after.substr(1)), numNormals);
            } else {
                corner.texture = resolve(readIndex(after.substr(0, second)), textureCoords.size());
                if (second < after.size())
                    corner.normal = resolve(readIndex(after.substr(second + 1)), numNormals);
            }
        }
        corners_.push_back(corner);
    }
    if (corners_.size() - firstCorner < 3 || tooLarge_ || numFaces() >= maxElements) {
        tooLarge_ = tooLarge_ || numFaces() >= maxElements;
        corners_.resize(firstCorner);
        return;
    }
    faceOffsets_.push_back(corners_.size());
    if (materials_)
        faceMaterials_.push_back(-1);
}

void ObjContent::setMaterial(std::string_view rest)
{
    rest = skipped(rest, isSpace);
    const std::string_view word = rest.substr(0, findFirst(rest, isSpace));
    flushMaterial();
    if (word.empty())
        return;
    kpString::IString name;
    name.assign(word, kpString::UTF8);
    const auto [entry, added] = materialIds_.try_emplace(name, materialNames.size());
    if (added)
        materialNames.push_back(name);
    currentMaterial_ = entry->second;
}

void ObjContent::flushMaterial()
{
    // Faces before the first named material wait for it: the range only moves on once a material is current.
    if (currentMaterial_ < 0)
        return;
    std::fill(faceMaterials_.begin() + firstMaterialFace_, faceMaterials_.end(), currentMaterial_);
    firstMaterialFace_ = numFaces();
    currentMaterial_ = -1;
}

void ObjContent::setLibrary(std::string_view rest)
{
    const std::size_t end = rest.find_last_not_of("\r\n");
    if (end != std::string_view::npos)
        rest = rest.substr(0, end + 1);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    materialLibrary.assign(rest, kpString::UTF8);
}

bool ObjContent::finish()
{
    timeLine(LineKind::other);
    if (materials_)
        flushMaterial();
    if (tooLarge_)
        return false;
    const int numVertices = vertices.size();
    const int numTextures = textureCoords.size();
    const auto isVertex = [&](const ObjCorner& c) { return c.vertex >= 1 && c.vertex <= numVertices; };
    int kept = 0;
    int nextCorner = 0;
    // Compacts in place: the kept faces never run ahead of the ones read, but each face's end is read before the
    // slot is overwritten.
    int begin = 0;
    for (int f = 0; f < numFaces(); ++f) {
        const int end = faceOffsets_[f + 1];
        const std::span<const ObjCorner> corners(corners_.data() + begin, static_cast<std::size_t>(end - begin));
        begin = end;
        if (!std::all_of(corners.begin(), corners.end(), isVertex))
            continue;
        if (corners.size() == 3 &&
            (corners[0].vertex == corners[1].vertex || corners[1].vertex == corners[2].vertex ||
                corners[0].vertex == corners[2].vertex))
            continue;
        for (const ObjCorner& c : corners)
            corners_[nextCorner++] = {c.vertex - 1, c.texture >= 1 && c.texture <= numTextures ? c.texture - 1 : -1,
                c.normal >= 1 && c.normal <= numNormals ? c.normal - 1 : -1};
        if (materials_)
            faceMaterials_[kept] = faceMaterials_[f];
        faceOffsets_[++kept] = nextCorner;
    }
    corners_.resize(nextCorner);
    faceOffsets_.resize(kept + 1);
    if (materials_)
        faceMaterials_.resize(kept);
    return true;
}

void ObjContent::keepHalfEdgeFaces()
{
    VisitStamps stamps(vertices.size());
    const auto vertexOf = [](const ObjCorner& c) { return c.vertex; };
    int kept = 0;
    int nextCorner = 0;
    // Compacts in place, as `finish` does.
    int begin = 0;
    for (int f = 0; f < numFaces(); ++f) {
        const int end = faceOffsets_[f + 1];
        const std::span<ObjCorner> corners(corners_.data() + begin, static_cast<std::size_t>(end - begin));
        begin = end;
        const std::size_t loop = halfEdgeLoop(corners, vertexOf, stamps);
        if (loop == 0)
            continue;
        std::copy(corners.begin(), corners.begin() + loop, corners_.begin() + nextCorner);
        nextCorner += static_cast<int>(loop);
        if (materials_)
            faceMaterials_[kept] = faceMaterials_[f];
        faceOffsets_[++kept] = nextCorner;
    }
    corners_.resize(nextCorner);
    faceOffsets_.resize(kept + 1);
    if (materials_)
        faceMaterials_.resize(kept);
}

int ObjContent::maxCornerCount() const
{
    int most = 0;
    for (int f = 0; f < numFaces(); ++f)
        most = std::max(most, cornerCount(f));
    return most;
}

bool ObjContent::hasMaterialFaces() const
{
    return std::any_of(faceMaterials_.begin(), faceMaterials_.end(), [](int m) { return m >= 0; });
}

bool ObjContent::splitQuads()
{
    constexpr int quad = 4;
    int numQuads = 0;
    for (int f = 0; f < numFaces(); ++f)
        numQuads += cornerCount(f) == quad ? 1 : 0;
    if (numQuads == 0)
        return true;
    if (numQuads > (maxElements - corners_.size()) / 2 || numQuads > maxElements - numFaces())
        return false;
    kp::vector<ObjCorner> corners;
    kp::vector<int> offsets;
    kp::vector<int> materials;
    corners.reserve(corners_.size() + 2 * numQuads);
    offsets.reserve(numFaces() + numQuads + 1);
    offsets.push_back(0);
    const auto append = [&](std::span<const ObjCorner> face, int f) {
        corners.insert(corners.end(), face.begin(), face.end());
        offsets.push_back(corners.size());
        if (materials_)
            materials.push_back(faceMaterials_[f]);
    };
    for (int f = 0; f < numFaces(); ++f)
        if (cornerCount(f) != quad)
            append(face(f), f);
    for (int f = 0; f < numFaces(); ++f)
        if (cornerCount(f) == quad) {
            const std::span<const ObjCorner> q = face(f);
            const ObjCorner first[] = {q[0], q[1], q[2]};
            const ObjCorner second[] = {q[0], q[2], q[3]};
            append(first, f);
            append(second, f);
        }
    corners_.swap(corners);
    faceOffsets_.swap(offsets);
    faceMaterials_.swap(materials);
    return true;
}

bool parseObj(std::string_view text, ObjContent& content)
{
    forEachLine(text, [&](std::string_view line) { content.parseLine(line); });
    return content.finish();
}

bool parseObj(const kpOS::Filename& file, ObjContent& content)
{
    const InputFile stream = openInput(file.name(), "rb");
    if (!stream)
        return false;
    FileLines lines(stream.get());
    std::string_view line;
    while (lines.next(line)) {
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        content.parseLine(line);
    }
    return !lines.failed() && content.finish();
}

} // namespace kpGeom
