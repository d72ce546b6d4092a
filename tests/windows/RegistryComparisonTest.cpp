// The registry-file reader against the Windows registry: each export is
// imported with the registry editor (regedit /S) into the prefix's
// HKEY_LOCAL_MACHINE, and RegOpenKeyExA and RegQueryValueExA read back what
// the reader finds in the file itself. Every export writes below a key of
// its own (SOFTWARE\Terminais\C<n>), so one import takes them all.
//
// Known differences, listed and not counted as agreement:
//  - A string value ending in a lone backslash ("X"="C:\): Wine 8's editor
//    reads the string on past the end of its line, into the lines after it
//    (and into the next file of the same import). The reader skips that one
//    line, as the editor's own rules say (an escape needs a character after
//    it). Imported on its own, after the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "tests/windows/Wine.h"

using namespace std::string_literals;

namespace {

enum class Form { Unicode5, Ansi5, Regedit4 };

std::string Encode(const std::string& ansiText, Form form) {
    const std::string header = form == Form::Regedit4 ? "REGEDIT4\r\n\r\n" : "Windows Registry Editor Version 5.00\r\n\r\n";
    if (form != Form::Unicode5) return header + ansiText;
    std::string b = "\xFF\xFE";
    for (char16_t c : win::AnsiToUtf16(header + ansiText)) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return b;
}

// "{K}" in a body is the case's own key.
std::string WithKey(std::string body, const std::string& key) {
    for (size_t at; (at = body.find("{K}")) != std::string::npos;) body.replace(at, 3, key);
    return body;
}

const std::vector<std::string> kHandMade = {
    // The folder variable as the suite's installer writes it.
    "[{K}]\r\n\"MORVANEDIR\"=\"C:\\\\Morvane\"\r\n",
    // A comment ending in a backslash does not take the next line.
    "[{K}]\r\n; folder C:\\\r\n\"MORVANEDIR\"=\"C:\\\\Morvane\"\r\n",
    // Wrapped hex lists, as the editor writes long values.
    "[{K}]\r\n\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,\\\r\n"
    "  25,00,5c,00,62,00,69,00,6e,00,00,00\r\n",
    "[{K}]\r\n\"X\"=hex:01,02,\\\r\n; between\r\n  03,04\r\n",
    "[{K}]\r\n\"X\"=hex:01,02,\\\r\n\r\n\"Y\"=\"after\"\r\n",
    // Escapes, empty strings, the default value, types.
    "[{K}]\r\n\"X\"=\"a\\\"b\\\\c=d\"\r\n@=\"padrao\"\r\n\"Y\"=\"\"\r\n",
    "[{K}]\r\n\"X\"=dword:00000010\r\n\"Y\"=dword:1\r\n\"Z\"=hex(b):01,00,00,00,00,00,00,00\r\n",
    "[{K}]\r\n\"X\"=hex(7):41,00,00,00,42,00,00,00,00,00\r\n\"Y\"=hex(0):\r\n",
    "[{K}]\r\n\"X\"=hex(2):41,00,00,00,42,00,00,00\r\n\"Y\"=hex(1):43,00,3a,00\r\n",
    // Removals: values, subkeys, the key itself, and made again.
    "[{K}]\r\n\"X\"=\"1\"\r\n\"X\"=-\r\n\"Y\"=\"2\"\r\n",
    "[{K}]\r\n\"X\"=\"1\"\r\n[{K}\\Sub]\r\n\"Y\"=\"s\"\r\n[-{K}\\Sub]\r\n",
    "[{K}]\r\n\"X\"=\"1\"\r\n[-{K}]\r\n[{K}]\r\n\"Y\"=\"again\"\r\n",
    "[{K}\\Sub\\Deep]\r\n\"X\"=\"deep\"\r\n[-{K}\\Sub]\r\n[{K}\\Sub]\r\n\"Y\"=\"back\"\r\n",
    // Names without regard to case; later values win; sections merge.
    "[{K}]\r\n\"x\"=\"1\"\r\n\"X\"=\"2\"\r\n[{K}\\Sub]\r\n\"Y\"=\"s\"\r\n[{K}]\r\n\"Y\"=\"y\"\r\n",
    // Lines the editor does not understand.
    "[{K}]\r\n\"X\"=dword:zz\r\n\"Y\"=hex:1,\r\n\"Z\"=\"ok\"\r\nnonsense\r\n\"W\"\r\n",
    "[{K}]\r\n\"X\"=\"unterminated\r\n\"Y\"=\"fine\"\r\n",
    // Another root, and one that only begins alike.
    "[HKEY_CURRENT_USER\\X]\r\n\"X\"=\"1\"\r\n[{K}]\r\n\"Y\"=\"2\"\r\n",
    // 8-bit text in the file.
    "[{K}]\r\n\"X\"=\"Automa\xE7\xE3o \x80\"\r\n",
    // LF line ends and blanks around the parts.
    "[{K}]\n\"X\" = \"1\"\n  \"Y\"=\"2\"  \n",
};

std::vector<std::string> Generated() {
    std::mt19937 rng(1995);
    const std::vector<std::string> pieces = {
        "[{K}]", "[{K}\\Sub]", "[{K}\\Sub\\Deep]", "[-{K}\\Sub]", "[-{K}]", "[{K}", "[ {K}]", "[{K}\\Sub ]",
        "\"X\"=\"v\"", "\"X\"=-", "@=\"d\"", "\"Y\"=dword:00000010", "\"Y\"=dword:1", "\"Y\"=dword:zz",
        "\"Z\"=hex:01,02", "\"Z\"=hex(2):41,00,00,00", "\"Z\"=hex:01,\\\r\n  02", "\"X\"=\"a\\\"b\"",
        "\"X\"=\"unterminated", "; c:\\", "#x", "", "  ", "\"x\"=\"lower\"", "\"Path\"=\"C:\\\\\"", "\"Y\"=hex(7):00,00",
        "\"X\" = \"spaced\"", "\"X\"=\"\"",
    };
    std::vector<std::string> out;
    for (int n = 0; n < 160; ++n) {
        std::string body;
        const int count = 2 + static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) body += pieces[rng() % pieces.size()] + (rng() % 5 == 0 ? "\n" : "\r\n");
        out.push_back(body);
    }
    return out;
}

