#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

TEST(Trim, RemoveSoBrancosECaracteresDeControle) {
    struct Case { std::string in, both, left, right; } cases[] = {
        {"  a  ", "a", "a  ", "  a"},
        {"\t\r\n\x01\x1f" "a b\x7f \x1a", "a b\x7f", "a b\x7f \x1a", "\t\r\n\x01\x1f" "a b\x7f"},
        {"\0a\0"s, "a", "a\0"s, "\0a"s},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // 0xA0 sorts above the blank
        {"\xE9", "\xE9", "\xE9", "\xE9"},
        {"", "", "", ""},
        {" \t ", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtl::Trim(c.in), c.both);
        EXPECT_EQ(rtl::TrimLeft(c.in), c.left);
        EXPECT_EQ(rtl::TrimRight(c.in), c.right);
    }
}

TEST(StrToInt, Converte) {
    struct Case { const char* in; std::int32_t out; } cases[] = {
        {"0", 0}, {"123", 123}, {"-45", -45}, {"+7", 7}, {"  12", 12}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"$FF", 255}, {"$ff", 255}, {"$0", 0}, {"$00", 0}, {"$7FFFFFFF", INT32_MAX},
        {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"-$10", -16}, {"0x1F", 31}, {"0X1f", 31},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::StrToInt(c.in), c.out) << c.in;
}

TEST(StrToInt, RecusaComOTextoDoRuntime) {
    const char* cases[] = {
        "", " ", "$", "$G1", "$ 1", "$-1", "$+1", "$1 ", "12a", "12 ", "1e3", "--1", "-", "+", "0x", "$0x1",
        "2147483648", "-2147483649", "$100000000", "99999999999999999999999", "$FFFFFFFFFFFFFFFFFFFF",
    };
    for (const char* in : cases) {
        try {
            rtl::StrToInt(in);
            ADD_FAILURE() << "no error for '" << in << "'";
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + std::string(in) + "' is not a valid integer value");
        }
    }
}

TEST(StrToInt, TextoDoErroDoParDaCifra) {
    try {
        rtl::StrToInt("$G1");
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "'$G1' is not a valid integer value");
    }
}

TEST(Texto, MaiusculasEMinusculasSoEmAscii) {
    EXPECT_EQ(rtl::UpperCase("abc\xE9Z1"), "ABC\xE9Z1");
    EXPECT_EQ(rtl::LowerCase("ABC\xC9z1"), "abc\xC9z1");
    EXPECT_TRUE(rtl::SameText("DataBase", "DATABASE"));
    EXPECT_FALSE(rtl::SameText("DataBase", "DataBase "));
    EXPECT_FALSE(rtl::SameText("\xE9", "\xC9"));
    EXPECT_EQ(rtl::IntToStr(-2147483648LL), "-2147483648");
}

}  // namespace
