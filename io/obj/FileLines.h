#pragma once

#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace kpGeom {

/// The lines of an open file, read in large blocks: each comes whole, with its "\n" when it has one, however
/// long it is (the buffer grows to the longest line). A last line without a line end is a line too. Owns nothing
/// but its buffer; the caller keeps the file open and closes it.
class FileLines {
public:
    /// Shown the start of a line that has outgrown the buffer, before the buffer grows: false ends the reading.
    /// A scanner refuses there what it would refuse in the whole line, so that a file that never ends a line
    /// (a device, a stream of zeros) is not read for ever.
    using LongLineCheck = std::function<bool(std::string_view lineStart)>;

    explicit FileLines(std::FILE* file, LongLineCheck check = {}) : file_(file), check_(std::move(check)) { }

    /// The next line, valid until the next call; false at the end of the file or when reading fails.
    bool next(std::string_view& line);
    /// Whether reading the file failed or the check ended it (rather than the end of the file).
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t blockSize = 1 << 16;

    std::FILE* file_;
    LongLineCheck check_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

} // namespace kpGeom
