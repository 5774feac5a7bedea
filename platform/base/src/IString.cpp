#include <kpString/IString.h>

#include <cstdint>

namespace kpString {

namespace {

// wchar_t holds UTF-32 on Linux and UTF-16 on Windows; code points above the basic plane take two UTF-16 units.
constexpr bool wideIsUTF16 = sizeof(wchar_t) == 2;

// A byte that is not valid UTF-8 becomes the lone low surrogate U+DC00 + byte, which valid text never holds,
// and goes back to the same byte when encoded.
constexpr char32_t strayByteBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes one code point at `text[i]`, advancing `i`; returns a stray-byte stand-in for invalid sequences.
char32_t decodeUTF8(std::string_view text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto stray = [&] {
        ++i;
        return strayByteBase + lead;
    };
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return stray();
    }
    if (i + static_cast<std::size_t>(length) > text.size())
        return stray();
    for (int k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if (!isContinuation(byte))
            return stray();
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return stray();
    i += static_cast<std::size_t>(length);
    return codePoint;
}

void appendWide(std::wstring& out, char32_t codePoint)
{
    if (wideIsUTF16 && codePoint >= 0x10000) {
        codePoint -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(codePoint));
    }
}

void appendUTF8(std::string& out, char32_t codePoint)
{
    if (codePoint >= strayByteBase + 0x80 && codePoint <= strayByteBase + 0xFF) {
        out.push_back(static_cast<char>(codePoint - strayByteBase));
    } else if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

IString& IString::assign(std::string_view text, Encoding)
{
    text_.clear();
    text_.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        appendWide(text_, decodeUTF8(text, i));
    return *this;
}

CString IString::asUTF8() const
{
    std::string out;
    out.reserve(text_.size());
    for (std::size_t i = 0; i < text_.size(); ++i) {
        auto codePoint = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text_[i]));
        // A high surrogate and the low one after it are one code point.
        if (wideIsUTF16 && codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text_.size()) {
            const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text_[i + 1]));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUTF8(out, codePoint);
    }
    return CString(std::move(out));
}

CString IString::asMultibyte(Encoding) const
{
    return asUTF8();
}

} // namespace kpString
