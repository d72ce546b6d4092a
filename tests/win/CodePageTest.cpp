#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

using namespace std::string_literals;

namespace {

// Windows-1252 0x80-0x9F as Windows maps them; the five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) go to the C1 control of the
// same value.
const char16_t kWindows1252High[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

std::string AllBytes() {
    std::string s(256, '\0');
    for (int b = 0; b < 256; ++b) s[static_cast<size_t>(b)] = static_cast<char>(b);
    return s;
}

TEST(CodePage, HighRangeDecodesAsWindows1252) {
    for (int b = 0x80; b <= 0x9F; ++b) {
        EXPECT_EQ(win::AnsiCharToUtf16(static_cast<unsigned char>(b)), kWindows1252High[b - 0x80]) << "byte " << b;
    }
}

TEST(CodePage, EveryOtherByteDecodesToItsLatin1Value) {
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80 && b <= 0x9F) continue;
        EXPECT_EQ(win::AnsiCharToUtf16(static_cast<unsigned char>(b)), static_cast<char16_t>(b)) << "byte " << b;
    }
}

TEST(CodePage, StringDecodeMatchesCharDecode) {
    const std::string all = AllBytes();
    const std::u16string u = win::AnsiToUtf16(all);
    ASSERT_EQ(u.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(u[static_cast<size_t>(b)], win::AnsiCharToUtf16(static_cast<unsigned char>(b)));
}

TEST(CodePage, EveryByteRoundTrips) {
    const std::string all = AllBytes();
    EXPECT_EQ(win::Utf16ToAnsi(win::AnsiToUtf16(all)), all);
    for (int b = 0; b < 256; ++b) {
        const char16_t u = win::AnsiCharToUtf16(static_cast<unsigned char>(b));
        EXPECT_EQ(win::Utf16ToAnsi(std::u16string(1, u)), std::string(1, static_cast<char>(b))) << "byte " << b;
    }
}

// The three conversions side by side: best fit for text, no best fit, and
// exact or nothing for file names.
TEST(CodePage, BestFitNoBestFitAndExact) {
    struct Case {
        std::u16string in;
        std::string bestFit, noBestFit;
        bool exact;
    } cases[] = {
        {u"\u0100\u0141\u2212\uFF21", "AL-A", "????", false},  // close letters
        {u"\u2215\u2044\uFF0F\uFF3C\uFF02", "///\\\"", "?????", false},  // would name another path
        {u"\u4E2D", "?", "?", false},                         // no close letter
        {u"\u0080", "?", "?", false},                         // C1 controls other than the five
        {u"\u009F", "?", "?", false},
        {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D", true},
        {u"a\U0001F600b", "a??b", "a??b", false},              // each half of a pair
        {std::u16string(1, u'\xD800') + u"x", "?x", "?x", false},  // lone high surrogate
        {std::u16string(1, u'\xDC00'), "?", "?", false},            // lone low surrogate
        {u"S\u00E3o \u20AC \u2122?", "S\xE3o \x80 \x99?", "S\xE3o \x80 \x99?", true},
        {u"", "", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::Utf16ToAnsi(c.in), c.bestFit);
        EXPECT_EQ(win::Utf16ToAnsiNoBestFit(c.in), c.noBestFit);
        std::string exact = "untouched";
        EXPECT_EQ(win::Utf16ToAnsiExact(c.in, exact), c.exact);
        EXPECT_EQ(exact, c.exact ? c.noBestFit : "untouched");
    }
}

// Text in the locale's character set (strerror's, the engine's) into the
// system's Windows-1252: characters it holds exactly, "?" for the others,
// and a byte that is no character of the set kept as it stands.
TEST(AnsiFromLocale, DoConjuntoDoLocalParaWindows1252) {
    struct Case {
        const char* locale;
        std::string in, out;
    } cases[] = {
        {"pt_BR.UTF-8", "Arquivo ou diret\xC3\xB3rio inexistente", "Arquivo ou diret\xF3rio inexistente"},
        {"pt_BR.UTF-8", "N\xC3\xA3o \xC3\xA9 um diret\xC3\xB3rio", "N\xE3o \xE9 um diret\xF3rio"},
        {"pt_BR.UTF-8", "\xE2\x82\xAC \xE2\x84\xA2", "\x80 \x99"},           // held by Windows-1252
        {"pt_BR.UTF-8", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80", "?\xF3" "d? ?"},  // not held
        {"pt_BR.UTF-8", "S\xE3o /dados", "S\xE3o /dados"},    // already Windows-1252: kept
        {"pt_BR.UTF-8", "\xC3", "\xC3"},                       // cut short: kept
        {"pt_BR.UTF-8", "\xED\xA0\x80", "\xED\xA0\x80"},      // a surrogate is no UTF-8
        {"pt_BR", "Arquivo ou diret\xF3rio inexistente", "Arquivo ou diret\xF3rio inexistente"},
        {"pt_BR", "\x80\xA4", "?\xA4"},                       // a C1 control, the currency sign
        {"C.UTF-8", "No such file or directory", "No such file or directory"},
    };
    const std::string before = setlocale(LC_ALL, nullptr);
    for (const Case& c : cases) {
        ASSERT_NE(setlocale(LC_ALL, c.locale), nullptr) << c.locale << " is not installed";
        EXPECT_EQ(win::AnsiFromLocale(c.in), c.out) << c.locale << ": " << c.in;
    }
    ASSERT_NE(setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);
    EXPECT_EQ(win::SysErrorMessage(ENOENT), "Arquivo ou diret\xF3rio inexistente");
    setlocale(LC_ALL, before.c_str());
}

}  // namespace
