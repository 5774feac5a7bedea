#pragma once

#include <kp/Export.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kpOS {

/// Messages meant for the user of the host application, printf-style.
///
/// They go to a sink that the host installs; without one they are silent and format nothing. Messages may
/// come from any thread; the sink is called one message at a time.
class KPGEOM_API AppOutput {
public:
    enum class Kind { Info, Error };
    using Sink = std::function<void(Kind kind, const char* text)>;

    /// The one instance of the library.
    static AppOutput& getInstance();

    /// Installs the host's sink; an empty function removes it.
    void setSink(Sink sink);

    /// Formats the message (numbers with a decimal point in every locale) and hands it to the sink as `Info` or
    /// `Error`; nothing without a sink.
    KPGEOM_PRINTF(2, 3)
    void info(const char* format, ...);
    KPGEOM_PRINTF(2, 3)
    void error(const char* format, ...);

    AppOutput(const AppOutput&) = delete;
    AppOutput& operator=(const AppOutput&) = delete;

private:
    AppOutput();
    ~AppOutput();

    struct State;
    std::unique_ptr<State> state_;
    std::atomic<bool> hasSink_ {false};
};

} // namespace kpOS
