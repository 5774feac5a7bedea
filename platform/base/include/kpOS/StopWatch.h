#pragma once

#include <chrono>

namespace kpOS {

/// Measures wall-clock time in seconds from its construction.
class StopWatch {
public:
    StopWatch() : start_(Clock::now()) { }

    /// Seconds since the start; the watch stops, and later calls return the same value until `start` or `clear`.
    double stop()
    {
        if (running_) {
            stopped_ = Clock::now();
            running_ = false;
        }
        return seconds(stopped_);
    }

    /// Seconds since the start, and restarts from zero.
    double clear()
    {
        const auto now = Clock::now();
        const double elapsed = seconds(running_ ? now : stopped_);
        start_ = now;
        running_ = true;
        return elapsed;
    }

    /// Starts again from zero.
    void start()
    {
        start_ = Clock::now();
        running_ = true;
    }

    /// Seconds since the start, without stopping.
    double elapsed() const { return seconds(running_ ? Clock::now() : stopped_); }

private:
    using Clock = std::chrono::steady_clock;

    double seconds(Clock::time_point end) const { return std::chrono::duration<double>(end - start_).count(); }

    Clock::time_point start_;
    Clock::time_point stopped_ {};
    bool running_ = true;
};

} // namespace kpOS
