#pragma once

#include <kpOS/File.h>
#include <kpOS/Filename.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Text from buffers line by line, and from files whole, and the files that readers open. Lines may be of any
// length; the last one counts also without a line end. Nothing here depends on the locale. (Files line by line:
// `FileLines`.)

namespace kpGeom {

/// Closes the file of an `InputFile`.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// A file open for reading, closed with its owner.
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

/// Opens the file named `name` for reading in the C library's `mode` ("r" or "rb"); null when it cannot.
inline InputFile openInput(const kpString::IString& name, const char* mode)
{
    return InputFile(kpOS::fopen(name, mode));
}

/// Calls `onLine(std::string_view)` for every line of `text`, without its '\n'.
template <class OnLine> void forEachLine(std::string_view text, OnLine&& onLine)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lineEnd)
            lineEnd = end;
        onLine(std::string_view(p, lineEnd - p));
        p = lineEnd + 1;
    }
}

/// Appends the whole file to `text`, a block at a time.
/// @return false when the file cannot be opened or a read fails
inline bool readFile(const kpOS::Filename& file, std::string& text)
{
    constexpr std::size_t blockSize = 1 << 16;
    const InputFile stream = openInput(file.name(), "rb");
    if (!stream)
        return false;
    const std::unique_ptr<char[]> block(new char[blockSize]);
    std::size_t count = 0;
    while ((count = std::fread(block.get(), 1, blockSize, stream.get())) > 0)
        text.append(block.get(), count);
    return !std::ferror(stream.get());
}

} // namespace kpGeom
