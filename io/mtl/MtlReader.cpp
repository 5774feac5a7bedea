#include <kpGeom/io/MeshObjMaterial.h>

#include "mtl/MtlScanner.h"

#include <kpString/Number.h>

namespace kpGeom {

MeshObjMaterial::~MeshObjMaterial() = default;

namespace {

// A recursive-descent reader over the tokens of a whole file. Every step that takes a token advances past
// it; a fault is thrown as a kpUtil::Error and caught by `parseFile`.
class MtlParser {
public:
    MtlParser(const kp::vector<MtlToken>& tokens, kp::vector<kp::Reference<MeshObjMaterial>>& materials)
        : tokens_(tokens), materials_(materials)
    {
    }

    kpUtil::Error parseFile();

private:
    const MtlToken& token() const { return tokens_[position_]; }
    bool at(MtlTokenKind kind) const { return token().kind == kind; }
    void step() { ++position_; }

    void parseMaterial();
    void parseStatement(MeshObjMaterial& material);
    MeshObjMaterial::Color parseColor();
    float parseNumber();
    int parseInteger();
    kpString::IString parseName();
    void expectNewline();
    [[noreturn]] void fail(const char* message) const;

    const kp::vector<MtlToken>& tokens_;
    int position_ = 0;
    kp::vector<kp::Reference<MeshObjMaterial>>& materials_;
};

kpUtil::Error MtlParser::parseFile()
{
    try {
        for (;;) {
            if (at(MtlTokenKind::Newmtl))
                parseMaterial();
            else if (at(MtlTokenKind::Newline))
                step();
            else if (at(MtlTokenKind::EndOfInput))
                return {};
            else
                fail("expecting 'newmtl' or end of file");
        }
    } catch (const kpUtil::Error& error) {
        return error;
    }
}

// A material ends at the first token that is neither one of its statements nor a line end; it is listed
// then, so that a fault in the statement after it keeps it.
void MtlParser::parseMaterial()
{
    step();
    const kp::Reference<MeshObjMaterial> material = kp::makeReference<MeshObjMaterial>(parseName());
    expectNewline();
    for (;;) {
        if (isMaterialStatement(token().kind))
            parseStatement(*material);
        else if (at(MtlTokenKind::Newline))
            step();
        else
            break;
    }
    materials_.push_back(material);
}

void MtlParser::parseStatement(MeshObjMaterial& material)
{
    const MtlTokenKind kind = token().kind;
    step();
    switch (kind) {
    case MtlTokenKind::Ka:
        material.setAmbient(parseColor());
        break;
    case MtlTokenKind::Kd:
        material.setDiffuse(parseColor());
        break;
    case MtlTokenKind::Ks:
        material.setSpecular(parseColor());
        break;
    case MtlTokenKind::Tf:
        material.setTransmissionFilter(parseColor());
        break;
    case MtlTokenKind::Ke:
        // The emissive colour has no place in a material: it is read for its form and dropped.
        parseColor();
        break;
    case MtlTokenKind::D:
    case MtlTokenKind::Tr:
        material.setDissolve(parseNumber());
        break;
    case MtlTokenKind::Ns:
        material.setSpecularExponent(parseNumber());
        break;
    case MtlTokenKind::Ni:
        material.setOpticalDensity(parseNumber());
        break;
    case MtlTokenKind::Illum:
        material.setIllum(parseInteger());
        break;
    case MtlTokenKind::MapKa:
        material.setMapKa(parseName());
        break;
    case MtlTokenKind::MapKd:
        material.setMapKd(parseName());
        break;
    case MtlTokenKind::MapKs:
        material.setMapKs(parseName());
        break;
    default:
        break;
    }
    expectNewline();
}

MeshObjMaterial::Color MtlParser::parseColor()
{
    const float red = parseNumber();
    const float green = parseNumber();
    const float blue = parseNumber();
    return {red, green, blue, 1.0f};
}

float MtlParser::parseNumber()
{
    if (!at(MtlTokenKind::Integer) && !at(MtlTokenKind::Real))
        fail("expecting number");
    double value = 0.0;
    kpString::readDouble(token().text.view(), value);
    step();
    return static_cast<float>(value);
}

int MtlParser::parseInteger()
{
    int value = 0;
    if (!at(MtlTokenKind::Integer) || kpString::readInt(token().text.view(), value) == 0)
        fail("expecting integer");
    step();
    return value;
}

kpString::IString MtlParser::parseName()
{
    if (!at(MtlTokenKind::Name))
        fail("expecting name");
    kpString::IString name(token().text);
    step();
    return name;
}

// The last statement of a file needs no line end.
void MtlParser::expectNewline()
{
    if (at(MtlTokenKind::Newline))
        step();
    else if (!at(MtlTokenKind::EndOfInput))
        fail("expecting newline");
}

void MtlParser::fail(const char* message) const
{
    throw kpUtil::Error(2, kpString::CString::format("Parse failed on line %u: %s\n", token().line, message));
}

} // namespace

kpUtil::Error meshReadObjMaterial(
    const kpString::IString& fileName, kp::vector<kp::Reference<MeshObjMaterial>>& materials)
{
    kp::vector<MtlToken> tokens;
    if (!tokenizeMtlFile(fileName, tokens))
        return kpUtil::Error(1, "Lexical analysis failed");
    return MtlParser(tokens, materials).parseFile();
}

} // namespace kpGeom
