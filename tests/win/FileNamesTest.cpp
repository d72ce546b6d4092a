// File names between the program's Windows-1252 text and the file system's
// UTF-8 names: exact both ways, refused where Windows-1252 cannot hold the
// name, never approximated.
#include "platform/win/FileNames.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/CodePage.h"

using namespace std::string_literals;

namespace {

TEST(FileNames, EveryByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        const std::string ansi = "a" + std::string(1, static_cast<char>(b)) + "z";
        const std::string name = win::FileNameFromAnsi(ansi);
        win::AnsiString back = "untouched";
        ASSERT_TRUE(win::AnsiFromFileName(name, back)) << "byte " << b;
        EXPECT_EQ(back, ansi) << "byte " << b;
        // The name is the UTF-8 of the byte's character.
        const char16_t u = win::AnsiCharToUtf16(static_cast<unsigned char>(b));
        EXPECT_EQ(name.size(), 2 + (u < 0x80 ? 1u : u < 0x800 ? 2u : 3u)) << "byte " << b;
    }
}

TEST(FileNames, Conversions) {
    struct Case {
        std::string ansi, name;
    } cases[] = {
        {"m\xF3" "dulo.bpl", "m\xC3\xB3" "dulo.bpl"},
        {"/opt/Automa\xE7\xE3o/", "/opt/Automa\xC3\xA7\xC3\xA3o/"},
        {"\x80\x8A\x9F", "\xE2\x82\xAC\xC5\xA0\xC5\xB8"},
        {"\x81", "\xC2\x81"},  // unassigned: the C1 control of the same value
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::FileNameFromAnsi(c.ansi), c.name);
        win::AnsiString back;
        EXPECT_TRUE(win::AnsiFromFileName(c.name, back));
        EXPECT_EQ(back, c.ansi);
        EXPECT_EQ(win::AnsiFolderName(c.name), c.ansi);
    }
}

// Names Windows-1252 cannot hold, and bytes that are no UTF-8: refused, and
// shown in messages without approximation.
TEST(FileNames, RefusedNamesAndHowMessagesShowThem) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"/opt/\xC5\x81\xC3\xB3" "d\xC5\xBA/", "/opt/<U+0141>\xF3" "d<U+017A>/"},
        {"/opt/a\xE2\x88\x95" "b", "/opt/a<U+2215>b"},             // best fit would give "/"
        {"/opt/\xEF\xBC\xBC", "/opt/<U+FF3C>"},                      // and "\" here
        {"/srv/\xF0\x9F\x98\x80", "/srv/<U+1F600>"},
        {"/srv/x\xFFy", "/srv/x<FF>y"},                              // no UTF-8
        {"/srv/\xC3", "/srv/<C3>"},                                  // cut short
        {"/srv/\xC0\xAF", "/srv/<C0><AF>"},                          // overlong "/"
        {"/srv/\xED\xA0\x80", "/srv/<ED><A0><80>"},                  // a surrogate
    };
    for (const Case& c : cases) {
        win::AnsiString out = "untouched";
        EXPECT_FALSE(win::AnsiFromFileName(c.name, out)) << c.shown;
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(win::FileNameForMessage(c.name), c.shown);
        try {
            win::AnsiFolderName(c.name);
            ADD_FAILURE() << "an approximated folder for " << c.shown;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message, "The folder name \"" + c.shown + "\" holds characters that Windows-1252 cannot hold.");
        }
    }
    EXPECT_EQ(win::TextForMessage(u"a\u2215\U0001F600" + std::u16string(1, u'\xD800')), "a<U+2215><U+1F600><U+D800>");
}

}  // namespace
