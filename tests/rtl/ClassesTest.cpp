#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rtl::TStringList;

TEST(TextoDoStringList, CadaLinhaTerminaComCrLf) {
    EXPECT_EQ((TStringList{"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(TStringList().Text(), "");
}

TEST(TextoDoStringList, SetTextQuebraEmCadaFimDeLinha) {
    struct Case { const char* in; TStringList out; } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {"one", {"one"}},
    };
    for (const auto& c : cases) {
        TStringList l{"stale"};
        l.SetText(c.in);
        EXPECT_EQ(l, c.out) << c.in;
    }
}

TEST(TextoDoStringList, IdaEVolta) {
    TStringList l{"SELECT 1", "  FROM X", ""};
    TStringList back;
    back.SetText(l.Text());
    EXPECT_EQ(back, l);
}

TEST(ValoresDoStringList, BuscaPeloNome) {
    TStringList l{"noequals", "Database=/a.fdb", "=anon", "user_name=SYSDBA", "USER_NAME=other", "Empty="};
    EXPECT_EQ(l.Values("DATABASE"), "/a.fdb");
    EXPECT_EQ(l.Values("User_Name"), "SYSDBA");   // first of a name
    EXPECT_EQ(l.Values("Empty"), "");
    EXPECT_EQ(l.IndexOfName("Empty"), 5);
    EXPECT_EQ(l.IndexOfName("noequals"), -1);     // a line without "=" has no name
    EXPECT_EQ(l.IndexOfName(""), 2);
    EXPECT_EQ(l.IndexOfName("Password"), -1);
    EXPECT_EQ(l.Values("Password"), "");
    EXPECT_EQ(l.Names(0), "");
    EXPECT_EQ(l.Names(1), "Database");
    EXPECT_EQ(l.ValueFromIndex(1), "/a.fdb");
    EXPECT_EQ(l.ValueFromIndex(0), "");
}

TEST(ValoresDoStringList, SetValuesAcrescentaTrocaEApaga) {
    TStringList l{"a=1", "b=2"};
    l.SetValues("B", "3");
    EXPECT_EQ(l, (TStringList{"a=1", "B=3"}));
    l.SetValues("c", "x=y");
    EXPECT_EQ(l, (TStringList{"a=1", "B=3", "c=x=y"}));
    EXPECT_EQ(l.Values("c"), "x=y");
    l.SetValues("A", "");
    EXPECT_EQ(l, (TStringList{"B=3", "c=x=y"}));
    l.SetValues("missing", "");
    EXPECT_EQ(l.Count(), 2);
}

TEST(IndiceDoStringList, ForaDosLimitesLevantaEListError) {
    TStringList l{"a", "b"};
    auto expectError = [](auto&& f, const char* text) {
        try {
            f();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const rtl::EStringListError& e) {
            EXPECT_EQ(e.Message, text);
        }
    };
    expectError([&] { (void)l[2]; }, "List index out of bounds (2)");
    expectError([&] { (void)l[-1]; }, "List index out of bounds (-1)");
    expectError([&] { l.Delete(2); }, "List index out of bounds (2)");
    expectError([&] { l.Insert(3, "x"); }, "List index out of bounds (3)");
    expectError([&] { (void)l.Names(5); }, "List index out of bounds (5)");
    l.Insert(2, "c");  // inserting at the end is allowed
    l.Insert(0, "z");
    l.Delete(1);
    EXPECT_EQ(l, (TStringList{"z", "b", "c"}));
}

}  // namespace
