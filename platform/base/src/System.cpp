#include "System.h"

#include <kpOS/LocalTime.h>

#include <system_error>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <locale.h>
#include <stdio.h>
#include <wchar.h>
#include <windows.h>
#else
#include <locale.h>
#endif

#include <chrono>
#include <ctime>

namespace kpOS {

namespace {

#if defined(_WIN32)
_locale_t cLocale()
{
    static const _locale_t locale = _create_locale(LC_NUMERIC, "C");
    return locale;
}

int formatInto(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    if (size == 0)
        return _vscprintf_l(format, cLocale(), arguments);
    return _vsnprintf_s_l(buffer, size, _TRUNCATE, format, cLocale(), arguments);
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// This C library writes at least three exponent digits ("1.5e+003"); every other writes at least two, as the C
// standard asks. A number's exponent of three digits that starts with 0 loses the 0, so that output is the same
// everywhere.
void standardExponents(std::string& text)
{
    for (std::size_t i = 1; i + 4 < text.size(); ++i) {
        const bool mantissaBefore = isDigit(text[i - 1]) || text[i - 1] == '.';
        const bool threeDigits =
            isDigit(text[i + 3]) && isDigit(text[i + 4]) && (i + 5 == text.size() || !isDigit(text[i + 5]));
        if ((text[i] == 'e' || text[i] == 'E') && mantissaBefore && (text[i + 1] == '+' || text[i + 1] == '-') &&
            text[i + 2] == '0' && threeDigits)
            text.erase(i + 2, 1);
    }
}
#else
// The calling thread switches to the "C" locale for the call only; the host's global locale is left alone.
class CLocaleScope {
public:
    CLocaleScope() : previous_(uselocale(cLocale())) { }
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }
    locale_t previous_;
};

int formatInto(char* buffer, std::size_t size, const char* format, std::va_list arguments)
{
    const CLocaleScope scope;
    return std::vsnprintf(buffer, size, format, arguments);
}
#endif

} // namespace

void formatInCLocale(std::string& out, const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    const int length = formatInto(nullptr, 0, format, arguments);
    if (length <= 0) {
        out.clear();
    } else {
        out.resize(static_cast<std::size_t>(length) + 1);
        formatInto(out.data(), out.size(), format, again);
        out.resize(static_cast<std::size_t>(length));
#if defined(_WIN32)
        standardExponents(out);
#endif
    }
    va_end(again);
}

std::filesystem::path nativePath(const kpString::IString& name)
{
#if defined(_WIN32)
    return std::filesystem::path(name.wstr());
#else
    // Names are bytes here; the UTF-8 form gives back the bytes the name was made from.
    return std::filesystem::path(name.asUTF8().str());
#endif
}

std::FILE* openFile(const kpString::IString& name, const char* mode)
{
#if defined(_WIN32)
    const kpString::IString wideMode(mode);
    return _wfopen(name.c_str(), wideMode.c_str());
#else
    return std::fopen(name.asUTF8().c_str(), mode);
#endif
}

std::string localTimestamp()
{
    using Clock = std::chrono::system_clock;
    const Clock::time_point now = Clock::now();
    const std::time_t seconds = Clock::to_time_t(now);
    std::tm local {};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char dateTime[64];
    char zone[64];
    if (std::strftime(dateTime, sizeof dateTime, "%Y-%m-%d %H:%M:%S", &local) == 0)
        dateTime[0] = '\0';
    if (std::strftime(zone, sizeof zone, "%Z", &local) == 0)
        zone[0] = '\0';
    int digits = 0;
    for (auto den = Clock::period::den; den > 1; den /= 10)
        ++digits;
    const auto ticks = (now - Clock::from_time_t(seconds)).count();
    std::string fraction = std::to_string(ticks < 0 ? 0 : ticks);
    if (fraction.size() < std::size_t(digits))
        fraction.insert(0, std::size_t(digits) - fraction.size(), '0');
    std::string stamp = dateTime;
    if (digits > 0)
        stamp.append(1, '.').append(fraction, 0, std::size_t(digits));
    return stamp.append(1, ' ').append(zone);
}

#if defined(_WIN32)
struct PoolThread::Handle {
    std::function<void()> work;
    HMODULE library = nullptr;
};

namespace {

DWORD WINAPI runPoolThread(void* argument)
{
    std::unique_ptr<PoolThread::Handle> handle(static_cast<PoolThread::Handle*>(argument));
    handle->work();
    const HMODULE library = handle->library;
    handle.reset();
    // Ends the thread and gives up its hold on the library in one call, so that no code of the library runs
    // after the library may be gone.
    FreeLibraryAndExitThread(library, 0);
}

} // namespace

PoolThread::PoolThread(std::function<void()> work)
{
    auto handle = std::make_unique<Handle>();
    handle->work = std::move(work);
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&runPoolThread), &handle->library))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "kpOS::PoolThread");
    const HMODULE library = handle->library;
    const HANDLE thread = CreateThread(nullptr, 0, runPoolThread, handle.get(), 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        FreeLibrary(library);
        throw std::system_error(static_cast<int>(error), std::system_category(), "kpOS::PoolThread");
    }
    // The thread owns its start record from here on.
    handle.release();
    CloseHandle(thread);
}

void PoolThread::join() { }
#else
struct PoolThread::Handle {
    std::thread thread;
};

PoolThread::PoolThread(std::function<void()> work) : handle_(std::make_unique<Handle>())
{
    handle_->thread = std::thread(std::move(work));
}

void PoolThread::join()
{
    if (handle_ && handle_->thread.joinable())
        handle_->thread.join();
}
#endif

PoolThread::PoolThread(PoolThread&&) noexcept = default;
PoolThread& PoolThread::operator=(PoolThread&&) noexcept = default;

PoolThread::~PoolThread()
{
#if !defined(_WIN32)
    if (handle_ && handle_->thread.joinable())
        handle_->thread.detach();
#endif
}

} // namespace kpOS

#if defined(_WIN32) && defined(KPGEOM_BUILDING)
// The library's entry point. It asks not to be told of threads starting and ending, which it has no use for.
extern "C" BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(library);
    return TRUE;
}
#endif
