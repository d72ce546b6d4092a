// The read-only registry over registry editor exports: each case writes a
// file, points the registry at it and reads one value of one key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Registry.h"
#include "tests/support/ArquivoDeRegistro.h"
#include "tests/win/SpecialFiles.h"

namespace {

const std::string kAmbiente = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kSecao = "[HKEY_LOCAL_MACHINE\\" + kAmbiente + "]\r\n";

std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}
// How the registry editor writes an export: UTF-16LE with a byte-order mark.
std::string Utf16File(const std::string& ansi) { return Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16(ansi)); }
std::string Reg5(const std::string& body) { return Utf16File("Windows Registry Editor Version 5.00\r\n\r\n" + body); }
std::string Reg5Ansi(const std::string& body) { return "Windows Registry Editor Version 5.00\r\n\r\n" + body; }
std::string Regedit4(const std::string& body) { return "REGEDIT4\r\n\r\n" + body; }

// Each test's own registry file.
class RegistryFile : public testsupport::ArquivoDeRegistro {
public:
    RegistryFile() : ArquivoDeRegistro("terminais-hklm") {}
    void Write(const std::optional<std::string>& bytes) const { Grava(bytes); }
};

enum class Resultado { Texto, ChaveAusente, TipoInvalido };

struct Caso {
    const char* nome;
    std::optional<std::string> arquivo;  // nullopt: no file at all
    std::string chave;
    std::string valor;
    Resultado resultado;
    std::string texto;  // for Texto
};

const std::string kPathExpand =
    "\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,\\\r\n"
    "  25,00,5c,00,62,00,69,00,6e,00,00,00\r\n";

