/*
 * Builds strings from printf-style formats through `formatInCLocale`, so the host's locale doesn't
 * change the decimal point; a failed format gives an empty string.
 */
#include <kpString/CString.h>

#include "System.h"

namespace kpString {

CString CString::format(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    CString result = formatV(format, arguments);
    va_end(arguments);
    return result;
}

CString CString::formatV(const char* format, std::va_list arguments)
{
    CString result;
    kpOS::formatInCLocale(result.text_, format, arguments);
    return result;
}

} // namespace kpString
