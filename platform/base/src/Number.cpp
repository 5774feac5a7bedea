#include <kpString/Number.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kpString {

namespace {

// from_chars takes no '+'; it is skipped when a digit or a point follows, so that "+-1" stays no number.
int signPrefix(std::string_view text)
{
    return text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+' ? 1 : 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The power of ten of the leading digit of a number in general form, saturated far beyond double's range.
std::int64_t decimalOrder(const char* p, const char* end)
{
    constexpr std::int64_t saturated = std::int64_t(1) << 40;
    std::int64_t order = 0;
    bool significant = false;
    for (; p < end && isDigit(*p); ++p) {
        significant = significant || *p != '0';
        if (significant && order < saturated)
            ++order;
    }
    if (p < end && *p == '.')
        for (++p; p < end && isDigit(*p); ++p) {
            significant = significant || *p != '0';
            if (!significant && order > -saturated)
                --order;
        }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        std::int64_t exponent = 0;
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min(saturated, exponent * 10 + (*p - '0'));
        order += negativeExponent ? -exponent : exponent;
    }
    return order;
}

} // namespace

int readDouble(std::string_view text, double& value)
{
    const int skip = signPrefix(text);
    const char* first = text.data() + skip;
    const char* last = text.data() + text.size();
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (end == first)
        return 0;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone out of range: the decimal order of the number tells overflow from
        // underflow.
        const bool negative = *first == '-';
        const double magnitude =
            decimalOrder(first + (negative ? 1 : 0), end) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = negative ? -magnitude : magnitude;
    } else {
        value = parsed;
    }
    return static_cast<int>(end - text.data());
}

int readInt(std::string_view text, int& value)
{
    const int skip = signPrefix(text);
    const char* first = text.data() + skip;
    int parsed = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), parsed);
    if (end == first || error != std::errc())
        return 0;
    value = parsed;
    return static_cast<int>(end - text.data());
}

} // namespace kpString
