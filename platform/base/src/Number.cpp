#include <kpString/Number.h>

#include <algorithm>
#include <bit>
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

// The signed exponent written after an exponent's mark ('e' or 'p'), saturated at ±saturated.
std::int64_t exponentAfterMark(const char* p, const char* end, std::int64_t saturated)
{
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    std::int64_t exponent = 0;
    for (; p < end && isDigit(*p); ++p)
        exponent = std::min(saturated, exponent * 10 + (*p - '0'));
    return negative ? -exponent : exponent;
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
    if (p < end && (*p == 'e' || *p == 'E'))
        order += exponentAfterMark(p + 1, end, saturated);
    return order;
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexDigitValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The power of two of the leading bit of a hexadecimal number after its "0x", saturated far beyond double's range.
std::int64_t binaryOrder(const char* p, const char* end)
{
    constexpr std::int64_t saturated = std::int64_t(1) << 40;
    std::int64_t order = 0;
    bool significant = false;
    for (; p < end && isHexDigit(*p); ++p) {
        if (significant) {
            order = std::min(saturated, order + 4);
        } else if (*p != '0') {
            significant = true;
            order = std::bit_width(unsigned(hexDigitValue(*p)));
        }
    }
    if (p < end && *p == '.')
        for (++p; p < end && isHexDigit(*p); ++p) {
            if (significant)
                continue;
            if (*p != '0') {
                significant = true;
                order += std::bit_width(unsigned(hexDigitValue(*p))) - 4;
            } else {
                order = std::max(-saturated, order - 4);
            }
        }
    if (p < end && (*p == 'p' || *p == 'P'))
        order += exponentAfterMark(p + 1, end, saturated);
    return order;
}

// The length of a "0x" or "0X" that a hexadecimal number follows: a hexadecimal digit, or a point and one.
int hexPrefix(const char* p, const char* end)
{
    if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X'))
        return 0;
    if (isHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && isHexDigit(p[3])))
        return 2;
    return 0;
}

} // namespace

// As the C runtime's strtod in the C locale: decimal and hexadecimal numbers ("0x1.8p3" is 12), infinities and
// NaNs. Hexadecimal forms go to from_chars without their sign and prefix, which it does not take.
int readDouble(std::string_view text, double& value)
{
    const int skip = signPrefix(text);
    const char* first = text.data() + skip;
    const char* last = text.data() + text.size();
    const bool negative = first < last && *first == '-';
    const char* digits = first + (negative ? 1 : 0);
    const int hex = hexPrefix(digits, last);
    const char* parseFrom = hex > 0 ? digits + hex : first;
    double parsed = 0.0;
    const auto [end, error] = hex > 0 ? std::from_chars(parseFrom, last, parsed, std::chars_format::hex)
                                      : std::from_chars(parseFrom, last, parsed, std::chars_format::general);
    if (end == parseFrom)
        return 0;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone out of range: the order of the number tells overflow from underflow.
        const std::int64_t order = hex > 0 ? binaryOrder(parseFrom, end) : decimalOrder(digits, end);
        const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = negative ? -magnitude : magnitude;
    } else {
        value = hex > 0 && negative ? -parsed : parsed;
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