const Caso kCasos[] = {
    {"missing file", std::nullopt, kAmbiente, "MORVANEDIR", Resultado::ChaveAusente, ""},
    {"empty file", std::string(), kAmbiente, "MORVANEDIR", Resultado::ChaveAusente, ""},
    {"missing key", Reg5("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvane]\r\n\"MORVANEDIR\"=\"C:\\\\M\"\r\n"),
     kAmbiente, "MORVANEDIR", Resultado::ChaveAusente, ""},
    {"missing value", Reg5(kSecao + "\"OS\"=\"Windows_NT\"\r\n"), kAmbiente, "MORVANEDIR", Resultado::Texto, ""},
    {"string", Reg5(kSecao + "\"MORVANEDIR\"=\"C:\\\\Morvane\"\r\n"), kAmbiente, "MORVANEDIR", Resultado::Texto,
     "C:\\Morvane"},
    {"string with both escapes", Reg5(kSecao + "\"X\"=\"a\\\"b\\\\c=d\"\r\n"), kAmbiente, "X", Resultado::Texto,
     "a\"b\\c=d"},
    {"empty string", Reg5(kSecao + "\"X\"=\"\"\r\n"), kAmbiente, "X", Resultado::Texto, ""},
    {"expandable string over two lines, left unexpanded", Reg5(kSecao + kPathExpand), kAmbiente, "Path",
     Resultado::Texto, "%SystemRoot%\\bin"},
    {"expandable string cut at its NUL", Reg5(kSecao + "\"X\"=hex(2):41,00,00,00,42,00,00,00\r\n"), kAmbiente, "X",
     Resultado::Texto, "A"},
    {"string given as hex(1), cut at its NUL", Reg5(kSecao + "\"X\"=hex(1):43,00,3a,00,00,00,44,00\r\n"), kAmbiente,
     "X", Resultado::Texto, "C:"},
    {"string without its NUL", Reg5(kSecao + "\"X\"=hex(1):43,00,3a,00\r\n"), kAmbiente, "X", Resultado::Texto, "C:"},
    {"dword", Reg5(kSecao + "\"MORVANEDIR\"=dword:00000001\r\n"), kAmbiente, "MORVANEDIR",
     Resultado::TipoInvalido, "Invalid data type for 'MORVANEDIR'"},
    {"binary", Reg5(kSecao + "\"X\"=hex:01,02\r\n"), kAmbiente, "X", Resultado::TipoInvalido,
     "Invalid data type for 'X'"},
    {"empty binary", Reg5(kSecao + "\"X\"=hex:\r\n"), kAmbiente, "X", Resultado::TipoInvalido,
     "Invalid data type for 'X'"},
    {"multi-string", Reg5(kSecao + "\"X\"=hex(7):41,00,00,00,00,00\r\n"), kAmbiente, "X", Resultado::TipoInvalido,
     "Invalid data type for 'X'"},
    {"qword", Reg5(kSecao + "\"X\"=hex(b):01,00,00,00,00,00,00,00\r\n"), kAmbiente, "X", Resultado::TipoInvalido,
     "Invalid data type for 'X'"},
    {"none type", Reg5(kSecao + "\"X\"=hex(0):\r\n"), kAmbiente, "X", Resultado::TipoInvalido,
     "Invalid data type for 'X'"},
    {"error names the value as asked", Reg5(kSecao + "\"MorvaneDir\"=dword:1\r\n"), kAmbiente, "morvanedir",
     Resultado::TipoInvalido, "Invalid data type for 'morvanedir'"},
    {"default value", Reg5(kSecao + "@=\"padrao\"\r\n"), kAmbiente, "", Resultado::Texto, "padrao"},
    {"names without regard to case",
     Reg5("[hkey_local_machine\\system\\currentcontrolset\\control\\session manager\\environment]\r\n"
          "\"morvanedir\"=\"D:\\\\M\"\r\n"),
     kAmbiente, "MORVANEDIR", Resultado::Texto, "D:\\M"},
    {"leading backslash on the key", Reg5(kSecao + "\"X\"=\"1\"\r\n"), "\\" + kAmbiente, "X", Resultado::Texto, "1"},
    {"Windows-1252 text in an 8-bit file", Reg5Ansi(kSecao + "\"X\"=\"C:\\\\Automa\xE7\xE3o\"\r\n"), kAmbiente, "X",
     Resultado::Texto, "C:\\Automa\xE7\xE3o"},
    {"UTF-16 text outside Windows-1252",
     Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16("Windows Registry Editor Version 5.00\r\n" + kSecao) +
                u"\"X\"=\"\u0416\u00E7\"\r\n"),
     kAmbiente, "X", Resultado::Texto, "?\xE7"},
    {"UTF-8 file with its byte-order mark",
     "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n" + kSecao + "\"X\"=\"a\xC3\xA7\xC3\xA3o\"\r\n", kAmbiente,
     "X", Resultado::Texto, "a\xE7\xE3o"},
    {"REGEDIT4: expandable string as 8-bit bytes", Regedit4(kSecao + "\"X\"=hex(2):25,41,25,e9,00\r\n"), kAmbiente,
     "X", Resultado::Texto, "%A%\xE9"},
    {"LF line ends, comments and blank lines",
     "Windows Registry Editor Version 5.00\n\n; exported\n" + std::string("[HKEY_LOCAL_MACHINE\\") + kAmbiente +
         "]\n\n; the folder\n\"X\"=\"lf\"\n",
     kAmbiente, "X", Resultado::Texto, "lf"},
    {"no header: not a registry file", kSecao + "\"X\"=\"1\"\r\n", kAmbiente, "X", Resultado::ChaveAusente, ""},
    {"another root with the same path", Reg5("[HKEY_CURRENT_USER\\" + kAmbiente + "]\r\n\"X\"=\"1\"\r\n"), kAmbiente,
     "X", Resultado::ChaveAusente, ""},
    {"a root that only begins alike", Reg5("[HKEY_LOCAL_MACHINEX\\" + kAmbiente + "]\r\n\"X\"=\"1\"\r\n"),
     kAmbiente, "X", Resultado::ChaveAusente, ""},
    {"removed key", Reg5("[-HKEY_LOCAL_MACHINE\\" + kAmbiente + "]\r\n\"X\"=\"1\"\r\n"), kAmbiente, "X",
     Resultado::ChaveAusente, ""},
    {"removed value", Reg5(kSecao + "\"X\"=\"1\"\r\n\"X\"=-\r\n"), kAmbiente, "X", Resultado::Texto, ""},
    {"later value wins, sections merge",
     Reg5(kSecao + "\"X\"=\"1\"\r\n\"Y\"=\"y\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n" + kSecao + "\"X\"=\"2\"\r\n"),
     kAmbiente, "Y", Resultado::Texto, "y"},
    {"later value wins", Reg5(kSecao + "\"X\"=\"1\"\r\n" + kSecao + "\"X\"=\"2\"\r\n"), kAmbiente, "X",
     Resultado::Texto, "2"},
    {"ancestor of a listed key exists", Reg5(kSecao + "\"X\"=\"1\"\r\n"), "SYSTEM\\CurrentControlSet", "X",
     Resultado::Texto, ""},
    {"values of a subkey are not the key's", Reg5("[HKEY_LOCAL_MACHINE\\" + kAmbiente + "\\Sub]\r\n\"X\"=\"1\"\r\n"),
     kAmbiente, "X", Resultado::Texto, ""},
    {"a comment ending in a backslash does not take the next line",
     Reg5(kSecao + "; folder C:\\\r\n\"MORVANEDIR\"=\"C:\\\\Morvane\"\r\n"), kAmbiente, "MORVANEDIR",
     Resultado::Texto, "C:\\Morvane"},
    {"nor does a string value",
     Reg5(kSecao + "\"A\"=\"C:\\\r\n\"MORVANEDIR\"=\"D:\\\\M\"\r\n"), kAmbiente, "MORVANEDIR",
     Resultado::Texto, "D:\\M"},
    {"a key removed and made again holds only its new values",
     Reg5(kSecao + "\"X\"=\"1\"\r\n\"Y\"=\"2\"\r\n[-HKEY_LOCAL_MACHINE\\" + kAmbiente + "]\r\n" + kSecao +
          "\"X\"=\"3\"\r\n"),
     kAmbiente, "Y", Resultado::Texto, ""},
    {"removing an ancestor removes the key",
     Reg5(kSecao + "\"X\"=\"1\"\r\n[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet]\r\n"), kAmbiente, "X",
     Resultado::ChaveAusente, ""},
    {"removing a subkey leaves the key",
     Reg5(kSecao + "\"X\"=\"1\"\r\n[-HKEY_LOCAL_MACHINE\\" + kAmbiente + "\\Sub]\r\n"), kAmbiente, "X",
     Resultado::Texto, "1"},
    {"text outside Windows-1252 by best fit, as RegQueryValueExA",
     Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16("Windows Registry Editor Version 5.00\r\n" + kSecao) +
                u"\"X\"=\"\u0141\u00F3d\u017A \u2212\"\r\n"),
     kAmbiente, "X", Resultado::Texto, "L\xF3" "dz -"},
    {"a value name Windows-1252 cannot hold is not found under an approximation",
     Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16("Windows Registry Editor Version 5.00\r\n" + kSecao) +
                u"\"MORVANEDI\u0158\"=\"C:\\\\M\"\r\n"),
     kAmbiente, "MORVANEDIR", Resultado::Texto, ""},
    {"a key Windows-1252 cannot hold is not found under an approximation",
     Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\") +
                u"\uFF23urrentControlSet\\X]\r\n\"A\"=\"1\"\r\n"),
     "SYSTEM\\CurrentControlSet\\X", "A", Resultado::ChaveAusente, ""},
    // The editor's own rules, as the comparison with it found them.
    {"a hex list goes on past comments and blank lines",
     Reg5(kSecao + "\"X\"=hex(1):43,00,\\\r\n; between\r\n\r\n  3a,00\r\n"), kAmbiente, "X", Resultado::Texto, "C:"},
    {"a line that is no hex takes the list and itself",
     Reg5(kSecao + "\"X\"=hex(1):43,00,\\\r\n\"Y\"=\"y\"\r\n\"Z\"=\"z\"\r\n"), kAmbiente, "Y", Resultado::Texto, ""},
    {"data types are lower case", Reg5(kSecao + "\"X\"=DWORD:00000001\r\n"), kAmbiente, "X", Resultado::Texto, ""},
    {"a header with a blank after the bracket keeps the key before it",
     Reg5(kSecao + "[ HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"X\"=\"kept\"\r\n"), kAmbiente, "X", Resultado::Texto, "kept"},
    {"a string's escapes", Reg5(kSecao + "\"X\"=\"a\\nb\\qc\"\r\n"), kAmbiente, "X", Resultado::Texto, "a\nbqc"},
    {"a comment after the data", Reg5(kSecao + "\"X\"=\"v\" ; note\r\n"), kAmbiente, "X", Resultado::Texto, "v"},
    {"text after a string's quote", Reg5(kSecao + "\"X\"=\"v\" junk\r\n"), kAmbiente, "X", Resultado::Texto, ""},
    {"hex text in an 8-bit 5.00 file is 8-bit", Reg5Ansi(kSecao + "\"X\"=hex(2):41,e9\r\n"), kAmbiente, "X",
     Resultado::Texto, "A\xE9"},
    {"the header is the first line", "\r\n" + Reg5Ansi(kSecao + "\"X\"=\"1\"\r\n"), kAmbiente, "X",
     Resultado::ChaveAusente, ""},
    {"nothing may follow the header", "REGEDIT4 \r\n" + kSecao + "\"X\"=\"1\"\r\n", kAmbiente, "X",
     Resultado::ChaveAusente, ""},
    {"an unreadable line is skipped", Reg5(kSecao + "\"X\"=dword:zz\r\n\"X\"=\"ok\"\r\n\"Y\"=hex:1,\r\n"),
     kAmbiente, "X", Resultado::Texto, "ok"},
};

