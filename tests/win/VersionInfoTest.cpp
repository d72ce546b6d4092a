// The version reader over PE images built byte by byte: both PE flavours,
// real-world extras in the resource tree, every kind of damage, every
// truncation, and files that are no PE at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/win/VersionInfo.h"
#include "tests/support/PastaTemporaria.h"
#include "tests/win/PeBuilder.h"
#include "tests/win/SpecialFiles.h"

namespace {

using pebuilder::Build;
using pebuilder::Bytes;
using pebuilder::Layout;
using pebuilder::Options;

std::string Text(const std::vector<unsigned char>& image) {
    std::uint16_t v[4];
    if (!win::ReadFixedFileVersion(image.data(), image.size(), v)) return "none";
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

class VersionFile : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
        return pasta_.Grava(name, bytes);
    }
    testsupport::PastaTemporaria pasta_{"versioninfo."};
    const std::string dir_ = pasta_.Caminho();
};

TEST(VersionInfo, ReadsBothPeFlavoursAndSkipsOtherResourceTypes) {
    struct Case {
        bool pe32plus, otherTypes;
        std::uint16_t v[4];
        const char* expected;
    } cases[] = {
        {false, false, {1, 2, 3, 4}, "1.2.3.4"},
        {true, false, {10, 0, 19041, 1}, "10.0.19041.1"},
        {false, true, {0, 0, 0, 0}, "0.0.0.0"},
        // Each part is an unsigned 16-bit number, never negative.
        {true, true, {65535, 32768, 65535, 40000}, "65535.32768.65535.40000"},
    };
    for (const Case& c : cases) {
        Options o;
        o.pe32plus = c.pe32plus;
        o.otherTypes = c.otherTypes;
        std::copy(c.v, c.v + 4, o.version);
        EXPECT_EQ(Text(Build(o)), c.expected) << "pe32plus=" << c.pe32plus << " otherTypes=" << c.otherTypes;
    }
}

// One change to the sample image, by its layout.
struct Damage {
    const char* what;
    std::function<void(Bytes&, const Layout&)> damage;
};

// What the sample image in one layout reads as once damaged (whole, it
// reads 1.2.3.4).
std::string TextAfter(bool pe32plus, const std::function<void(Bytes&, const Layout&)>& damage) {
    Options o;
    o.pe32plus = pe32plus;
    Layout L;
    Bytes f;
    f.b = Build(o, &L);
    EXPECT_EQ(Text(f.b), "1.2.3.4");
    damage(f, L);
    return Text(f.b);
}

// Each damage leaves the image without a readable version.
TEST(VersionInfo, DamagedImagesHaveNoVersion) {
    const Damage cases[] = {
        {"no MZ", [](Bytes& f, const Layout&) { f.U16(0, 0x5A4E); }},
        {"PE offset beyond the file", [](Bytes& f, const Layout&) { f.U32(0x3C, 0xFFFFFFF0u); }},
        {"bad PE signature", [](Bytes& f, const Layout& L) { f.U32(L.peOffset, 0x00004551); }},
        {"unknown optional header magic", [](Bytes& f, const Layout& L) { f.U16(L.optional, 0x107); }},
        {"PE32 magic on a PE32+ layout", [](Bytes& f, const Layout& L) { f.U16(L.optional, 0x10B); }},
        {"optional header too small for the resource entry",
         [](Bytes& f, const Layout& L) { f.U16(L.peOffset + 4 + 16, 112 + 16); }},
        {"only two data directories", [](Bytes& f, const Layout& L) { f.U32(L.optional + 108, 2); }},
        {"no sections", [](Bytes& f, const Layout& L) { f.U16(L.peOffset + 4 + 2, 0); }},
        {"no resource directory", [](Bytes& f, const Layout& L) { f.U32(L.resourceEntry, 0); }},
        {"resource RVA outside every section", [](Bytes& f, const Layout& L) { f.U32(L.resourceEntry, 0x5000); }},
        {"section raw data beyond the file", [](Bytes& f, const Layout& L) { f.U32(L.section + 20, 0x7FFFFF00); }},
        {"no RT_VERSION", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.typeEntryVersion, 6); }},
        {"type entry pointing at data",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.typeEntryVersion + 4, L.dataEntry); }},
        {"name directory entry counts beyond the section",
         [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.nameDir + 14, 0xFFFF); }},
        {"subdirectory offset beyond the section",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.typeEntryVersion + 4, 0x80FFFFF0u); }},
        {"language level is a directory again",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.langDir + 20, 0x80000000u | L.langDir); }},
        {"loop back to the root",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.nameDir + 20, 0x80000000u); }},
        {"name directory pointing at itself",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.nameDir + 20, 0x80000000u | L.nameDir); }},
        {"data RVA outside every section", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.dataEntry, 0x9000); }},
        {"data RVA below the section", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.dataEntry, 0xFF0); }},
        {"data size beyond the section", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.dataEntry + 4, 0x10000); }},
        {"no fixed info (value length 0)", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block + 2, 0); }},
        {"fixed info of 15 bytes", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block + 2, 15); }},
    };
    for (bool pe32plus : {false, true}) {
        for (const Damage& c : cases) {
            if (!pe32plus && std::string(c.what) == "PE32 magic on a PE32+ layout") continue;
            auto damage = c.damage;
            if (!pe32plus && std::string(c.what) == "only two data directories")
                damage = [](Bytes& f, const Layout& L) { f.U32(L.optional + 92, 2); };
            EXPECT_EQ(TextAfter(pe32plus, damage), "none") << c.what << (pe32plus ? " (PE32+)" : " (PE32)");
        }
    }
}

