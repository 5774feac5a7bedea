/*
 * Turns a material file into the flat token list that the material parser walks. tokenizeMtlFile
 * takes the lines from FileLines one by one and hands each to scanLine, which appends tokens until
 * the line ends or its input fits no rule. One line counter runs through the whole file and is
 * advanced where a Newline token is made.
 */
#include "mtl/MtlScanner.h"

#include "obj/FileLines.h"
#include "obj/ScanRules.h"
#include "text/TextInput.h"

namespace kpGeom {

namespace {

struct Keyword {
    std::string_view word;
    MtlTokenKind kind;
};

// Words are compared whole, so the order of the entries does not matter. The parser accepts a
// statement only if its kind also lies in the range that isMaterialStatement tests.
constexpr Keyword keywords[] = {
    {"newmtl", MtlTokenKind::Newmtl},
    {"Ka", MtlTokenKind::Ka},
    {"Kd", MtlTokenKind::Kd},
    {"Ks", MtlTokenKind::Ks},
    {"Tf", MtlTokenKind::Tf},
    {"d", MtlTokenKind::D},
    {"Tr", MtlTokenKind::Tr},
    {"Ns", MtlTokenKind::Ns},
    {"Ni", MtlTokenKind::Ni},
    {"illum", MtlTokenKind::Illum},
    {"map_Ka", MtlTokenKind::MapKa},
    {"map_Kd", MtlTokenKind::MapKd},
    {"map_Ks", MtlTokenKind::MapKs},
    {"Ke", MtlTokenKind::Ke},
};

// Keywords are whole words: the name rule matches at least as long, and a keyword wins only a tie.
MtlTokenKind wordKind(std::string_view word)
{
    for (const Keyword& keyword : keywords)
        if (keyword.word == word)
            return keyword.kind;
    return MtlTokenKind::Name;
}

// Appends the tokens of one line; false at unrecognized input.
bool scanLine(std::string_view text, std::uint32_t& line, kp::vector<MtlToken>& tokens)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (scan::isBlank(c)) {
            ++pos;
        } else if (scan::endsLineAt(text, pos)) {
            tokens.push_back({MtlTokenKind::Newline, line++, {}});
            return true;
        } else if (c == '#') {
            // The comment leaves its line end, so that it may follow a statement; a "\r" before that line end
            // belongs to the comment.
            const std::size_t stop = text.find('\n', pos);
            pos = stop == std::string_view::npos ? text.size() : stop;
        } else if (const int nameLength = scan::matchName(text.substr(pos)); nameLength > 0) {
            const std::string_view word = text.substr(pos, nameLength);
            const MtlTokenKind kind = wordKind(word);
            // Only a name keeps its text; for a keyword the kind says it all.
            tokens.push_back({kind, line, kind == MtlTokenKind::Name ? kpString::CString(word) : kpString::CString()});
            pos += nameLength;
        } else if (const scan::NumberMatch number = scan::matchNumber(text.substr(pos)); number.length > 0) {
            tokens.push_back({number.real ? MtlTokenKind::Real : MtlTokenKind::Integer, line,
                kpString::CString(text.substr(pos, number.length))});
            pos += number.length;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool tokenizeMtlFile(const kpString::IString& fileName, kp::vector<MtlToken>& tokens)
{
    tokens.clear();
    const InputFile file = openInput(fileName, "r");
    if (!file)
        return false;
    std::uint32_t line = 1;
    // The check scans the start of an overlong line on a copy of the counter and into a list that
    // is dropped, because the same characters are scanned again once the whole line has arrived.
    FileLines lines(file.get(), [&line](std::string_view lineStart) {
        kp::vector<MtlToken> ignored;
        std::uint32_t lineOfStart = line;
        return scanLine(scan::unfinishedLine(lineStart), lineOfStart, ignored);
    });
    std::string_view text;
    while (lines.next(text))
        if (!scanLine(text, line, tokens))
            return false;
    // The parser indexes the list without a bound test and stops at this token, so a list handed
    // to it must end with it.
    tokens.push_back({MtlTokenKind::EndOfInput, line, {}});
    return !lines.failed();
}

} // namespace kpGeom
