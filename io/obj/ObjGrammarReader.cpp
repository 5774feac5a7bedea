/*
 * Reads an OBJ file into a MeshObjFile by recursive descent: meshReadObj2 opens the token stream,
 * and parseStatements dispatches on the current token until the input ends. Coordinates go
 * straight into the arrays of the file object, and face indices are resolved at once against what
 * those arrays hold by then, so an element must stand before the face that names it. Faces gather
 * in the parser until finishGroup packs them into their group and lists it. A fault ends the read
 * but undoes nothing: elements and groups stored before it stay in the object.
 */
#include <kpGeom/io/MeshObjFile.h>

#include "obj/ObjScanner.h"

#include <kpOS/Filename.h>

#include <climits>
#include <stdexcept>

namespace kpGeom {

MeshObjGroup::~MeshObjGroup() = default;

// The name, groups and materials are copied, so that a move may throw.
MeshObjFile::MeshObjFile(MeshObjFile&& other) // NOLINT(performance-noexcept-move-constructor)
    : kp::ReferenceCount(other),
      name(other.name),
      vertices(std::move(other.vertices)),
      texCoords(std::move(other.texCoords)),
      normals(std::move(other.normals)),
      triangleCount(other.triangleCount),
      quadCount(other.quadCount),
      polygonCount(other.polygonCount),
      groups(other.groups),
      materials(other.materials)
{
    // Clearing after the move makes sure that the source's arrays are empty; it keeps its name,
    // counts, groups and materials.
    other.vertices.clear();
    other.texCoords.clear();
    other.normals.clear();
}

MeshObjFile& MeshObjFile::operator=(MeshObjFile&& other) // NOLINT(performance-noexcept-move-constructor)
{
    // Without this test a self-assignment would reach the clear calls below and empty its own
    // arrays.
    if (this != &other) {
        name = other.name;
        vertices = std::move(other.vertices);
        texCoords = std::move(other.texCoords);
        normals = std::move(other.normals);
        other.vertices.clear();
        other.texCoords.clear();
        other.normals.clear();
        triangleCount = other.triangleCount;
        quadCount = other.quadCount;
        polygonCount = other.polygonCount;
        groups = other.groups;
        materials = other.materials;
    }
    return *this;
}

MeshObjFile::~MeshObjFile() = default;

namespace {

// A recursive-descent reader over the tokens of one file. Every step that takes a token advances past it; a
// fault is thrown as a kpUtil::Error and ends the read.
class ObjParser {
public:
    ObjParser(const kpString::IString& fileName, ObjTokenStream& tokens, MeshObjFile& file)
        : fileName_(fileName), tokens_(tokens), file_(file)
    {
        // Set before the first statement is parsed, so a parse fault leaves the object already
        // named.
        file_.name = fileName;
    }

    void parseStatements();

private:
    const ObjToken& token() const { return tokens_.current(); }
    bool at(ObjTokenKind kind) const { return token().kind == kind; }
    void step() { tokens_.advance(); }
    bool groupHasFaces() const { return !cornerCounts_.empty(); }

    void parseVertex();
    void parseTexCoord();
    void parseNormal();
    void parseFace();
    bool parseCorner();
    void parseMtllib();
    kp::Reference<MeshObjMaterial> parseUsemtl();
    void parseObjectName();
    void parseSmoothGroup();
    kpString::IString parseName();
    float parseNumber();
    int parseIndex(std::size_t count, const char* zero, const char* negative, const char* tooLarge);
    void finishGroup(const kp::Reference<MeshObjGroup>& group);
    [[noreturn]] void fail(const char* message) const;

