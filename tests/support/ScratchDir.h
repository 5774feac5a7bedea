#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kpTest {

// A fresh directory under the system's temporary directory for the files of one test, removed with everything
// in it when the object goes.
class ScratchDir {
public:
    ScratchDir()
    {
        static std::atomic<int> counter {0};
        path_ = std::filesystem::temp_directory_path() /
            ("kpGeomTest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path of `name`, UTF-8 text, in the directory.
    std::filesystem::path pathOf(std::string_view name) const
    {
        return path_ / std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size());
    }

    // The path of `name` in the directory, as UTF-8 text.
    std::string file(std::string_view name) const
    {
        const std::u8string text = pathOf(name).u8string();
        return std::string(text.begin(), text.end());
    }

    // Writes `content` byte for byte into `name` and returns its path.
    std::string write(std::string_view name, std::string_view content) const
    {
        std::ofstream(pathOf(name), std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return file(name);
    }

private:
    std::filesystem::path path_;
};

} // namespace kpTest
