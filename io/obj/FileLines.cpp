/*
 * Cuts a file into lines from a single buffer, in which begin_ to end_ marks what has been read
 * but not yet handed out. Only when that stretch holds no line end is it moved to the front and
 * more read behind it, which overwrites lines returned earlier.
 */
#include "obj/FileLines.h"

#include <algorithm>
#include <cstring>

namespace kpGeom {

bool FileLines::next(std::string_view& line)
{
    std::size_t searched = begin_;
    for (;;) {
        char* data = buffer_.data();
        const void* found = end_ > searched ? std::memchr(data + searched, '\n', end_ - searched) : nullptr;
        if (found) {
            const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
            line = std::string_view(data + begin_, stop - begin_);
            begin_ = stop;
            return true;
        }
        if (atEnd_) {
            if (begin_ == end_)
                return false;
            line = std::string_view(data + begin_, end_ - begin_);
            begin_ = end_;
            return true;
        }
        // The unfinished line moves to the front; the buffer doubles only when that line fills it.
        const std::size_t pending = end_ - begin_;
        if (begin_ > 0 && pending > 0)
            std::memmove(data, data + begin_, pending);
        // The pending bytes are known to hold no line end, so the next search starts behind them.
        searched = pending;
        begin_ = 0;
        end_ = pending;
        if (end_ == buffer_.size()) {
            if (check_ && end_ > 0 && !check_(std::string_view(data, end_))) {
                failed_ = true;
                return false;
            }
            // The sizes run 0, 65536, 131072 and so on.
            buffer_.resize(std::max(blockSize, 2 * buffer_.size()));
        }
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        if (got == 0) {
            atEnd_ = true;
            // At a plain end of file the loop runs once more, to hand out a last line without a
            // line end.
            failed_ = std::ferror(file_) != 0;
            if (failed_)
                return false;
        }
        end_ += got;
    }
}

} // namespace kpGeom
