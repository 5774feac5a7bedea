#pragma once

#include <kpOS/Filename.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kpGeom {

/// A text file being written, with numbers in the same form in every locale: the C library's and the standard
/// streams' locale play no part. Output is gathered in a buffer and written in large blocks; any failure, at
/// opening, on a write or at closing, is remembered and reported by `close`. The appends are inline, since a
/// mesh file is millions of them.
class TextOutput {
public:
    /// Creates or replaces the file; lines end with "\n" on every system.
    explicit TextOutput(const kpOS::Filename& file);
    /// Closes the file if `close` was not called.
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    TextOutput& text(std::string_view text)
    {
        reserve(text.size());
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
        return *this;
    }
    TextOutput& character(char c)
    {
        reserve(1);
        buffer_[used_++] = c;
        return *this;
    }
    /// A decimal integer.
    TextOutput& integer(long long value)
    {
        reserve(numberRoom);
        used_ = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr - buffer_.data();
        return *this;
    }
    /// Fixed notation with `decimals` digits after the point, as "%.*f" in the C locale.
    TextOutput& fixed(double value, int decimals)
    {
        reserve(numberRoom + decimals);
        used_ = std::to_chars(
                    buffer_.data() + used_, buffer_.data() + buffer_.size(), value, std::chars_format::fixed, decimals)
                    .ptr -
            buffer_.data();
        return *this;
    }
    /// The shorter of fixed and scientific notation with `digits` significant digits, as "%.*g" in the C locale.
    TextOutput& general(double value, int digits)
    {
        reserve(numberRoom);
        used_ = std::to_chars(
                    buffer_.data() + used_, buffer_.data() + buffer_.size(), value, std::chars_format::general, digits)
                    .ptr -
            buffer_.data();
        return *this;
    }

    /// Writes what is buffered and closes the file; true when the file was opened and every write succeeded.
    bool close();

private:
    // Room for any number written here: a double in fixed notation has up to 309 digits before the point.
    static constexpr std::size_t numberRoom = 400;

    void reserve(std::size_t count)
    {
        if (buffer_.size() - used_ < count)
            makeRoom(count);
    }
    void makeRoom(std::size_t count);
    void flush();

    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

} // namespace kpGeom
