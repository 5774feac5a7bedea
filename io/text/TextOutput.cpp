#include "TextOutput.h"

#include <kpOS/File.h>

namespace kpGeom {

namespace {

constexpr std::size_t blockSize = 1 << 16;

} // namespace

// Binary, so that every system gets the same bytes: a text stream on Windows would end each line with "\r\n".
TextOutput::TextOutput(const kpOS::Filename& file) : file_(kpOS::fopen(file.name(), "wb"))
{
    failed_ = file_ == nullptr;
    buffer_.resize(blockSize);
}

TextOutput::~TextOutput()
{
    close();
}

void TextOutput::makeRoom(std::size_t count)
{
    flush();
    if (count > buffer_.size())
        buffer_.resize(count);
}

void TextOutput::flush()
{
    if (file_ && used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_)
        failed_ = true;
    used_ = 0;
}

bool TextOutput::close()
{
    if (!file_)
        return false;
    flush();
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace kpGeom