    kpString::IString fileName_;
    ObjTokenStream& tokens_;
    MeshObjFile& file_;
    // The faces of the group being read; packed into the group when it is finished.
    kp::vector<ObjCorner> corners_;
    // One entry per complete face; between faces the entries add up to the size of corners_.
    kp::vector<int> cornerCounts_;
    int triangles_ = 0;
    int quads_ = 0;
    int polygons_ = 0;
};

kp::Reference<MeshObjGroup> newGroup(kpString::IString name, kp::Reference<MeshObjMaterial> material)
{
    kp::Reference<MeshObjGroup> group = kp::makeReference<MeshObjGroup>();
    group->name = std::move(name);
    group->material = std::move(material);
    return group;
}

void ObjParser::parseStatements()
{
    // Faces that precede the first group statement land in this group, which is listed only if it
    // gets any.
    kp::Reference<MeshObjGroup> group = newGroup("default", nullptr);
    // The last usemtl material outlives its group: a group started later begins with it until
    // another usemtl replaces it.
    kp::Reference<MeshObjMaterial> material;
    for (;;) {
        switch (token().kind) {
        case ObjTokenKind::Vertex:
            parseVertex();
            break;
        case ObjTokenKind::TexCoord:
            parseTexCoord();
            break;
        case ObjTokenKind::Normal:
            parseNormal();
            break;
        case ObjTokenKind::Face:
            parseFace();
            break;
        case ObjTokenKind::Mtllib:
            parseMtllib();
            break;
        case ObjTokenKind::Object:
            parseObjectName();
            break;
        case ObjTokenKind::Smooth:
            parseSmoothGroup();
            break;
        case ObjTokenKind::Usemtl:
            // The name is looked up first, so an unknown material is reported even where the face
            // test would fail as well.
            material = parseUsemtl();
            // A group has one material: a change within its faces would need a new group.
            if (groupHasFaces())
                fail("usemtl statement after face statements in group");
            group->material = material;
            break;
        case ObjTokenKind::Group: {
            step();
            kpString::IString name = parseName();
            if (groupHasFaces()) {
                finishGroup(group);
                group = newGroup(std::move(name), material);
            } else {
                // A group still without faces is renamed, not listed, and keeps its material:
                // after "g a" and "g b" with no face between them, only b remains.
                group->name = std::move(name);
            }
            break;
        }
        case ObjTokenKind::Newline:
            step();
            break;
        case ObjTokenKind::EndOfInput:
            // No group statement follows the last group, so it is finished here.
            if (groupHasFaces())
                finishGroup(group);
            return;
        default:
            // The statements do not check their own line end, so a leftover token arrives here:
            // the fourth number of "v 1 2 3 4" ends the read.
            fail("expected OBJ statement or end of file");
        }
    }
}

void ObjParser::parseVertex()
{
    step();
    const float x = parseNumber();
    const float y = parseNumber();
    const float z = parseNumber();
    file_.vertices.emplace_back(x, y, z);
}

void ObjParser::parseTexCoord()
{
    step();
    const float u = parseNumber();
    const float v = parseNumber();
    file_.texCoords.emplace_back(u, v);
}

void ObjParser::parseNormal()
{
    step();
    const float x = parseNumber();
    const float y = parseNumber();
    const float z = parseNumber();
    file_.normals.emplace_back(x, y, z);
}

void ObjParser::parseFace()
{
    step();
    // The corners of the group's earlier faces lie before this index, so the difference below
    // counts this face alone.
    const int first = corners_.size();
    // The loop stops at the first token that starts no corner and leaves it for parseStatements.
    while (parseCorner()) { }
    const int count = corners_.size() - first;
    if (count < 3)
        fail("face has fewer than 3 vertex references");
    cornerCounts_.push_back(count);
    // The conditional yields the counter itself: 3 corners raise triangles_, 4 raise quads_, 5 or
    // more raise polygons_.
    ++(count == 3 ? triangles_ : count == 4 ? quads_ : polygons_);
}

// A corner is a bare vertex index or an index group: v, v/, v//, v/vt, v/vt/, v/vt/vn or v//vn.
bool ObjParser::parseCorner()
{
    ObjCorner corner;
    if (at(ObjTokenKind::Integer)) {
        corner.vertex = parseIndex(file_.vertices.size(), "invalid zero vertex index", "invalid negative vertex index",
            "invalid vertex index");
    } else if (at(ObjTokenKind::IndexGroupBegin)) {
        step();
        if (!at(ObjTokenKind::Integer))
            fail("expecting vertex index");
        corner.vertex = parseIndex(file_.vertices.size(), "invalid zero vertex index", "invalid negative vertex index",
            "invalid vertex index");
        if (at(ObjTokenKind::Slash)) {
            step();
            // The number after either slash may be absent, and the corner then keeps its default
            // for that field: "7//2" sets the vertex and the normal only.
            if (at(ObjTokenKind::Integer))
                corner.texCoord = parseIndex(file_.texCoords.size(), "invalid zero tex coord index",
                    "invalid negative tex coord index", "invalid positive vertex index");
            if (at(ObjTokenKind::Slash)) {
                step();
                if (at(ObjTokenKind::Integer))
                    corner.normal = parseIndex(file_.normals.size(), "invalid zero normal index",
                        "invalid negative normal index", "invalid positive vertex index");
            }
        }
        if (!at(ObjTokenKind::IndexGroupEnd))
            fail("expecting vertex/texCoord/normal indices");
        step();
    } else {
        return false;
    }
    corners_.push_back(corner);
    return true;
}

// Resolves a 1-based index, or a negative one counting back from the end, against the `count` elements read
// so far. The fault is told at the token after the index.
int ObjParser::parseIndex(std::size_t count, const char* zero, const char* negative, const char* tooLarge)
{
    // The value and its flag are copied before the step, as the reference may show another token
    // afterwards.
    const ObjToken& index = token();
    const long long i = index.integerValue;
    const bool beyondInt = index.beyondInt;
    step();
    const long long n = static_cast<long long>(count);
    if (i == 0)
        fail(zero);
    // With 8 elements read, -1 gives 8 - 1 = 7, the last one, and -8 gives 0; -9 gives -1 and is
    // refused.
    if (i < 0) {
        if (beyondInt || n + i < 0)
            fail(negative);
        // The result must fit an int; for -1 this matters once the count exceeds INT_MAX + 1.
        if (n + i > INT_MAX)
            fail(tooLarge);
        return static_cast<int>(n + i);
    }
    // With 8 elements read, 8 becomes 7 and 9 is refused; while nothing has been read, every
    // positive index is refused.
    if (beyondInt || i > n)
        fail(tooLarge);
    return static_cast<int>(i - 1);
}

// The library is read on the spot, so that a usemtl further down finds its materials.
void ObjParser::parseMtllib()
{
    step();
    const kpString::IString name = parseName();
    // The library name is joined to the directory of the OBJ file, so the two can be moved
    // together.
    const kpOS::Filename path = kpOS::Filename::join(kpOS::Filename(fileName_).dirname(), name);
    kp::vector<kp::Reference<MeshObjMaterial>> materials;
    // A fault in the library also ends this read. Materials listed before it are dropped with the
    // local vector, and the material reader's message is placed inside one that carries a line of
    // the OBJ file.
    if (const kpUtil::Error error = meshReadObjMaterial(path.name(), materials))
        fail(error.message().c_str());
    // Of several materials with the same name the last one read wins, across libraries too; a
    // group that already refers to an earlier one keeps it.
    for (const kp::Reference<MeshObjMaterial>& material : materials)
        file_.materials[material->name()] = material;
}

kp::Reference<MeshObjMaterial> ObjParser::parseUsemtl()
{
    step();
    const kpString::IString name = parseName();
    const auto found = file_.materials.find(name);
    if (found == file_.materials.end())
        fail(kpString::CString::format("material not found: %s", name.asUTF8().c_str()).c_str());
    return found->second;
}

// The name is required for its form and then dropped; an object statement neither starts nor ends
// a group.
void ObjParser::parseObjectName()
{
    step();
    if (!at(ObjTokenKind::Name))
        fail("expecting object name");
    step();
}

// Smoothing is not stored: "s off" and "s 1" are checked for form and have no further effect.
void ObjParser::parseSmoothGroup()
{
    step();
    if (!at(ObjTokenKind::Off) && !at(ObjTokenKind::Integer))
        fail("expecting smooth group number or 'off'");
    step();
}

kpString::IString ObjParser::parseName()
{
    if (!at(ObjTokenKind::Name))
        fail("expecting name");
    kpString::IString name(token().text);
    step();
    return name;
}

float ObjParser::parseNumber()
{
    if (!at(ObjTokenKind::Integer) && !at(ObjTokenKind::Real))
        fail("expecting number");
    // Integer tokens are read through the same field, so the scanner has to fill it for them as
    // well.
    const float value = token().real;
    step();
    return value;
}

// Moves the gathered faces into the group, adds its counts to the file's totals and empties the
// parser's lists for the next group. The callers make sure that there is at least one face.
void ObjParser::finishGroup(const kp::Reference<MeshObjGroup>& group)
{
    group->triangleCount = triangles_;
    group->quadCount = quads_;
    group->polygonCount = polygons_;
    file_.triangleCount += triangles_;
    file_.quadCount += quads_;
    file_.polygonCount += polygons_;

    group->firstCorners.resize(cornerCounts_.size());
    int first = 0;
    // Running sums give the index at which each face's corners begin: counts 3, 4, 3 yield 0, 3,
    // 7. This has to happen before cornerCounts_ is moved away.
    for (int k = 0; k < cornerCounts_.size(); ++k) {
        group->firstCorners[k] = first;
        first += cornerCounts_[k];
    }
    group->corners = std::move(corners_);
    group->cornerCounts = std::move(cornerCounts_);
    file_.groups.push_back(group);

    // The lists must be truly empty after the move, since groupHasFaces and the first index in
    // parseFace rely on their sizes.
    corners_.clear();
    cornerCounts_.clear();
    triangles_ = quads_ = polygons_ = 0;
}

// The line is that of the token now current, so a caller that has stepped past the faulty token
// reports the place after it.
void ObjParser::fail(const char* message) const
{
    throw kpUtil::Error(2, kpString::CString::format("Parse failed on line %u: %s\n", token().line, message));
}

} // namespace

// By value, as the interface has it: the read holds a share of the object until it returns.
kpUtil::Error meshReadObj2(
    const kpString::IString& fileName, kp::Reference<MeshObjFile> file) // NOLINT(performance-unnecessary-value-param)
{
    if (!file)
        throw std::invalid_argument("meshReadObj2: file is null");
    kpUtil::Error result;
    try {
        // The stream is opened inside the try, so a kpUtil::Error thrown while opening is returned
        // like a parse fault; exceptions of other types pass on to the caller.
        ObjTokenStream tokens;
        tokens.open(fileName);
        ObjParser parser(fileName, tokens, *file);
        parser.parseStatements();
    } catch (const kpUtil::Error& error) {
        result = error;
    }
    return result;
}

} // namespace kpGeom