class RegistryCase : public ::testing::TestWithParam<Caso> {};

TEST_P(RegistryCase, ReadsLikeTheWindowsRegistry) {
    const Caso& c = GetParam();
    RegistryFile arquivo;
    arquivo.Write(c.arquivo);
    win::TRegistry reg;
    const bool aberta = reg.OpenKeyReadOnly(c.chave);
    EXPECT_EQ(aberta, c.resultado != Resultado::ChaveAusente);
    switch (c.resultado) {
    case Resultado::ChaveAusente:
    case Resultado::Texto:
        EXPECT_EQ(reg.ReadString(c.valor), c.texto);
        break;
    case Resultado::TipoInvalido:
        try {
            reg.ReadString(c.valor);
            ADD_FAILURE() << "no error for a value of another type";
        } catch (const rtl::ERegistryException& e) {
            EXPECT_EQ(e.Message, c.texto);
        }
        break;
    }
    // Closing leaves nothing open to read.
    reg.CloseKey();
    EXPECT_EQ(reg.ReadString(c.valor), "");
}

INSTANTIATE_TEST_SUITE_P(Files, RegistryCase, ::testing::ValuesIn(kCasos), [](const auto& i) {
    std::string n;
    for (const char* p = i.param.nome; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(Registry, FilePlaceIsASettingWithADefault) {
    ::unsetenv(win::kRegistryFileEnv);
    EXPECT_EQ(win::RegistryFileHKLM(), "/etc/terminais/hklm.reg");
    ::setenv(win::kRegistryFileEnv, "", 1);
    EXPECT_EQ(win::RegistryFileHKLM(), "/etc/terminais/hklm.reg");
    ::setenv(win::kRegistryFileEnv, "/srv/hklm.reg", 1);
    EXPECT_EQ(win::RegistryFileHKLM(), "/srv/hklm.reg");
    ::unsetenv(win::kRegistryFileEnv);
}

TEST(Registry, EveryOpeningReadsTheFileAfresh) {
    RegistryFile arquivo;
    arquivo.Write(Reg5(kSecao + "\"X\"=\"antes\"\r\n"));
    win::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAmbiente));
    EXPECT_EQ(reg.ReadString("X"), "antes");
    arquivo.Write(Reg5(kSecao + "\"X\"=\"depois\"\r\n"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAmbiente));
    EXPECT_EQ(reg.ReadString("X"), "depois");
    arquivo.Write(std::nullopt);
    EXPECT_FALSE(reg.OpenKeyReadOnly(kAmbiente));
}

// What names a folder is read exactly or refused, never approximated.
TEST(Registry, ExactTextForFolders) {
    RegistryFile arquivo;
    arquivo.Write(Utf16Bytes(u"\xFEFF" + win::AnsiToUtf16("Windows Registry Editor Version 5.00\r\n" + kSecao) +
                             u"\"A\"=\"/opt/Automa\u00E7\u00E3o\"\r\n\"B\"=\"/opt/a\u2215b\"\r\n\"D\"=dword:1\r\n"));
    win::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAmbiente));
    EXPECT_EQ(reg.ReadStringExact("A"), "/opt/Automa\xE7\xE3o");
    EXPECT_EQ(reg.ReadStringExact("missing"), "");
    EXPECT_EQ(reg.ReadString("B"), "/opt/a/b");  // best fit: another folder
    try {
        reg.ReadStringExact("B");
        ADD_FAILURE() << "an approximated folder";
    } catch (const rtl::ERegistryException& e) {
        EXPECT_EQ(e.Message, "The value 'B' holds characters that Windows-1252 cannot hold: \"/opt/a<U+2215>b\"");
    }
    EXPECT_THROW(reg.ReadStringExact("D"), rtl::ERegistryException);
}