std::string Utf16Text(const std::string& data) {
    std::u16string units;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)));
    return win::Utf16ToAnsi(units);
}

// The listed ones: the body, and what the reader gives for "Y" there.
const struct {
    const char* body;
    const char* y;
} kListed[] = {
    {"[{K}]\r\n\"X\"=\"C:\\\r\n\"Y\"=\"next\"\r\n", "next"},
};

TEST(RegistroContraOWindows, ExportacoesImportadasLidasDeVolta) {
    std::vector<std::string> bodies = kHandMade;
    for (auto& g : Generated()) bodies.push_back(std::move(g));
    const std::string dir = wine::WorkDir() + "/reg";
    std::filesystem::create_directories(dir);
    std::vector<std::string> importArgs = {"regedit", "/S"};
    std::vector<std::string> files;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Form form = i % 3 == 0 ? Form::Ansi5 : i % 3 == 1 ? Form::Unicode5 : Form::Regedit4;
        const std::string root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Terminais\\C" + std::to_string(i);
        files.push_back(Encode(WithKey(bodies[i], root), form));
        const std::string path = dir + "/c" + std::to_string(i) + ".reg";
        std::ofstream(path, std::ios::binary) << files.back();
        importArgs.push_back(wine::WindowsPath(path));
    }
    ASSERT_TRUE(wine::RunWindows(importArgs)) << "regedit /S failed";

    struct Query {
        size_t file;
        std::string key, name, mine;
    };
    std::vector<Query> queries;
    std::vector<std::string> commands;
    for (size_t i = 0; i < files.size(); ++i) {
        const win::TRegistryFile parsed = win::TRegistryFile::Parse(files[i]);
        const std::string root = "SOFTWARE\\Terminais\\C" + std::to_string(i);
        for (const std::string& key : {root, root + "\\Sub", root + "\\Sub\\Deep"}) {
            const win::TRegistryFile::Key* k = parsed.FindKey(key);
            for (const std::string name : {"X", "Y", "Z", "", "Path", "MORVANEDIR", "W"}) {
                std::string mine = "0 0 0 .";
                if (k != nullptr) {
                    mine = "1 0 0 .";
                    if (const win::TRegValue* v = k->FindValue(name)) {
                        const bool text = v->Type == win::REG_SZ || v->Type == win::REG_EXPAND_SZ || v->Type == win::REG_MULTI_SZ;
                        mine = "1 1 " + std::to_string(v->Type) + " " + wine::Hex(text ? Utf16Text(v->Data) : v->Data);
                    }
                }
                commands.push_back("K " + wine::Hex(key) + " " + (name.empty() ? "." : wine::Hex(name)));
                queries.push_back({i, key, name, mine});
            }
        }
    }
    const std::vector<std::string> answers = wine::Probe(commands);
    ASSERT_EQ(answers.size(), commands.size());
    int differ = 0;
    for (size_t q = 0; q < queries.size(); ++q) {
        if (answers[q] == queries[q].mine) continue;
        if (++differ > 30) continue;
        ADD_FAILURE() << "export " << queries[q].file << " key " << queries[q].key << " value \"" << queries[q].name
                      << "\"\n  Windows: " << answers[q] << "\n  reader:  " << queries[q].mine << "\n  body: "
                      << bodies[queries[q].file];
    }
    EXPECT_EQ(differ, 0);
    std::printf("registry: %zu exports imported, %zu reads compared\n", files.size(), queries.size());

    for (size_t n = 0; n < std::size(kListed); ++n) {
        const std::string root = "SOFTWARE\\Terminais\\L" + std::to_string(n);
        const std::string bytes = Encode(WithKey(kListed[n].body, "HKEY_LOCAL_MACHINE\\" + root), Form::Regedit4);
        const std::string path = dir + "/l" + std::to_string(n) + ".reg";
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_TRUE(wine::RunWindows({"regedit", "/S", wine::WindowsPath(path)}));
        const std::vector<std::string> a = wine::Probe({"K " + wine::Hex(root) + " " + wine::Hex("Y")});
        const win::TRegistryFile parsed = win::TRegistryFile::Parse(bytes);
        const win::TRegistryFile::Key* k = parsed.FindKey(root);
        ASSERT_NE(k, nullptr);
        ASSERT_NE(k->FindValue("Y"), nullptr);
        EXPECT_EQ(win::RegValueText(*k->FindValue("Y"), "Y"), kListed[n].y);
        EXPECT_EQ(k->FindValue("X"), nullptr);
        std::string shown = WithKey(kListed[n].body, "...");
        for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, " | ");
        std::printf("  listed: %s Windows under Wine gives Y: %s\n", shown.c_str(), a.empty() ? "?" : a[0].c_str());
    }
}

}  // namespace
