#pragma once

#include "obj/FileLines.h"
#include "text/TextInput.h"

#include <kp/Vector.h>
#include <kpString/CString.h>
#include <kpString/IString.h>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace kpGeom {

enum class ObjTokenKind : std::uint32_t {
    Vertex, ///< "v"
    TexCoord, ///< "vt"
    Normal, ///< "vn"
    Face, ///< "f"
    IndexGroupBegin, ///< before the numbers and slashes of an index group such as 1/2/3
    Slash, ///< each "/" of an index group
    IndexGroupEnd, ///< after the numbers and slashes of an index group
    Mtllib, ///< "mtllib"
    Usemtl, ///< "usemtl"
    Object, ///< "o"
    Group, ///< "g"
    Smooth, ///< "s"
    Off, ///< "off"
    Integer, ///< a signed decimal integer, and each number of an index group
    Real, ///< a decimal number with a point or an exponent
    Newline, ///< a line end
    Name, ///< a word that begins with a letter
    EndOfInput, ///< after the last token of the file
};

struct ObjToken {
    ObjToken(ObjTokenKind tokenKind, std::uint32_t tokenLine) : kind(tokenKind), line(tokenLine) { }
    ObjToken(std::uint32_t tokenLine, float value) : kind(ObjTokenKind::Real), line(tokenLine), real(value) { }
    ObjToken(std::uint32_t tokenLine, kpString::CString name)
        : kind(ObjTokenKind::Name), line(tokenLine), text(std::move(name))
    {
    }
    /// An Integer of the given text: [+-]?[0-9]+, perhaps followed by more that does not belong to its value.
    static ObjToken integer(std::uint32_t line, std::string_view text);

    ObjTokenKind kind;
    /// The line (from 1) on which the token stands; a Newline carries the line that it ends.
    std::uint32_t line;
    /// Integer: the value. One beyond the range of int holds the largest int of its sign, with `beyondInt` set.
    int integerValue = 0;
    bool beyondInt = false;
    /// Real: the value; Integer: its value as a float.
    float real = 0.0f;
    /// Name: the text.
    kpString::CString text;
};

/// Splits the lines of an open OBJ file into tokens, by the longest match at each position: keywords as whole
/// words only ("vt1" and "offset" are names), names of a letter and printable characters, integers, reals, index
/// groups (an integer directly followed by "/"), blanks, "\n" or "\r\n" line ends and "#" comments to the line
/// end, which give no token. Anything else is unrecognized input.
class ObjScanner {
public:
    explicit ObjScanner(std::FILE* file)
        : lines_(file, [this](std::string_view lineStart) { return checkLineStart(lineStart); })
    {
    }
    ObjScanner(const ObjScanner&) = delete;
    ObjScanner& operator=(const ObjScanner&) = delete;

    /// Appends the tokens of whole lines to `tokens` until a line end finds it holding `batchSize` tokens or
    /// more, then returns true; returns false at the end of the file.
    /// @throws kpUtil::Error code 1 for unrecognized input or a failed read
    bool scanBatch(kp::vector<ObjToken>& tokens, int batchSize);

    /// The number of the line being scanned, from 1.
    std::uint32_t line() const { return line_; }

private:
    /// Appends the tokens of one line; true when they end with a Newline.
    bool scanLine(std::string_view text, kp::vector<ObjToken>& tokens);
    std::size_t scanIndexGroup(std::string_view text, std::size_t begin, kp::vector<ObjToken>& tokens) const;
    /// Scans the start of a line that is still being read, for unrecognized input only.
    bool checkLineStart(std::string_view lineStart);
    [[noreturn]] void unrecognized() const;

    FileLines lines_;
    std::uint32_t line_ = 1;
};

/// The tokens of one OBJ file, held a batch of lines at a time: whole lines up to about 512 tokens, plus the one
/// token carried over from the batch before. The grammar reader reads the current token and advances past it.
class ObjTokenStream {
public:
    ObjTokenStream() = default;
    ObjTokenStream(const ObjTokenStream&) = delete;
    ObjTokenStream& operator=(const ObjTokenStream&) = delete;

    /// Opens the file and scans the first batch.
    /// @throws kpUtil::Error code 1 "Cannot open file: name", or for unrecognized input in the first batch
    void open(const kpString::IString& fileName);

    /// The token at the read position; EndOfInput stays current once reached.
    const ObjToken& current() const { return tokens_[position_]; }

    /// Moves past the current token, which must not be EndOfInput; scans the next batch when the new current
    /// token is the last one held.
    /// @throws kpUtil::Error code 1 for unrecognized input in the next batch
    void advance()
    {
        ++position_;
        if (tokens_.size() - position_ < 2)
            nextBatch();
    }

private:
    static constexpr int batchSize = 512;

    void nextBatch();

    InputFile file_;
    std::optional<ObjScanner> scanner_;
    kp::vector<ObjToken> tokens_;
    kp::vector<ObjToken> spare_;
    int position_ = 0;
    bool moreInput_ = false;
};

} // namespace kpGeom
