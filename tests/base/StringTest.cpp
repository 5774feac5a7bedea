/*
 * Checks the text formatting, byte order and UTF-8 conversion of kpString, and its number reading.
 * Formatting and reading have to use a decimal point whatever the C locale says, so one test of
 * each runs under a locale with a decimal comma where there is one. The number readers return how
 * many characters they used and write the value through a reference; a return of 0 means that
 * nothing was read and the variable keeps its old content.
 */
#include <kpString/CString.h>
#include <kpString/IString.h>
#include <kpString/Number.h>

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using kpTest::DecimalCommaLocale;

TEST(CString, FormatsNumbersWithADecimalPointInEveryLocale)
{
    const DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char native[32];
    // The runtime's own output shows that the comma locale is in force; without this, the check
    // below could pass in the C locale and prove nothing.
    std::snprintf(native, sizeof native, "%.1f", 0.5);
    ASSERT_STREQ(native, "0,5") << "the locale should use a decimal comma";
    EXPECT_EQ(kpString::CString::format("%f s, %g, %.3e", 1.25, 0.5, 1500.0).str(), "1.250000 s, 0.5, 1.500e+03");
}

TEST(CString, FormatsLongTexts)
{
    // The formatted text has 1000 + 1 + 1000 + 1 + 2 = 2004 characters, too many for a small fixed
    // buffer.
    const std::string word(1000, 'x');
    const auto text = kpString::CString::format("%s|%s|%d", word.c_str(), word.c_str(), 42);
    EXPECT_EQ(text.str(), word + "|" + word + "|42");
    EXPECT_EQ(kpString::CString::format("%s", "").length(), 0);
}

TEST(CString, OrdersByBytes)
{
    const kpString::less less;
    // B is byte 0x42 and a is 0x61, so capitals come first, unlike in a dictionary.
    EXPECT_TRUE(less(kpString::CString("B"), kpString::CString("a")));
    EXPECT_TRUE(less(kpString::CString("ab"), kpString::CString("abc")));
    EXPECT_FALSE(less(kpString::CString("abc"), kpString::CString("abc")));
    EXPECT_EQ(kpString::plus(kpString::CString("uvs"), kpString::CString("2")).str(), "uvs2");
}

TEST(IString, RoundTripsUTF8)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"ascii", "mesh.obj", L"mesh.obj"},
        {"two bytes", "M\xC3\xBCll", L"M\u00FCll"},
        {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kpString::IString text(c.utf8.c_str());
        // Where wchar_t has 16 bits, the four-byte case is a surrogate pair; the wide literal
        // follows the platform, so the comparison holds either way.
        EXPECT_EQ(text.wstr(), c.wide);
        EXPECT_EQ(text.asUTF8().str(), c.utf8);
        EXPECT_EQ(kpString::IString(c.wide).asMultibyte().str(), c.utf8);
    }
}

TEST(IString, KeepsBytesThatAreNotUTF8)
{
    // Latin-1 text, a truncated sequence, an overlong form and an encoded surrogate come back byte for byte.
    for (const std::string bytes : {"M\xFCll", "abc\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xFF\xFE"}) {
        const kpString::IString text(bytes.c_str());
        // Replacing the undecodable byte FC by U+FFFD would return the bytes EF BF BD instead.
        EXPECT_EQ(text.asUTF8().str(), bytes);
    }
}

} // namespace

TEST(Number, ReadsTheLongestNumberInEveryLocale)
{
    // Without such a locale on the machine this test is not skipped but runs in the locale in
    // force.
    const DecimalCommaLocale locale;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        int used;
        double value;
    };
    // Reading stops at the first character that does not fit, so a comma ends the number even
    // where the locale uses one. Values out of range still count as read: 1e400 gives infinity
    // with 5 characters used, and 1e-400 gives zero with 6.
    for (const Case& c : {Case {"1.5 2", 3, 1.5}, Case {"+2.5e3x", 6, 2500.0}, Case {"-0.25", 5, -0.25},
             Case {".5", 2, 0.5}, Case {"7.", 2, 7.0}, Case {"1e400", 5, inf}, Case {"-1e400", 6, -inf},
             Case {"1e-400", 6, 0.0}, Case {"0.5e-330", 8, 0.0}, Case {"Inf", 3, inf}, Case {"1,5", 1, 1.0}}) {
        SCOPED_TRACE(c.text);
        double value = -99.0;
        EXPECT_EQ(kpString::readDouble(c.text, value), c.used);
        EXPECT_EQ(value, c.value);
    }
    double nan = 0.0;
    // Kept out of the table because NaN is not equal to itself.
    EXPECT_EQ(kpString::readDouble("nan", nan), 3);
    EXPECT_TRUE(std::isnan(nan));
    for (const char* text : {"", "x1", "+-1", "++1", "-", "."}) {
        double value = -99.0;
        EXPECT_EQ(kpString::readDouble(text, value), 0) << text;
        EXPECT_EQ(value, -99.0);
    }
}

TEST(Number, ReadsWhatTheCRuntimeReads)
{
    // In the C locale the runtime's strtod is the reference, hexadecimal forms included: the same characters
    // used and the same value, bit for bit.
    const char* const texts[] = {"0x10", "0x1p1", "-0x1.8p+1", "+0X.8", "0xA.Bp-3 1", "0x1P", "0x1p-", "0x", "0xg",
        "0x.p1", "-0x", "0x1p-1074", "0x1p-1080", "-0x1p-1080", "0x1p1024", "-0xffp2000", "0x1.fffffffffffff8p1023",
        "0x123456789abcdef0123", "1e5", "1e", "-.5e-3x", "infinity", "-INF", "nan(12)", "0x0p0", "00x1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        char* end = nullptr;
        // strtod follows the locale; under a decimal comma it would stop at the point and be no
        // reference.
        const double expected = std::strtod(text, &end);
        double value = -99.0;
        // An incomplete tail is given back: "0x" uses one character, the zero, and "0x1p-" uses
        // three.
        EXPECT_EQ(kpString::readDouble(text, value), end - text);
        // Numbers are compared by their bits, so a lost sign of zero shows, as in "-0x1p-1080",
        // which underflows to -0.0. For NaN the bits are left open.
        if (end == text)
            EXPECT_EQ(value, -99.0);
        else if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(value));
        else
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
    }
}

TEST(Number, ReadsIntegersOnlyWithinRange)
{
    struct Case {
        const char* text;
        int used;
        int value;
    };
    // An integer that does not fit is refused with 0 characters used, not clamped, unlike the
    // doubles above that become infinite. The smallest int is written as a difference because
    // 2147483648 does not fit an int.
    for (const Case& c : {Case {"12 3", 2, 12}, Case {"+7/", 2, 7}, Case {"-2147483648", 11, -2147483647 - 1},
             Case {"2147483647", 10, 2147483647}, Case {"2147483648", 0, -99}, Case {"99999999999", 0, -99},
             Case {"x", 0, -99}, Case {"+-3", 0, -99}}) {
        SCOPED_TRACE(c.text);
        int value = -99;
        EXPECT_EQ(kpString::readInt(c.text, value), c.used);
        EXPECT_EQ(value, c.value);
    }
}
