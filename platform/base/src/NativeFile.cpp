#include "System.h"

#if defined(_WIN32)
#include <stdio.h>
#include <wchar.h>
#endif

namespace kpOS {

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
