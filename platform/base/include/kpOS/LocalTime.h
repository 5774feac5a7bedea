#pragma once

#include <kp/Export.h>

#include <string>

namespace kpOS {

/// The local date and time now, as "2026-12-29 10:12:13.123456789 CET": the fraction of a second to the clock's
/// resolution, then the abbreviation of the time zone (nothing where the system gives none). The same in every
/// locale.
KPGEOM_API std::string localTimestamp();

} // namespace kpOS
