#pragma once

#include <kp/Export.h>
#include <kpString/CString.h>

#include <string>
#include <string_view>

namespace kpString {

/// How narrow text is to be read or written. The library's narrow text is UTF-8 on every system, so both values
/// convert the same way; they are kept apart so that a caller can say which text it has.
enum Encoding {
    Native = 0, ///< the narrow text of file names and material names
    UTF8 = 1, ///< text known to be UTF-8
};

/// A wide string: file names and material names, which may hold any Unicode text.
///
/// Narrow text is decoded as UTF-8. A byte that is not part of valid UTF-8 is kept as a stand-in character and
/// encoded back to the same byte, so that converting a name to wide text and back never changes it.
class KPGEOM_API IString {
public:
    IString() = default;
    IString(const wchar_t* text) : text_(text ? text : L"") { }
    IString(std::wstring text) : text_(std::move(text)) { }
    /// UTF-8 text.
    IString(const char* text) { assign(std::string_view(text ? text : ""), UTF8); }
    IString(const CString& text) { assign(text.view(), UTF8); }

    /// Replaces the text by the narrow `text`, decoded as UTF-8 whatever the encoding named. Linear.
    IString& assign(std::string_view text, Encoding encoding = Native);

    /// The text as UTF-8.
    CString asUTF8() const;
    /// The text as narrow text of the given encoding.
    CString asMultibyte(Encoding encoding = Native) const;

    /// The wide text; its length counts wide characters.
    const std::wstring& wstr() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }
    int length() const { return static_cast<int>(text_.size()); }
    bool empty() const { return text_.empty(); }

    IString& operator+=(const IString& other)
    {
        text_ += other.text_;
        return *this;
    }

    friend IString operator+(IString a, const IString& b) { return a += b; }
    friend bool operator==(const IString& a, const IString& b) { return a.text_ == b.text_; }
    friend bool operator!=(const IString& a, const IString& b) { return a.text_ != b.text_; }
    /// Order of the wide characters, the same in every locale.
    friend bool operator<(const IString& a, const IString& b) { return a.text_ < b.text_; }

private:
    std::wstring text_;
};

inline IString plus(const IString& a, const IString& b)
{
    return a + b;
}

} // namespace kpString
