/*
 * Gives callers one shared debug channel, constructed on the first call.
 */
#include <kpMesh/Diagnostics.h>

namespace kpGeom {

kpOS::DebugChannel& debugChannel()
{
    static kpOS::DebugChannel channel;
    return channel;
}

} // namespace kpGeom
