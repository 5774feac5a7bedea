#include "System.h"

#include <locale.h>
#if defined(_WIN32)
#include <stdio.h>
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

} // namespace kpOS
