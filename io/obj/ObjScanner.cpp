#include "obj/ObjScanner.h"

#include "obj/ScanRules.h"

#include <kpString/Number.h>
#include <kpUtil/Error.h>

#include <climits>

namespace kpGeom {

namespace {

// Keywords are whole words: the name rule matches at least as long, and a keyword wins only a tie.
ObjTokenKind wordKind(std::string_view word)
{
    switch (word.size()) {
    case 1:
        switch (word[0]) {
        case 'v':
            return ObjTokenKind::Vertex;
        case 'f':
            return ObjTokenKind::Face;
        case 'o':
            return ObjTokenKind::Object;
        case 'g':
            return ObjTokenKind::Group;
        case 's':
            return ObjTokenKind::Smooth;
        default:
            break;
        }
        break;
    case 2:
        if (word == "vt")
            return ObjTokenKind::TexCoord;
        if (word == "vn")
            return ObjTokenKind::Normal;
        break;
    case 3:
        if (word == "off")
            return ObjTokenKind::Off;
        break;
    case 6:
        if (word == "mtllib")
            return ObjTokenKind::Mtllib;
        if (word == "usemtl")
            return ObjTokenKind::Usemtl;
        break;
    default:
        break;
    }
    return ObjTokenKind::Name;
}

} // namespace

ObjToken ObjToken::integer(std::uint32_t line, std::string_view text)
{
    ObjToken token(ObjTokenKind::Integer, line);
    int value = 0;
    if (kpString::readInt(text, value) > 0) {
        token.integerValue = value;
        token.real = static_cast<float>(value);
    } else {
        // The text starts with an integer, so reading fails only beyond the range of int.
        double magnitude = 0.0;
        kpString::readDouble(text.substr(0, scan::matchNumber(text).integerLength), magnitude);
        token.beyondInt = true;
        token.integerValue = text[0] == '-' ? INT_MIN : INT_MAX;
        token.real = static_cast<float>(magnitude);
    }
    return token;
}

bool ObjScanner::scanBatch(kp::vector<ObjToken>& tokens, int batchSize)
{
    std::string_view text;
    while (lines_.next(text))
        if (scanLine(text, tokens) && tokens.size() >= batchSize)
            return true;
    if (lines_.failed())
        throw kpUtil::Error(1, kpString::CString::format("Cannot read the file after line %u", line_));
    return false;
}

bool ObjScanner::scanLine(std::string_view text, kp::vector<ObjToken>& tokens)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (scan::isBlank(c)) {
            ++pos;
        } else if (scan::endsLineAt(text, pos)) {
            tokens.emplace_back(ObjTokenKind::Newline, line_++);
            return true;
        } else if (c == '#') {
            // A comment takes its line end with it, and needs none on the last line. A lone "\r" ends no line,
            // so a comment that meets one is not a comment.
            const std::size_t stop = text.find_first_of("\r\n", pos);
            if (stop == std::string_view::npos)
                return false;
            if (text[stop] == '\r' && (stop + 1 == text.size() || text[stop + 1] != '\n'))
                unrecognized();
            ++line_;
            return false;
        } else if (const int nameLength = scan::matchName(text.substr(pos)); nameLength > 0) {
            const std::string_view word = text.substr(pos, nameLength);
            const ObjTokenKind kind = wordKind(word);
            if (kind == ObjTokenKind::Name)
                tokens.emplace_back(line_, kpString::CString(word));
            else
                tokens.emplace_back(kind, line_);
            pos += nameLength;
        } else if (const scan::NumberMatch number = scan::matchNumber(text.substr(pos)); number.length > 0) {
            const std::size_t integerEnd = pos + number.integerLength;
            if (number.integerLength > 0 && integerEnd < text.size() && text[integerEnd] == '/') {
                pos = scanIndexGroup(text, pos, tokens);
            } else if (number.real) {
                double value = 0.0;
                kpString::readDouble(text.substr(pos, number.length), value);
                tokens.emplace_back(line_, static_cast<float>(value));
                pos += number.length;
            } else {
                tokens.push_back(ObjToken::integer(line_, text.substr(pos, number.length)));
                pos += number.length;
            }
        } else {
            unrecognized();
        }
    }
    return false;
}

// An index group is an integer, a "/", then any run of "/" and signed integers. Each piece between slashes is
// read for the integer it starts with, so "2-3" is 2; the slashes themselves are tokens, so the reader sees
// which indices are missing.
std::size_t ObjScanner::scanIndexGroup(std::string_view text, std::size_t begin, kp::vector<ObjToken>& tokens) const
{
    std::size_t end = begin + scan::matchNumber(text.substr(begin)).integerLength;
    while (end < text.size()) {
        if (text[end] == '/') {
            ++end;
            continue;
        }
        const std::size_t sign = text[end] == '+' || text[end] == '-' ? 1 : 0;
        const std::size_t digits = scan::digitRun(text, end + sign);
        if (digits == 0)
            break;
        end += sign + digits;
    }

    tokens.emplace_back(ObjTokenKind::IndexGroupBegin, line_);
    std::size_t pos = begin;
    while (pos < end) {
        if (text[pos] == '/') {
            tokens.emplace_back(ObjTokenKind::Slash, line_);
            ++pos;
            continue;
        }
        std::size_t pieceEnd = text.find('/', pos);
        if (pieceEnd == std::string_view::npos || pieceEnd > end)
            pieceEnd = end;
        tokens.push_back(ObjToken::integer(line_, text.substr(pos, pieceEnd - pos)));
        pos = pieceEnd;
    }
    tokens.emplace_back(ObjTokenKind::IndexGroupEnd, line_);
    return end;
}

bool ObjScanner::checkLineStart(std::string_view lineStart)
{
    kp::vector<ObjToken> ignored;
    const std::uint32_t line = line_;
    scanLine(scan::unfinishedLine(lineStart), ignored);
    line_ = line;
    return true;
}

void ObjScanner::unrecognized() const
{
    throw kpUtil::Error(1, kpString::CString::format("Unrecognized input on line %u", line_));
}

void ObjTokenStream::open(const kpString::IString& fileName)
{
    file_ = openInput(fileName, "r");
    if (!file_)
        throw kpUtil::Error(1, kpString::CString::format("Cannot open file: %s", fileName.asUTF8().c_str()));
    scanner_.emplace(file_.get());
    moreInput_ = true;
    nextBatch();
}

void ObjTokenStream::nextBatch()
{
    if (!moreInput_)
        return;
    // The vectors are reused from batch to batch: the unread token moves to the front of the other one.
    for (int i = position_; i < tokens_.size(); ++i)
        spare_.push_back(std::move(tokens_[i]));
    tokens_.swap(spare_);
    spare_.clear();
    position_ = 0;
    moreInput_ = scanner_->scanBatch(tokens_, batchSize);
    if (!moreInput_)
        tokens_.emplace_back(ObjTokenKind::EndOfInput, scanner_->line());
}

} // namespace kpGeom