// Damage that Windows reads through: it takes the root's value after its
// key whatever the key says or the block's length claims, compares
// resource ids by their low 16 bits, and, where the loader finds nothing,
// reads the file itself without the loader's checks (the file reading also
// gives version 1.2.3.4 to the signature PE\1\0).
TEST(VersionInfo, DamageWindowsReadsThrough) {
    const Damage cases[] = {
        {"section table beyond the file", [](Bytes& f, const Layout& L) { f.U16(L.peOffset + 4 + 2, 90); }},
        {"RT_VERSION as a named entry",
         [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.typeEntryVersion, 0x80000010u); }},
        {"block length beyond the data",
         [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block, f.Get32(L.rsrc + L.dataEntry + 4) + 4); }},
        {"block length cutting the fixed info", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block, 60); }},
        {"wrong key", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block + 6 + 2 * 3, 'X'); }},
        {"PE signature PE\\1\\0", [](Bytes& f, const Layout& L) { f.U8(L.peOffset + 2, 1); }},
        {"key without its terminator", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block + 6 + 2 * 15, 'X'); }},
        // VerQueryValueA hands the root's value over whatever its signature
        // and length; 16 bytes hold both version words.
        {"bad fixed info signature", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.fixed, 0xFEEF04BE); }},
        {"fixed info signature 0", [](Bytes& f, const Layout& L) { f.U32(L.rsrc + L.fixed, 0); }},
        {"fixed info of 16 bytes", [](Bytes& f, const Layout& L) { f.U16(L.rsrc + L.block + 2, 16); }},
    };
    for (bool pe32plus : {false, true})
        for (const Damage& c : cases)
            EXPECT_EQ(TextAfter(pe32plus, c.damage), "1.2.3.4") << c.what << (pe32plus ? " (PE32+)" : " (PE32)");
}

// A file cut short anywhere has no version, and nothing past the cut is read
// (each prefix lives in a buffer of exactly its own size, for the sanitizer).
TEST(VersionInfo, EveryTruncationHasNoVersion) {
    for (bool pe32plus : {false, true}) {
        Options o;
        o.pe32plus = pe32plus;
        const auto image = Build(o);
        for (std::size_t n = 0; n < image.size(); ++n) {
            const std::vector<unsigned char> prefix(image.begin(), image.begin() + n);
            std::uint16_t v[4] = {9, 9, 9, 9};
            EXPECT_FALSE(win::ReadFixedFileVersion(prefix.data(), prefix.size(), v)) << "length " << n;
            EXPECT_EQ(v[0], 9) << "output written on failure at length " << n;
        }
        EXPECT_EQ(Text(image), "1.2.3.4");
    }
    std::uint16_t v[4];
    EXPECT_FALSE(win::ReadFixedFileVersion(nullptr, 0, v));
}

