#pragma once

#include <kp/Export.h>
#include <kpOS/DebugChannel.h>

namespace kpGeom {

/// The channel on which the library prints its diagnostic lines: operation names, sizes and timings. Silent
/// until the host installs a sink (`debugChannel().setSink(...)`).
KPGEOM_API kpOS::DebugChannel& debugChannel();

} // namespace kpGeom
