/*
 * Formats the current local time as one line of date, time, fraction of a second and zone name,
 * with as many fraction digits as the system clock's tick allows.
 */
#include <kpOS/LocalTime.h>

#include <chrono>
#include <ctime>

namespace kpOS {

std::string localTimestamp()
{
    using Clock = std::chrono::system_clock;
    const Clock::time_point now = Clock::now();
    const std::time_t seconds = Clock::to_time_t(now);
    std::tm local {};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char dateTime[64];
    char zone[64];
    // On 0 the buffer's contents are unspecified, so it is made an empty string.
    if (std::strftime(dateTime, sizeof dateTime, "%Y-%m-%d %H:%M:%S", &local) == 0)
        dateTime[0] = '\0';
    if (std::strftime(zone, sizeof zone, "%Z", &local) == 0)
        zone[0] = '\0';
    int digits = 0;
    for (auto den = Clock::period::den; den > 1; den /= 10)
        ++digits;
    // A to_time_t that rounds up makes this negative; it then counts as 0.
    const auto ticks = (now - Clock::from_time_t(seconds)).count();
    std::string fraction = std::to_string(ticks < 0 ? 0 : ticks);
    // With 9 digits, 1234567 ticks become 001234567.
    if (fraction.size() < std::size_t(digits))
        fraction.insert(0, std::size_t(digits) - fraction.size(), '0');
    std::string stamp = dateTime;
    if (digits > 0)
        stamp.append(1, '.').append(fraction, 0, std::size_t(digits));
    return stamp.append(1, ' ').append(zone);
}

} // namespace kpOS
