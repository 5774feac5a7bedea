#include <kpString/CString.h>
#include <kpString/IString.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Sets a locale with a decimal comma for the test's duration when the machine has one.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* saved = std::setlocale(LC_ALL, nullptr);
        saved_ = saved ? saved : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"})
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

TEST(CString, FormatsNumbersWithADecimalPointInEveryLocale)
{
    const DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char native[32];
    std::snprintf(native, sizeof native, "%.1f", 0.5);
    ASSERT_STREQ(native, "0,5") << "the locale should use a decimal comma";
    EXPECT_EQ(kpString::CString::format("%f s, %g, %.3e", 1.25, 0.5, 1500.0).str(), "1.250000 s, 0.5, 1.500e+03");
}

TEST(CString, FormatsLongTexts)
{
    const std::string word(1000, 'x');
    const auto text = kpString::CString::format("%s|%s|%d", word.c_str(), word.c_str(), 42);
    EXPECT_EQ(text.str(), word + "|" + word + "|42");
    EXPECT_EQ(kpString::CString::format("%s", "").length(), 0);
}

TEST(CString, OrdersByBytes)
{
    const kpString::less less;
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
        EXPECT_EQ(text.asUTF8().str(), bytes);
    }
}

} // namespace
