#include "System.h"

#include <kpOS/LocalTime.h>

#if defined(_WIN32)
#include <locale.h>
#include <stdio.h>
#include <wchar.h>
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

} // namespace kpOS
