#pragma once

// Files for the tests of the readers and writers, and the log of a mesh's change notices (`NoticeLog`).

#include <kpOS/Filename.h>

#include <NoticeLog.h>
#include <ScratchDir.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kpTest {

/// A scratch folder (`ScratchDir`) that names its files as the readers and writers take them.
class ScratchFolder {
public:
    const kpTest::ScratchDir& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_.file(name); }
    kpOS::Filename file(const std::string& name) const { return kpOS::Filename(path(name).c_str()); }

    /// Writes `text` byte for byte and returns the file's name.
    kpOS::Filename write(const std::string& name, const std::string& text) const
    {
        return kpOS::Filename(dir_.write(name, text).c_str());
    }

    /// The file's bytes; empty when it does not exist.
    std::string read(const std::string& name) const
    {
        std::ifstream in(dir_.pathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    ScratchDir dir_;
};

} // namespace kpTest
