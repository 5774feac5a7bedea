#include "System.h"

#if defined(_WIN32)
#include <locale.h>
#include <stdio.h>
#include <wchar.h>
#else
#include <locale.h>
#endif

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

} // namespace kpOS
