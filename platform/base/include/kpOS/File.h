#pragma once

#include <kp/Export.h>
#include <kpString/IString.h>

#include <cstdio>

namespace kpOS {

/// Opens a file by its Unicode name with the C library's modes ("r", "w", "rb", ...); null when it cannot.
KPGEOM_API std::FILE* fopen(const kpString::IString& name, const char* mode);

} // namespace kpOS
