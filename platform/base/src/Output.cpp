/*
 * Sends formatted messages to a callback that can be replaced at run time. Both classes keep the
 * callback and its mutex in a State, and a separate atomic flag lets a print return at once when
 * no callback is set. Setting and calling share the mutex, so a replaced sink is no longer running
 * once setSink() returns.
 */
#include <kpOS/AppOutput.h>
#include <kpOS/DebugChannel.h>

#include "System.h"

#include <mutex>
#include <string>

namespace kpOS {

namespace {

// Formats only for a listening sink, and calls the sink one text at a time.
template <class Sink, class... Leading>
void emitTo(std::mutex& mutex, const Sink& sink, const char* format, std::va_list arguments, Leading... leading)
{
    // Formatting needs no lock. The mutex is not recursive, so a sink must not print to the object
    // that is calling it.
    std::string text;
    formatInCLocale(text, format, arguments);
    const std::lock_guard lock(mutex);
    // The sink may have been removed since the caller looked at the flag.
    if (sink)
        sink(leading..., text.c_str());
}

template <class Sink> void install(std::mutex& mutex, Sink& installed, Sink sink, std::atomic<bool>& hasSink)
{
    const std::lock_guard lock(mutex);
    installed = std::move(sink);
    hasSink.store(static_cast<bool>(installed), std::memory_order_release);
}

} // namespace

struct DebugChannel::State {
    std::mutex mutex;
    Sink sink;
};

DebugChannel::DebugChannel() : state_(std::make_unique<State>()) { }
DebugChannel::~DebugChannel() = default;

void DebugChannel::setSink(Sink sink)
{
    install(state_->mutex, state_->sink, std::move(sink), hasSink_);
}

void DebugChannel::print(const char* format, ...)
{
    if (!hasSink())
        return;
    std::va_list arguments;
    va_start(arguments, format);
    emitTo(state_->mutex, state_->sink, format, arguments);
    va_end(arguments);
}

struct AppOutput::State {
    std::mutex mutex;
    Sink sink;
};

AppOutput::AppOutput() : state_(std::make_unique<State>()) { }
AppOutput::~AppOutput() = default;

AppOutput& AppOutput::getInstance()
{
    // Made on the first call, and only once even if several threads arrive together.
    static AppOutput instance;
    return instance;
}

void AppOutput::setSink(Sink sink)
{
    install(state_->mutex, state_->sink, std::move(sink), hasSink_);
}

void AppOutput::info(const char* format, ...)
{
    if (!hasSink_.load(std::memory_order_acquire))
        return;
    std::va_list arguments;
    va_start(arguments, format);
    emitTo(state_->mutex, state_->sink, format, arguments, Kind::Info);
    va_end(arguments);
}

void AppOutput::error(const char* format, ...)
{
    if (!hasSink_.load(std::memory_order_acquire))
        return;
    std::va_list arguments;
    va_start(arguments, format);
    emitTo(state_->mutex, state_->sink, format, arguments, Kind::Error);
    va_end(arguments);
}

} // namespace kpOS
