// File names across the boundary: a Windows-1252 name that the program
// turns into this system's name (win::FileNameFromAnsi) is the file Windows'
// own A calls find by that name, and a file Windows creates by a 1252 name
// reads back (win::AnsiFromFileName) as that same name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/win/FileNames.h"
#include "tests/windows/Wine.h"

namespace {

// One name per byte a Windows file name may hold (all but the controls and
// \ / : * ? " < > |), inside the name: Windows drops a trailing dot or blank.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(b)) != std::string_view::npos) continue;
        // Numbered: Windows names match without regard to case.
        names.push_back(std::to_string(b) + "n" + std::string(1, static_cast<char>(b)) + "x");
    }
    names.push_back("m\xF3" "dulo.bpl");
    names.push_back("Automa\xE7\xE3o \x80\x8A\x9F\xFF");
    return names;
}

TEST(NomesDeArquivoContraOWindows, NosDoisSentidos) {
    const std::string mine = wine::WorkDir() + "/names-mine", theirs = wine::WorkDir() + "/names-windows";
    std::filesystem::create_directories(mine);
    std::filesystem::create_directories(theirs);
    const std::vector<std::string> names = Names();
    std::vector<std::string> commands;
    for (const std::string& n : names) {
        std::ofstream(mine + "/" + win::FileNameFromAnsi(n)) << "x";
        commands.push_back("F " + wine::Hex(wine::WindowsPath(mine) + "\\" + n));
    }
    for (const std::string& n : names) commands.push_back("C " + wine::Hex(wine::WindowsPath(theirs) + "\\" + n));
    const std::vector<std::string> a = wine::Probe(commands);
    ASSERT_EQ(a.size(), commands.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(a[i], "1") << "Windows does not find " << wine::Hex(names[i]) << " by its 1252 name";
        EXPECT_EQ(a[names.size() + i], "1") << "Windows could not create " << wine::Hex(names[i]);
    }
    std::set<std::string> read, expected(names.begin(), names.end());
    for (const auto& e : std::filesystem::directory_iterator(theirs)) {
        win::AnsiString ansi;
        EXPECT_TRUE(win::AnsiFromFileName(e.path().filename().string(), ansi)) << e.path();
        read.insert(ansi);
    }
    EXPECT_EQ(read, expected);
}

}  // namespace
