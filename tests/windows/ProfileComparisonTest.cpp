// The private-profile reader against GetPrivateProfileStringA: values,
// section listings and section values (the listing, then each key read, as
// the program's TIniFile does), on the hand-made files of corpus/ini and on
// generated ones, in 8-bit, UTF-16LE and UTF-16BE.
//
// Known differences, compared through a stand-in (the file Wine reads is
// changed so that Wine answers what Windows answers):
//  - A UTF-8 byte-order mark: Wine takes EF BB BF as a mark and reads UTF-8;
//    Windows has no UTF-8 profiles and reads the three bytes as text of the
//    first line (so a "[DBConfig]" there is no header). Wine reads the file
//    with those bytes as plain letters instead.
//  - Characters of a UTF-16 file that Windows-1252 cannot hold: Windows
//    gives their best fit, the reader "?" (a value may name a file or a
//    library, and best fit would name another: U+2215 becomes "/"). Wine
//    reads the file with those characters as "?".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/IniFiles.h"
#include "tests/windows/Wine.h"

using namespace std::string_literals;

namespace {

enum class Encoding { Ansi, Utf16Le, Utf16Be };

struct Corpus {
    std::string name;
    std::string readerBytes;   // the file as the reader reads it
    std::string windowsBytes;  // the file Wine reads
    std::string exception;     // why the two differ, if they do
    std::set<std::string> sections, keys;
};

std::string Encode(std::u16string_view text, Encoding e) {
    std::string b = e == Encoding::Utf16Le ? "\xFF\xFE"s : "\xFE\xFF"s;
    for (char16_t c : text) {
        if (e == Encoding::Utf16Le) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        else b += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    return b;
}

// The stand-ins for the listed differences.
void StandIns(Corpus& c, const std::u16string* unicode, Encoding e) {
    c.windowsBytes = c.readerBytes;
    if (c.readerBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        c.windowsBytes.replace(0, 3, "\xEF\xBB\xBE");  // the same letters, no mark
        c.exception = "UTF-8 mark read as text, as Windows does";
    }
    if (unicode != nullptr) {
        std::u16string held = *unicode;
        bool changed = false;
        for (char16_t& u : held) {
            std::string one;
            if (!win::Utf16ToAnsiExact(std::u16string_view(&u, 1), one)) u = u'?', changed = true;
        }
        if (changed) {
            c.windowsBytes = Encode(held, e);
            c.exception = "UTF-16 characters outside Windows-1252 read as \"?\", not by best fit";
        }
    }
}

// Names to ask for: every bracketed name and every text before "=" or of a
// whole line, as written, in other case, padded; and some that are nowhere.
void Names(Corpus& c, std::string_view ansiText) {
    c.sections = {"s", "S", " s ", "DBConfig", "dbconfig", "", "zz"};
    c.keys = {"k", "K", " k ", "Database", "", "zz", ";c"};
    size_t pos = 0;
    int lines = 0;
    while (pos < ansiText.size() && lines++ < 200) {
        size_t end = ansiText.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = ansiText.size();
        std::string line(ansiText.substr(pos, end - pos));
        pos = end + 1;
        if (line.size() > 64 || line.find('\0') != std::string::npos) continue;
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            const std::string name = line.substr(open + 1, close - open - 1);
            c.sections.insert(name);
            c.sections.insert(rtl::UpperCase(name));
            // Accented letters in the other case too: only ASCII letters
            // match without regard to case.
            c.sections.insert(win::AnsiUpperCase(name));
            c.sections.insert(win::AnsiLowerCase(name));
        }
        const size_t eq = line.find('=');
        c.keys.insert(eq == std::string::npos ? line : line.substr(0, eq));
        if (eq != std::string::npos) {
            c.keys.insert(rtl::LowerCase(line.substr(0, eq)));
            c.keys.insert(win::AnsiLowerCase(line.substr(0, eq)));
            c.keys.insert(win::AnsiUpperCase(line.substr(0, eq)));
        }
    }
}

std::string ReaderLines(const rtl::TStringList& list) {
    std::string s;
    for (const auto& l : list) s += wine::Hex(l) + "|";
    return s;
}

std::string KeyLines(const std::string& answer) {
    if (answer == "-") return "";
    std::string s;
    for (size_t p = 0; p < answer.size();) {
        size_t e = answer.find(' ', p);
        if (e == std::string::npos) e = answer.size();
        s += answer.substr(p, e - p) + "|";
        p = e + 1;
    }
    return s;
}

std::string SectionValuesLines(const std::string& answer) {
    if (answer == "-") return "";
    std::string s;
    size_t p = 0;
    while (p < answer.size()) {
        size_t e = answer.find(' ', p);
        if (e == std::string::npos) e = answer.size();
        const std::string item = answer.substr(p, e - p);
        const size_t eq = item.find('=');
        s += wine::Hex(wine::Unhex(item.substr(0, eq)) + "=" + wine::Unhex(item.substr(eq + 1))) + "|";
        p = e + 1;
    }
    return s;
}

// Generated files: lines drawn from the shapes the rules are about.
std::vector<Corpus> Generated() {
    std::mt19937 rng(1252);
    const std::vector<std::string> headers = {"[s]", "[S]", "[ s ]", "[s] junk", "  [s]", "[s", "[]", "[t]",
                                              "[DBConfig]", "[s]]", "[[s]", "[s];x"};
    const std::vector<std::string> lines = {
        "k=v", " k = v ", "k", "k=", "=v", ";k=v", "; c", "k=\"v\"", "k='v'", "k=\"v", "k=\"v'", "K=v2",
        "k=a=b", "k\t=\tv\t", "k=v\x1a", "k=a\0b"s, "k\0x=v"s, "Database=/srv/db/m\xE3o.fdb", "k=\xE7\xE3\x80",
        "k = \" x \" ", "#k=1", "k=v ;c", "  ", "", "k==", "==", "k=" + std::string(2100, 'a'),
        "k=\"" + std::string(2046, 'b') + "\"", "\x7f=1", "k=\t", "\t k", "k" + std::string(3, ' '),
    };
    const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    const std::vector<std::u16string> wide = {u"\u0141\u00F3d\u017A", u"\u2215", u"\uFF21", u"\U0001F600", u"\u20AC\u00E7"};
    std::vector<Corpus> out;
    for (int n = 0; n < 240; ++n) {
        const Encoding e = n % 4 == 1 ? Encoding::Utf16Le : n % 4 == 3 ? Encoding::Utf16Be : Encoding::Ansi;
        std::string text;
        std::u16string unicode;
        const int count = 1 + static_cast<int>(rng() % 14);
        for (int i = 0; i < count; ++i) {
            const std::string& line = rng() % 4 == 0 ? headers[rng() % headers.size()] : lines[rng() % lines.size()];
            const std::string& end = ends[rng() % ends.size()];
            text += line + end;
            unicode += win::AnsiToUtf16(line);
            if (e != Encoding::Ansi && rng() % 5 == 0) unicode += wide[rng() % wide.size()];
            unicode += win::AnsiToUtf16(end);
        }
        if (rng() % 6 == 0) text.erase(text.find_last_not_of("\r\n") + 1);  // no line end at the end
        Corpus c;
        c.name = "generated-" + std::to_string(n);
        c.readerBytes = e == Encoding::Ansi ? text : Encode(unicode, e);
        StandIns(c, e == Encoding::Ansi ? nullptr : &unicode, e);
        Names(c, e == Encoding::Ansi ? text : win::Utf16ToAnsiNoBestFit(unicode));
        out.push_back(std::move(c));
    }
    // Long sections: the listing outgrows the first buffer the program lists
    // into, which then grows.
    for (int width : {7, 13}) {
        std::string text = "[s]\r\n";
        for (int i = 0; i < 2400; ++i) {
            std::string key = std::to_string(i);
            key.insert(0, static_cast<size_t>(width) - std::min<size_t>(key.size(), static_cast<size_t>(width)), 'k');
            text += key + "=" + std::to_string(i) + "\r\n";
        }
        Corpus c;
        c.name = "long-listing-" + std::to_string(width);
        c.readerBytes = text;
        StandIns(c, nullptr, Encoding::Ansi);
        c.sections = {"s"};
        c.keys = {"k", "kkkkkk0", "kkkkkkkkkkkk0", "kkkk2399", "kkkkkkkk2399"};
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<Corpus> HandMade() {
    std::vector<Corpus> out;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR "/ini")) {
        std::ifstream in(entry.path(), std::ios::binary);
        Corpus c;
        c.name = entry.path().filename().string();
        c.readerBytes.assign(std::istreambuf_iterator<char>(in), {});
        const bool le = c.readerBytes.compare(0, 2, "\xFF\xFE") == 0, be = c.readerBytes.compare(0, 2, "\xFE\xFF") == 0;
        std::u16string unicode;
        if (le || be) {
            for (size_t i = 2; i + 1 < c.readerBytes.size(); i += 2) {
                const unsigned char a = static_cast<unsigned char>(c.readerBytes[i]),
                                    b = static_cast<unsigned char>(c.readerBytes[i + 1]);
                unicode.push_back(static_cast<char16_t>(le ? a | (b << 8) : (a << 8) | b));
            }
        }
        StandIns(c, le || be ? &unicode : nullptr, le ? Encoding::Utf16Le : Encoding::Utf16Be);
        const bool mark = c.readerBytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        Names(c, le || be ? win::Utf16ToAnsiNoBestFit(unicode) : c.readerBytes.substr(mark ? 3 : 0));
        out.push_back(std::move(c));
    }
    EXPECT_GE(out.size(), 5u) << "the hand-made profiles in " CORPUS_DIR "/ini";
    return out;
}

struct Query {
    const Corpus* corpus;
    std::string what, section, key, def, mine;
};

TEST(PerfilContraOWindows, ValoresListagensEValoresDeSecao) {
    std::vector<Corpus> corpora = HandMade();
    for (auto& c : Generated()) corpora.push_back(std::move(c));
    std::vector<std::string> commands;
    std::vector<Query> queries;
    int fileNo = 0, excepted = 0;
    for (const Corpus& c : corpora) {
        const std::string readerPath = wine::WorkDir() + "/ini-mine-" + std::to_string(fileNo);
        const std::string windowsPath = wine::WorkDir() + "/ini-windows-" + std::to_string(fileNo++);
        std::ofstream(readerPath, std::ios::binary) << c.readerBytes;
        std::ofstream(windowsPath, std::ios::binary) << c.windowsBytes;
        if (!c.exception.empty()) ++excepted;
        const win::TIniFile ini(readerPath);
        const std::string file = wine::Hex(wine::WindowsPath(windowsPath));
        for (const std::string& section : c.sections) {
            rtl::TStringList list;
            ini.ReadSection(section, list);
            commands.push_back("L " + file + " " + wine::Hex(section));
            queries.push_back({&c, "listing", section, "", "", ReaderLines(list)});
            ini.ReadSectionValues(section, list);
            commands.push_back("R " + file + " " + wine::Hex(section));
            queries.push_back({&c, "section values", section, "", "", ReaderLines(list)});
            for (const std::string& key : c.keys) {
                for (const char* const def : {"dflt  ", ""}) {
                    commands.push_back("S " + file + " " + wine::Hex(section) + " " + wine::Hex(key) + " " +
                                       wine::Hex(def) + " 2048");
                    queries.push_back({&c, "value", section, key, def, wine::Hex(ini.ReadString(section, key, def))});
                }
            }
        }
    }
    const std::vector<std::string> answers = wine::Probe(commands);
    ASSERT_EQ(answers.size(), commands.size());
    int differ = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& q = queries[i];
        const std::string& a = answers[i];
        std::string windows;
        if (q.what == "value") windows = a.substr(a.find(' ') + 1);
        else if (q.what == "listing") windows = KeyLines(a);
        else windows = SectionValuesLines(a);
        if (windows == q.mine) continue;
        if (++differ > 40) continue;
        ADD_FAILURE() << q.corpus->name << ": " << q.what << " [" << q.section << "] " << wine::Hex(q.key)
                      << " default \"" << q.def << "\"\n  Windows: " << windows << "\n  reader:  " << q.mine
                      << "\n  file: " << wine::Hex(q.corpus->readerBytes.substr(0, 300));
    }
    EXPECT_EQ(differ, 0);
    std::printf("profiles: %zu files, %zu calls compared; %d files read through a listed difference\n",
                corpora.size(), queries.size(), excepted);
}

}  // namespace