// Any single damaged byte outside the four version words either leaves the
// version unreadable or reads it unchanged: never another version, never a
// read outside the buffer. The exceptions are the bytes that say where the
// root's value is (its data entry, and the root's lengths, type and key
// before the value): Windows takes whatever bytes they point at as the
// fixed block, signature or not, and the comparison tier checks those
// against its calls; here they must only read nothing outside the buffer.
TEST(VersionInfo, SingleByteDamageNeverInventsAVersion) {
    for (bool pe32plus : {false, true}) {
        Options o;
        o.pe32plus = pe32plus;
        o.otherTypes = true;
        Layout L;
        const auto image = Build(o, &L);
        const std::size_t versionWords = L.rsrc + L.fixed + 8;
        for (std::size_t i = 0; i < image.size(); ++i) {
            if (i >= versionWords && i < versionWords + 8) continue;
            const bool wherever = (i >= L.rsrc + L.dataEntry && i < L.rsrc + L.dataEntry + 8) ||
                                  (i >= L.rsrc + L.block && i < L.rsrc + L.fixed);
            for (unsigned char value : std::initializer_list<unsigned char>{0x00, 0x80, 0xFF}) {
                if (image[i] == value) continue;
                auto damaged = image;
                damaged[i] = value;
                const std::string t = Text(damaged);
                if (wherever) continue;
                EXPECT_TRUE(t == "none" || t == "1.2.3.4") << "byte " << i << " = " << int(value) << " gave " << t;
            }
        }
    }
}

TEST_F(VersionFile, FileVersionTextOfFiles) {
    Options o;
    o.version[0] = 5;
    o.version[1] = 0;
    o.version[2] = 2;
    o.version[3] = 17;
    const std::string pe = Write("modulo.bpl", Build(o));
    const std::string empty = Write("vazio.dll", {});
    const std::string text = Write("texto.dll", {'M', 'Z', 'h', 'i'});
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string elf(self, static_cast<std::size_t>(n));

    struct Case {
        std::string path, expected;
    } cases[] = {
        {pe, "5.0.2.17"},
        {elf, "0.0.0.0"},  // this system's own executables carry no version resource
        {dir_ + "/nao-existe.bpl", "0.0.0.0"},
        {"", "0.0.0.0"},
        {empty, "0.0.0.0"},
        {text, "0.0.0.0"},
        {dir_, "0.0.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(win::FileVersionText(c.path), c.expected) << c.path;
}

// A FIFO, a device or a link to /dev/zero has no version, at once; a link
// to a module is read through.
TEST_F(VersionFile, OnlyARegularFileIsRead) {
    specialfiles::Folder special;
    for (const auto& item : special.Items())
        EXPECT_TRUE(specialfiles::AtOnce([&] { return win::FileVersionText(item.path) == "0.0.0.0"; })) << item.what;
    const std::string pe = Write("modulo.bpl", Build(Options{}));
    std::filesystem::create_symlink(pe, dir_ + "/link.bpl");
    EXPECT_EQ(win::FileVersionText(dir_ + "/link.bpl"), "1.2.3.4");
}

// The languages come from the locale as Windows takes them from it.
TEST(VersionInfo, LanguagesFromTheLocale) {
    struct Case {
        const char *lang, *all, *ctype, *messages;
        std::uint16_t user, system;
    } cases[] = {
        {"pt_BR.UTF-8", nullptr, nullptr, nullptr, 0x0416, 0x0416},
        {"C.UTF-8", nullptr, nullptr, nullptr, 0x0409, 0x0409},
        {"de_AT.UTF-8", nullptr, nullptr, nullptr, 0x0C07, 0x0C07},
        {"sr_RS@latin", nullptr, nullptr, nullptr, 0x241A, 0x241A},
        {"C.UTF-8", nullptr, nullptr, "de_DE.UTF-8", 0x0407, 0x0409},
        {"de_DE.UTF-8", nullptr, nullptr, "C.UTF-8", 0x0407, 0x0407},
        {"fr_FR.UTF-8", nullptr, nullptr, "de_DE.UTF-8", 0x0407, 0x040C},
        {"pt_PT.UTF-8", "de_CH.UTF-8", nullptr, nullptr, 0x0807, 0x0807},
        {"C.UTF-8", nullptr, "pt_BR.UTF-8", nullptr, 0x0416, 0x0416},
        {"xx_YY.UTF-8", nullptr, nullptr, nullptr, 0x0409, 0x0409},  // no such locale here
        {nullptr, nullptr, nullptr, nullptr, 0x0409, 0x0409},
    };
    const char* const vars[] = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"};
    for (const Case& c : cases) {
        const char* values[] = {c.lang, c.all, c.ctype, c.messages};
        for (int i = 0; i < 4; ++i) {
            if (values[i]) ::setenv(vars[i], values[i], 1);
            else ::unsetenv(vars[i]);
        }
        const win::ResourceLanguages l = win::ResourceLanguagesFromLocale();
        EXPECT_EQ(l.user, c.user) << (c.lang ? c.lang : "-") << " " << (c.messages ? c.messages : "");
        EXPECT_EQ(l.system, c.system) << (c.lang ? c.lang : "-") << " " << (c.ctype ? c.ctype : "");
    }
    for (const char* v : vars) ::unsetenv(v);
}

}  // namespace