// A FIFO, a device or a link to /dev/zero as the registry file: no keys, at once.
TEST(Registry, OnlyARegularFileIsRead) {
    specialfiles::Folder special;
    for (const auto& item : special.Items()) {
        ::setenv(win::kRegistryFileEnv, item.path.c_str(), 1);
        EXPECT_TRUE(specialfiles::AtOnce([] {
            win::TRegistry reg;
            return !reg.OpenKeyReadOnly(kAmbiente) && !reg.OpenKeyReadOnly("") &&
                   win::TRegistryFile::Load(win::RegistryFileHKLM()).KeyCount() == 0;
        })) << item.what;
    }
    ::unsetenv(win::kRegistryFileEnv);
    // A link to a regular file is read through.
    RegistryFile arquivo;
    arquivo.Write(Reg5(kSecao + "\"X\"=\"1\"\r\n"));
    const std::string link = ::testing::TempDir() + "terminais-hklm-link-" + std::to_string(::getpid()) + ".reg";
    std::filesystem::create_symlink(win::RegistryFileHKLM(), link);
    const std::string file = win::RegistryFileHKLM();
    ::setenv(win::kRegistryFileEnv, link.c_str(), 1);
    win::TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(kAmbiente));
    EXPECT_EQ(reg.ReadString("X"), "1");
    ::setenv(win::kRegistryFileEnv, file.c_str(), 1);
    std::remove(link.c_str());
}

