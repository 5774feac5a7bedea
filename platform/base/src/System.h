#pragma once

// The base layer's only contact with the operating system and the C library's locale: everything that differs
// between Windows and other systems is in System.cpp.

#include <kpString/IString.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kpOS {

/// printf-style formatting with the "C" locale's numbers, whatever locale the host has set.
void formatInCLocale(std::string& out, const char* format, std::va_list arguments);

/// The system's form of a file name, for file streams.
std::filesystem::path nativePath(const kpString::IString& name);

/// Opens a file by its Unicode name.
std::FILE* openFile(const kpString::IString& name, const char* mode);

} // namespace kpOS
