#pragma once

// The base layer's contact with the operating system and the C library's locale. Each topic has a file of its own
// that holds its Windows form and the other (CLocaleFormat.cpp, NativeFile.cpp, PoolThread.cpp, and HugePages.cpp
// for memory mapped apart, whose interface is public in kpOS/HugePages.h); the local time and the library's entry
// point on Windows are in LocalTime.cpp and DllMain.cpp.

#include <kpString/IString.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kpOS {

/// printf-style formatting with the "C" locale's numbers, whatever locale the host has set.
void formatInCLocale(std::string& out, const char* format, std::va_list arguments);

/// The system's form of a file name, for file streams.
std::filesystem::path nativePath(const kpString::IString& name);

/// Opens a file by its Unicode name.
std::FILE* openFile(const kpString::IString& name, const char* mode);

/// A thread of the library's pool, running `work`.
///
/// Windows destroys a library's static objects under the loader's lock, where no thread can be joined, and may do so
/// while a host unloads the library. There a pool thread holds the library loaded until `work` has returned, `join`
/// does not wait, and the pool lets its threads end by themselves once idle (`endsWhenIdle`). Elsewhere `join` waits
/// for `work` to return, as std::thread's does.
class PoolThread {
public:
    /// Whether the pool must let its threads end by themselves, since it can't join them.
    static constexpr bool endsWhenIdle =
#if defined(_WIN32)
        true;
#else
        false;
#endif

    /// @throws std::system_error when the system has no thread to spare
    explicit PoolThread(std::function<void()> work);
    PoolThread(PoolThread&&) noexcept;
    PoolThread& operator=(PoolThread&&) noexcept;
    PoolThread(const PoolThread&) = delete;
    PoolThread& operator=(const PoolThread&) = delete;
    /// Lets the thread run on where it has not been joined.
    ~PoolThread();

    void join();

    /// The system's thread, or what it is started with.
    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
};

} // namespace kpOS