// The streamed reading of one key and the whole-file parse agree, key by
// key, on every prefix of an export with removals and repeats.
TEST(Registry, OneKeyReadsAsTheWholeFile) {
    const std::string full = Reg5(
        kSecao + "\"A\"=\"1\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\M]\r\n\"A\"=\"m\"\r\n[-HKEY_LOCAL_MACHINE\\" +
        kAmbiente + "]\r\n[HKEY_LOCAL_MACHINE\\" + kAmbiente + "\\Sub]\r\n\"B\"=\"s\"\r\n" + kSecao +
        "\"A\"=\"2\"\r\n\"A\"=-\r\n\"C\"=hex(2):41,00,\\\r\n  42,00,00,00\r\n[HKEY_LOCAL_MACHINE]\r\n@=\"r\"\r\n");
    const std::vector<std::string> keys = {"", "SYSTEM", "SYSTEM\\CurrentControlSet", kAmbiente, kAmbiente + "\\Sub",
                                           "SOFTWARE\\M", "SOFTWARE\\N"};
    RegistryFile arquivo;
    for (size_t n = 0; n <= full.size(); n += 2) {
        const std::string bytes = full.substr(0, n);
        arquivo.Write(bytes);
        const win::TRegistryFile whole = win::TRegistryFile::Parse(bytes);
        for (const std::string& key : keys) {
            win::TRegistry reg;
            const auto* k = whole.FindKey(key);
            ASSERT_EQ(reg.OpenKeyReadOnly(key), k != nullptr) << key << " in " << n << " bytes";
            for (const char* name : {"A", "B", "C", ""}) {
                const win::TRegValue* v = k != nullptr ? k->FindValue(name) : nullptr;
                EXPECT_EQ(reg.ValueExists(name), v != nullptr) << key << "/" << name << " in " << n << " bytes";
                if (v != nullptr) {
                    EXPECT_EQ(reg.ReadString(name), win::RegValueText(*v, name));
                }
            }
        }
    }
}

// A damaged or cut file is read as far as it goes: for every prefix of an
// export, the value is either missing or a prefix of its full text.
TEST(Registry, CutFilesGiveAPrefixOrNothing) {
    const std::string full = Reg5(kSecao + "\"A\"=\"C:\\\\Morvane\"\r\n" + kPathExpand + "\"D\"=dword:00000010\r\n");
    const win::TRegistryFile inteiro = win::TRegistryFile::Parse(full);
    const auto* chave = inteiro.FindKey(kAmbiente);
    ASSERT_NE(chave, nullptr);
    ASSERT_NE(chave->FindValue("path"), nullptr);
    const std::string textoA = win::RegValueText(*chave->FindValue("A"), "A");
    const std::string textoPath = win::RegValueText(*chave->FindValue("Path"), "Path");
    int comValor = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        const win::TRegistryFile f = win::TRegistryFile::Parse(std::string_view(full).substr(0, n));
        const auto* k = f.FindKey(kAmbiente);
        if (k == nullptr) continue;
        for (const auto& [nome, texto] : {std::pair{"A", textoA}, std::pair{"Path", textoPath}}) {
            const win::TRegValue* v = k->FindValue(nome);
            if (v == nullptr) continue;
            ++comValor;
            const std::string lido = win::RegValueText(*v, nome);
            EXPECT_EQ(texto.compare(0, lido.size(), lido), 0) << "prefix of " << n << " bytes gives " << lido;
        }
    }
    EXPECT_GT(comValor, 0);
    // Every single byte changed in turn: parsing never fails or reads outside the text.
    for (size_t i = 0; i < full.size(); ++i) {
        std::string bytes = full;
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        const win::TRegistryFile f = win::TRegistryFile::Parse(bytes);
        EXPECT_LE(f.KeyCount(), inteiro.KeyCount());
    }
}

}  // namespace
