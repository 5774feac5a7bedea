/*
 * Splits and joins file paths as plain text, without asking the file system whether anything
 * exists. The splitting methods all start from the last separator, so "a/b.txt" gives "a", "b.txt"
 * and "b". Opening and native conversion are passed on to the functions declared in System.h.
 */
#include <kpOS/File.h>
#include <kpOS/Filename.h>

#include "System.h"

namespace kpOS {

namespace {

bool isSeparator(wchar_t c)
{
#if defined(_WIN32)
    return c == L'/' || c == L'\\';
#else
    return c == L'/';
#endif
}

// Position of the last separator, or npos.
std::size_t lastSeparator(const std::wstring& name)
{
    // Counts one above the index, so the unsigned counter ends at 0 without wrapping and an empty
    // name gives npos.
    for (std::size_t i = name.size(); i > 0; --i)
        if (isSeparator(name[i - 1]))
            return i - 1;
    return std::wstring::npos;
}

} // namespace

Filename Filename::join(const kpString::IString& directory, const kpString::IString& name)
{
    if (directory.empty())
        return Filename(name);
    const std::wstring& dir = directory.wstr();
    if (isSeparator(dir.back()))
        return Filename(directory + name);
    return Filename(directory + kpString::IString(L"/") + name);
}

kpString::IString Filename::dirname() const
{
    const std::wstring& name = name_.wstr();
    std::size_t end = lastSeparator(name);
    if (end == std::wstring::npos)
        return kpString::IString(L".");
    // "a//b" has the directory "a"; "/b" has the root.
    while (end > 0 && isSeparator(name[end - 1]))
        --end;
    // Only separators stood before the name, so the first of them is kept as the root: "//b" gives
    // "/".
    if (end == 0)
        return kpString::IString(name.substr(0, 1));
    return kpString::IString(name.substr(0, end));
}

kpString::IString Filename::basename() const
{
    const std::wstring& name = name_.wstr();
    const std::size_t separator = lastSeparator(name);
    return kpString::IString(separator == std::wstring::npos ? name : name.substr(separator + 1));
}

kpString::IString Filename::baseTrunk() const
{
    // Copied because the string returned by basename() lasts only for this statement.
    const std::wstring base = basename().wstr();
    const std::size_t dot = base.rfind(L'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::wstring::npos || dot == 0)
        return kpString::IString(base);
    return kpString::IString(base.substr(0, dot));
}

std::filesystem::path Filename::nativePath() const
{
    return kpOS::nativePath(name_);
}

std::FILE* fopen(const kpString::IString& name, const char* mode)
{
    return openFile(name, mode);
}

} // namespace kpOS
