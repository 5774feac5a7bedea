#pragma once

#include <kp/Export.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace kpString {

/// A narrow string of UTF-8 text: names of channels and materials, messages, formatted diagnostics.
///
/// `format` is printf-style and independent of the process's locale: numbers always use a decimal point, even
/// when the host has set a locale with a decimal comma.
class KPGEOM_API CString {
public:
    CString() = default;
    CString(const char* text) : text_(text ? text : "") { }
    CString(std::string text) : text_(std::move(text)) { }
    CString(std::string_view text) : text_(text) { }

    /// printf-style formatting in the "C" locale. The format must be a literal of the caller's, never text
    /// from a file.
    KPGEOM_PRINTF(1, 2)
    static CString format(const char* format, ...);
    static CString formatV(const char* format, std::va_list arguments);

    const char* c_str() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }
    int length() const { return static_cast<int>(text_.size()); }
    bool empty() const { return text_.empty(); }

    CString& operator+=(const CString& other)
    {
        text_ += other.text_;
        return *this;
    }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator!=(const CString& a, const CString& b) { return a.text_ != b.text_; }
    /// Byte-wise order, the same in every locale.
    friend bool operator<(const CString& a, const CString& b) { return a.text_ < b.text_; }

private:
    std::string text_;
};

/// The order of names in ordered containers: byte-wise, the same in every locale.
struct less {
    template <class S> bool operator()(const S& a, const S& b) const { return a < b; }
};

/// Joins two strings.
inline CString plus(const CString& a, const CString& b)
{
    return a + b;
}

} // namespace kpString
