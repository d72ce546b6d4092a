// Windows-1252 as MultiByteToWideChar and WideCharToMultiByte give it, for
// all 256 bytes and all 65,536 code units, against win::AnsiToUtf16 and the
// three conversions to 8-bit text (and so against the checked-in table that
// tools/cp1252-table.sh made).
#include <gtest/gtest.h>

#include <string>

#include "platform/win/CodePage.h"
#include "tests/windows/Wine.h"

namespace {

std::u16string Unit(unsigned u) { return std::u16string(1, static_cast<char16_t>(u)); }

std::string Utf16Bytes(std::u16string_view s) {
    std::string b;
    for (char16_t c : s) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return b;
}

TEST(PaginaDeCodigoContraOWindows, TodosOsBytesETodasAsUnidades) {
    // Texts of several units: pairs, lone halves, mixed.
    const std::u16string texts[] = {
        u"a\U0001F600b", u"\U00010000\U0010FFFF", std::u16string(1, u'\xD800') + u"x", std::u16string(1, u'\xDFFF'),
        std::u16string{u'\xDC00', u'\xD800'}, u"S\u00E3o Paulo \u2212 \u0141\u00F3d\u017A \uFF21\uFF0F", u"",
    };
    std::vector<std::string> commands = {"M", "W 0", "W 400"};
    for (const auto& t : texts) {
        commands.push_back("w 0 " + wine::Hex(Utf16Bytes(t)));
        commands.push_back("w 400 " + wine::Hex(Utf16Bytes(t)));
    }
    const std::vector<std::string> a = wine::Probe(commands);
    ASSERT_EQ(a.size(), commands.size());

    // Bytes to UTF-16.
    for (unsigned b = 0; b < 256; ++b) {
        const std::string windows = a[0].substr(b * 5, 4);
        char mine[8];
        std::snprintf(mine, sizeof mine, "%04x", unsigned(win::AnsiCharToUtf16(static_cast<unsigned char>(b))));
        EXPECT_EQ(mine, windows) << "byte " << b;
    }
    // Each code unit, with best fit and without.
    ASSERT_EQ(a[1].size(), 0x20000u);
    ASSERT_EQ(a[2].size(), 0x20000u);
    int differ = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
        const std::string bestFit = wine::Unhex(a[1].substr(u * 2, 2)), noBestFit = wine::Unhex(a[2].substr(u * 2, 2));
        std::string exact = "none";
        const bool held = win::Utf16ToAnsiExact(Unit(u), exact);
        if (win::Utf16ToAnsi(Unit(u)) != bestFit || win::Utf16ToAnsiNoBestFit(Unit(u)) != noBestFit ||
            held != (noBestFit != "?" || u == '?') || (held && exact != noBestFit)) {
            if (++differ <= 20) ADD_FAILURE() << "code unit U+" << std::hex << u;
        }
    }
    EXPECT_EQ(differ, 0) << "code units that convert otherwise than on Windows";
    // Texts.
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(wine::Hex(win::Utf16ToAnsi(texts[i])), a[3 + 2 * i]) << "text " << i;
        EXPECT_EQ(wine::Hex(win::Utf16ToAnsiNoBestFit(texts[i])), a[4 + 2 * i]) << "text " << i;
    }
}

}  // namespace
