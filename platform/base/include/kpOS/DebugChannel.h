#pragma once

#include <kp/Export.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kpOS {

/// A channel of diagnostic lines (operation names, sizes, timings), printf-style.
///
/// The lines go to a sink that the host installs; without one the channel is silent and formats nothing, so
/// diagnostics cost nothing unless someone listens. The lines are diagnostics, not an interface to parse.
/// Lines may come from any thread; the sink is called one line at a time.
class KPGEOM_API DebugChannel {
public:
    using Sink = std::function<void(const char* text)>;

    DebugChannel();
    ~DebugChannel();
    DebugChannel(const DebugChannel&) = delete;
    DebugChannel& operator=(const DebugChannel&) = delete;

    /// Installs the host's sink; an empty function removes it.
    void setSink(Sink sink);
    /// Whether a sink is installed: callers may skip costly preparation of a line without one.
    bool hasSink() const { return hasSink_.load(std::memory_order_acquire); }

    /// Formats the line (numbers with a decimal point in every locale) and hands it to the sink; nothing without
    /// a sink. The text is passed as formatted: a line end is the format's own.
    KPGEOM_PRINTF(2, 3)
    void print(const char* format, ...);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::atomic<bool> hasSink_ {false};
};

} // namespace kpOS
