#include "platform/win/IniFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/win/SpecialFiles.h"

using namespace std::string_literals;
using win::TIniFile;

namespace {

std::string Utf16Le(std::u16string_view text, bool mark = true) {
    std::string bytes = mark ? "\xFF\xFE"s : ""s;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

struct IniCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string def;
    std::string expected;
};

const std::string kLong3000(3000, 'a');
const std::string kMax(2047, 'a');

const IniCase kCases[] = {
    {"Basic", "[DBConfig]\r\nDatabase=/srv/x.fdb\r\n", "DBConfig", "Database", "", "/srv/x.fdb"},
    {"NamesIgnoreCase", "[dbconfig]\r\nDATABASE=a\r\n", "DBConfig", "DataBase", "", "a"},
    {"AbsentKeyGivesDefault", "[DBParam]\r\nOther=1\r\n", "DBParam", "ConnectionName", "Morvane", "Morvane"},
    {"EmptyValueIsNotDefault", "[DBParam]\r\nDriverName=\r\n", "DBParam", "DriverName", "InterBase (Core Lab)", ""},
    {"BlanksOnlyValueIsEmpty", "[s]\r\nk=  \t  \r\n", "s", "k", "def", ""},
    {"MissingSection", "[s]\r\nk=1\r\n", "t", "k", "def", "def"},
    {"EmptyText", "", "s", "k", "def", "def"},
    {"ValueAndKeyTrimmed", "[s]\r\n  k \t=  v a l \t \r\n", "s", "k", "", "v a l"},
    {"AskedNamesTrimmed", "[s]\r\nk=1\r\n", " s ", "\tk ", "", "1"},
    {"ValueKeepsLaterEquals", "[s]\r\nk=a=b\r\n", "s", "k", "", "a=b"},
    {"TrailingSemicolonIsValue", "[s]\r\nk=v ;note\r\n", "s", "k", "", "v ;note"},
    {"HashIsNoComment", "[s]\r\n#k=1\r\n", "s", "#k", "", "1"},
    // Quotes: one enclosing pair of the same character goes, nothing else.
    {"DoubleQuotesRemoved", "[s]\r\nk=\"  x  \"\r\n", "s", "k", "", "  x  "},
    {"SingleQuotesRemoved", "[s]\r\nk='y'\r\n", "s", "k", "", "y"},
    {"QuotesInsideBlanks", "[s]\r\nk=   'y'   \r\n", "s", "k", "", "y"},
    {"EmptyQuotedValue", "[s]\r\nk=\"\"\r\n", "s", "k", "def", ""},
    {"LoneQuoteKept", "[s]\r\nk=\"\r\n", "s", "k", "", "\""},
    {"MixedQuotesKept", "[s]\r\nk=\"y'\r\n", "s", "k", "", "\"y'"},
    {"OpeningQuoteOnlyKept", "[s]\r\nk=\"abc\r\n", "s", "k", "", "\"abc"},
    {"InnerQuotesKept", "[s]\r\nk=a\"b\"\r\n", "s", "k", "", "a\"b\""},
    {"OnlyOnePairRemoved", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "", "\"x\""},
    // Comments and lines that are no keys.
    {"CommentLineSkipped", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", "", "2"},
    {"CommentIsAKeyOfItsName", "[s]\r\n  ;k=1\r\n", "s", ";k", "def", "1"},
    {"LineWithoutEqualsIsNoKey", "[s]\r\nk\r\n", "s", "k", "def", "def"},
    {"LineWithoutEqualsHidesALaterKey", "[s]\r\nk\r\nk=2\r\n", "s", "k", "def", "def"},
    {"EmptyKeyName", "[s]\r\n=anon\r\n", "s", "", "def", "anon"},
    // Repeats: the first key and the first section of a name win.
    {"DuplicateKeyFirstWins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "", "1"},
    {"DuplicateSectionFirstWins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "", "1"},
    {"DuplicateSectionUnseen", "[s]\r\nk=1\r\n[S]\r\nj=3\r\n", "s", "j", "def", "def"},
    // Section headers.
    {"BeforeFirstSectionIsTheEmptyName", "k=0\r\n[s]\r\nk=1\r\n", "", "k", "def", "0"},
    {"EmptyFileHasNoEmptyName", "", " ", "k", "def", "def"},
    {"BeforeFirstSectionNotInFirst", "j=0\r\n[s]\r\nk=1\r\n", "s", "j", "def", "def"},
    {"EmptySectionHeaderUnseen", "k=0\r\n[]\r\nk=e\r\n", "", "k", "", "0"},
    {"BlanksAfterNulStay", "[s]\r\nk=a \0b\r\n"s, "s", "k", "", "a "},
    // Only ASCII letters match without regard to case; accented ones
    // (and S with caron) match exactly.
    {"AsciiLettersIgnoreCase", "[A\xC7\xC3O]\r\n\x8Aim=1\r\n", "a\xC7\xC3o", "\x8AIM", "", "1"},
    {"AccentedSectionMatchesExactly", "[A\xC7\xC3O]\r\n\x8Aim=1\r\n", "a\xE7\xE3o", "\x8Aim", "def", "def"},
    {"AccentedKeyMatchesExactly", "[A\xC7\xC3O]\r\n\x8Aim=1\r\n", "A\xC7\xC3O", "\x9Aim", "def", "def"},
    {"AllBlankDefaultKeepsOne", "[s]\r\n", "s", "k", "   ", " "},
    {"DefaultUnquoted", "[s]\r\n", "s", "k", "'x'", "x"},
    {"BlanksInsideBrackets", "[  DBConfig \t]\r\nk=1\r\n", "DBConfig", "k", "", "1"},
    {"BlanksBeforeHeader", "   [s]\r\n   k=1\r\n", "s", "k", "", "1"},
    {"TextAfterBracketIgnored", "[s] ; main\r\nk=1\r\n", "s", "k", "", "1"},
    {"UnclosedBracketIsNoHeader", "[s]\r\n[t\r\nj=2\r\n", "s", "j", "", "2"},
    {"UnclosedBracketOpensNothing", "[s]\r\n[t\r\nj=2\r\n", "t", "j", "def", "def"},
    {"LastBracketCloses", "[a]b]\r\nk=1\r\n", "a]b", "k", "", "1"},
    // Line ends.
    {"LfOnly", "[s]\nk=1\nj=2\n", "s", "j", "", "2"},
    {"CrOnly", "[s]\rk=1\rj=2\r", "s", "j", "", "2"},
    {"MixedLineEnds", "[s]\r\nk=1\nj=2\rl=3", "s", "l", "", "3"},
    {"NoFinalLineEnd", "[s]\r\nk=last", "s", "k", "", "last"},
    {"CtrlZAtEndIsBlank", "[s]\r\nk=True\x1a", "s", "k", "", "True"},
    // Byte-order marks.
    {"Utf8MarkHidesFirstHeader", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "def", "def"},
    {"Utf8MarkOnOwnLine", "\xEF\xBB\xBF\r\n[s]\r\nk=1\r\n", "s", "k", "", "1"},
    {"Utf8MarkValueBytesKept", "\xEF\xBB\xBF\r\n[s]\r\nk=S\xC3\xA3o\r\n", "s", "k", "", "S\xC3\xA3o"},
    {"Utf16LeRead", Utf16Le(u"[s]\r\nk=1\r\n"), "s", "k", "", "1"},
    {"Utf16LeToAnsi", Utf16Le(u"[s]\r\nk=S\u00E3o \u20AC\r\n"), "s", "k", "", "S\xE3o \x80"},
    {"Utf16LeUnmappable", Utf16Le(u"[s]\r\nk=\u03A9\r\n"), "s", "k", "", "?"},
    {"Utf16WithoutMarkIsBytes", Utf16Le(u"[s]\r\nk=1\r\n", false), "s", "k", "def", "def"},
    {"AnsiBytesPassThrough", "[s]\r\nk=S\xE3o Jos\xE9 \x80\r\n", "s", "k", "", "S\xE3o Jos\xE9 \x80"},
    // Lengths: a value is cut to 2047 characters, the default too.
    {"ValueCutTo2047", "[s]\r\nk=" + kLong3000 + "\r\n", "s", "k", "", kMax},
    {"Value2047Whole", "[s]\r\nk=" + kMax + "\r\n", "s", "k", "", kMax},
    {"Value2048Cut", "[s]\r\nk=" + kMax + "b\r\n", "s", "k", "", kMax},
    {"QuotedValueCut", "[s]\r\nk=\"" + kLong3000 + "\"\r\n", "s", "k", "", kMax},
    // The closing quote does not fit: the text loses its last character.
    {"QuotedValue2047LosesLast", "[s]\r\nk=\"" + kMax + "\"\r\n", "s", "k", "", kMax.substr(1)},
    {"QuotedValue2046Whole", "[s]\r\nk=\"" + kMax.substr(1) + "\"\r\n", "s", "k", "", kMax.substr(1)},
    {"LongKeyName", "[s]\r\n" + kLong3000 + "=v\r\n", "s", kLong3000, "", "v"},
    {"DefaultCutTo2047", "[s]\r\n", "s", "k", kLong3000, kMax},
    {"DefaultTrailingBlanksRemoved", "[s]\r\n", "s", "k", "  one two  ", "  one two"},
    // NUL bytes end the name or value they are in.
    {"NulEndsValue", "[s]\r\nk=ab\0cd\r\nj=2\r\n"s, "s", "k", "", "ab"},
    {"NulDoesNotEndLine", "[s]\r\nk=ab\0cd\r\nj=2\r\n"s, "s", "j", "", "2"},
    {"NulEndsKeyName", "[s]\r\nk\0junk=v\r\n"s, "s", "k", "", "v"},
    {"NulEndsSectionName", "[s\0x]\r\nk=v\r\n"s, "s", "k", "", "v"},
};

class IniRules : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniRules, ReadString) {
    const IniCase& c = GetParam();
    TIniFile ini = TIniFile::FromText(c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IniCase>& i) { return std::string(i.param.name); });

// What the data module hands to the connection as its parameter list.
const char kDbConfig[] =
    "; morvane\r\n"
    "[DBConfig]\r\n"
    "DriverName = Firebird \r\n"
    "; the database\r\n"
    "Database=\"/srv/db/morvane.fdb\"\r\n"
    "noequals\r\n"
    "User_Name=SYSDBA\r\n"
    "=anonymous\r\n"
    "Password=\r\n"
    "user_name=other\r\n"
    "[DBParam]\r\n"
    "Connected=True\r\n"
    "[dbconfig]\r\n"
    "Late=1\r\n";

TEST(IniSection, ReadSectionValuesGivesKeyLinesInFileOrder) {
    TIniFile ini = TIniFile::FromText(kDbConfig);
    rtl::TStringList lines{"stale=1"};
    ini.ReadSectionValues("dbCONFIG", lines);
    // The key with the empty name ends the listing, as it ends Windows'
    // NUL-separated list.
    EXPECT_EQ(lines, (rtl::TStringList{"DriverName=Firebird", "Database=/srv/db/morvane.fdb", "User_Name=SYSDBA"}));
    EXPECT_EQ(lines.Values("USER_NAME"), "SYSDBA");
}

TEST(IniSection, ReadSectionListsKeysAsWritten) {
    TIniFile ini = TIniFile::FromText(kDbConfig);
    rtl::TStringList keys{"stale"};
    ini.ReadSection("DBConfig", keys);
    EXPECT_EQ(keys, (rtl::TStringList{"DriverName", "Database", "User_Name"}));
    ini = TIniFile::FromText("[s]\r\na=1\r\n;c=2\r\nnoequals\r\nb\0x=3\r\n  A =4\r\n"s);
    ini.ReadSection("s", keys);
    EXPECT_EQ(keys, (rtl::TStringList{"a", "b", "A"}));
    // The section asked for is listed as named, not trimmed.
    ini.ReadSection(" s", keys);
    EXPECT_EQ(keys.Count(), 0);
}

TEST(IniSection, AbsentSectionGivesEmptyLists) {
    TIniFile ini = TIniFile::FromText(kDbConfig);
    rtl::TStringList lines{"stale=1"};
    ini.ReadSectionValues("Nowhere", lines);
    EXPECT_EQ(lines.Count(), 0);
    ini.ReadSection("Nowhere", lines);
    EXPECT_EQ(lines.Count(), 0);
}

TEST(IniSection, ExistenceChecks) {
    TIniFile ini = TIniFile::FromText("[Empty]\r\n[s]\r\nk=\r\nnoequals\r\n");
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.SectionExists("S"));
    EXPECT_FALSE(ini.SectionExists("t"));
    EXPECT_TRUE(ini.ValueExists("s", "K"));
    EXPECT_FALSE(ini.ValueExists("s", "noequals"));
    EXPECT_FALSE(ini.ValueExists("t", "k"));
}

// Arbitrary bytes never break the reader, and what it lists agrees with what
// it reads. (A fuzzer goes further; this keeps the property in the suite.)
TEST(IniRobustness, ArbitraryBytesKeepInvariants) {
    const std::string alphabet = "[]=;\"' \t\r\n\x1a\xff\xfe\xef\xbb\xbfsSkK"s + '\0';
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        TIniFile ini = TIniFile::FromText(text);
        for (const char* section : {"s", "S", "", "k"}) {
            rtl::TStringList lines;
            ini.ReadSectionValues(section, lines);
            for (const auto& line : lines) {
                auto eq = line.find('=');
                ASSERT_NE(eq, std::string::npos) << line;
                ASSERT_GT(eq, 0u) << line;
                std::string name = line.substr(0, eq);
                ASSERT_TRUE(ini.ValueExists(section, name));
                ASSERT_EQ(ini.ReadString(section, name, ""), line.substr(eq + 1));
            }
            EXPECT_LE(ini.ReadString(section, "k", "").size(), 2047u);
        }
    }
}

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("terminais-ini-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& bytes) {
        std::string path = (dir_ / "morvane.ini").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(IniFileOnDisk, MissingFileReadsAsAllKeysAbsent) {
    std::string path = (dir_ / "morvane.ini").string();
    TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", ""), "");
    EXPECT_EQ(ini.ReadString("DBParam", "ConnectionName", "Morvane"), "Morvane");
    EXPECT_FALSE(ini.SectionExists("DBConfig"));
    rtl::TStringList lines{"stale=1"};
    ini.ReadSectionValues("DBConfig", lines);
    EXPECT_EQ(lines.Count(), 0);
}

TEST_F(IniFileOnDisk, DirectoryReadsAsEmpty) {
    TIniFile ini(dir_.string());
    EXPECT_EQ(ini.ReadString("DBParam", "DriverName", "d"), "d");
}

TEST_F(IniFileOnDisk, CrLfFile) {
    TIniFile ini(Write("[DBConfig]\r\nDataBase=localhost/3050:/srv/m.fdb\r\nUser_Name=SYSDBA\r\n"
                       "[DBParam]\r\nConnected=False\r\n"));
    EXPECT_EQ(ini.ReadString("DBConfig", "Database", ""), "localhost/3050:/srv/m.fdb");
    EXPECT_EQ(ini.ReadString("DBParam", "Connected", "True"), "False");
    rtl::TStringList lines;
    ini.ReadSectionValues("DBConfig", lines);
    EXPECT_EQ(lines, (rtl::TStringList{"DataBase=localhost/3050:/srv/m.fdb", "User_Name=SYSDBA"}));
}

TEST_F(IniFileOnDisk, Utf8MarkFile) {
    TIniFile ini(Write("\xEF\xBB\xBF[DBConfig]\r\nDataBase=/a.fdb\r\n[DBParam]\r\nDriverName=X\r\n"));
    // As on Windows: the mark spoils the first header only.
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", ""), "");
    EXPECT_EQ(ini.ReadString("DBParam", "DriverName", ""), "X");
}

TEST_F(IniFileOnDisk, Utf16LeFile) {
    TIniFile ini(Write(Utf16Le(u"[DBConfig]\r\nDataBase=/dados/S\u00E3o.fdb\r\n")));
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", ""), "/dados/S\xE3o.fdb");
}

TEST_F(IniFileOnDisk, Utf16BeFile) {
    std::string bytes = "\xFE\xFF"s;
    for (char16_t c : std::u16string(u"[DBConfig]\r\nDataBase=/dados/S\u00E3o.fdb\r\n")) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    TIniFile ini(Write(bytes));
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", ""), "/dados/S\xE3o.fdb");
}

// A FIFO, a device or a link to /dev/zero as morvane.ini reads as a missing
// file, at once; a link to a regular file is read through.
TEST_F(IniFileOnDisk, OnlyARegularFileIsRead) {
    specialfiles::Folder special;
    for (const auto& item : special.Items()) {
        EXPECT_TRUE(specialfiles::AtOnce([&] {
            TIniFile ini(item.path);
            return ini.ReadString("DBConfig", "DataBase", "none") == "none" && !ini.SectionExists("");
        })) << item.what;
    }
    const std::string file = Write("[DBConfig]\r\nDataBase=/a.fdb\r\n");
    std::filesystem::create_symlink(file, dir_ / "link.ini");
    EXPECT_EQ(TIniFile((dir_ / "link.ini").string()).ReadString("DBConfig", "DataBase", ""), "/a.fdb");
}

// The file is streamed a section at a time, in chunks: whatever the file's
// size and wherever its lines fall across the chunks, it reads as the same
// text read from memory, in 8-bit and UTF-16 either way round.
TEST_F(IniFileOnDisk, StreamedFileReadsAsTheSameText) {
    std::mt19937 rng(4321);
    const std::vector<std::string> lines = {"[s]", "[S]", "[t]", "[DBConfig]", "k=v", "K=w", "k", "j=\"q\"",
                                            "Database=/srv/m.fdb", ";k=c", "x=" + std::string(70000, 'a'),
                                            "y=" + std::string(3000, 'b') + "'", "  ", "k=a\0b"s};
    for (int round = 0; round < 12; ++round) {
        std::string ansi;
        const size_t target = 50000 + rng() % 400000;
        while (ansi.size() < target) ansi += lines[rng() % lines.size()] + (rng() % 2 ? "\r\n" : "\n");
        std::string bytes = ansi;
        if (round % 3 == 1) bytes = Utf16Le(std::u16string(ansi.begin(), ansi.end()));
        if (round % 3 == 2) {
            bytes = "\xFE\xFF"s;
            for (unsigned char c : ansi) bytes += {'\0', static_cast<char>(c)};
        }
        SCOPED_TRACE(round);
        const TIniFile disk(Write(bytes));
        const TIniFile memory = TIniFile::FromText(bytes);
        for (const char* section : {"s", "t", "DBConfig", "", "zz"}) {
            rtl::TStringList fromDisk, fromMemory;
            disk.ReadSectionValues(section, fromDisk);
            memory.ReadSectionValues(section, fromMemory);
            EXPECT_EQ(fromDisk, fromMemory) << section;
            EXPECT_EQ(disk.SectionExists(section), memory.SectionExists(section)) << section;
            for (const char* key : {"k", "j", "x", "y", "Database"})
                EXPECT_EQ(disk.ReadString(section, key, "def"), memory.ReadString(section, key, "def")) << key;
        }
        EXPECT_TRUE(disk.SectionExists("s") || ansi.find("[s]") == std::string::npos);
    }
}

// A sparse file of zero bytes is one endless line: it reads as a file with
// no key, at once and without holding the line.
TEST_F(IniFileOnDisk, EndlessLineOfZerosHasNoKey) {
    const std::string path = (dir_ / "morvane.ini").string();
    {
        std::ofstream(path, std::ios::binary) << "";
    }
    std::filesystem::resize_file(path, 256u << 20);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", "none"), "none");
    EXPECT_TRUE(ini.SectionExists(""));
    rtl::TStringList lines;
    ini.ReadSectionValues("", lines);
    EXPECT_EQ(lines.Count(), 0);
}

// What each section said when it was first asked for stays its answer.
TEST_F(IniFileOnDisk, ASectionIsReadOnceFromTheFile) {
    const std::string path = Write("[DBConfig]\r\nDataBase=/a.fdb\r\n[DBParam]\r\nDriverName=X\r\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("DBConfig", "DataBase", ""), "/a.fdb");
    Write("[DBConfig]\r\nDataBase=/b.fdb\r\n[DBParam]\r\nDriverName=Y\r\n");
    EXPECT_EQ(ini.ReadString("dbconfig", "database", ""), "/a.fdb");
    EXPECT_EQ(ini.ReadString("DBParam", "DriverName", ""), "Y");
}

}  // namespace
