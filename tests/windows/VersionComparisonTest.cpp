// The version reader against GetFileVersionInfoSizeA, GetFileVersionInfoA
// and VerQueryValueA "\" (what VersaoArquivo calls), on modules made with
// windres (PE32+ and PE32): version resources by id and by name, several
// languages, under several locales; then the same modules damaged on
// purpose: the root's key, lengths and type, the resource's size and place,
// the directories, more than 96 sections, and bytes changed at random.
//
// Known differences, listed and not counted as agreement:
//  - Wine's probe dies (the loader copies the resource from the mapped file
//    without a bound, or VerQueryValueA reads past its block): Windows reads
//    outside the file there too. The reader reads nothing outside the file
//    and gives "0.0.0.0".
//  - The root's value is handed over with the version words past the block
//    GetFileVersionInfoA filled (a resource that claims fewer bytes than its
//    root holds): Windows reads past its block, memory that is not the
//    file's; the reader gives "0.0.0.0" (compared as such).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <sstream>
#include <string>

#include "platform/win/VersionInfo.h"
#include "tests/windows/Wine.h"

namespace {

// One module as windres builds it: each resource its name, language and
// version.
struct Resource {
    std::string name;  // "1", "2" or a string name
    // A Windows language identifier: the primary language in the low ten bits, the sublanguage
    // above them.
    unsigned lang;
    unsigned version[4];
};

struct Module {
    std::string file;
    bool pe32 = false;
    std::vector<Resource> resources;
};

std::string Rc(const Module& m) {
    std::ostringstream rc;
    for (const Resource& r : m.resources) {
        // The script takes the two halves in decimal: 0x0416 gives LANGUAGE 22, 1 and 0x0C07 gives
        // LANGUAGE 7, 3.
        rc << "LANGUAGE " << (r.lang & 0x3FF) << ", " << (r.lang >> 10) << "\n"
           << r.name << " VERSIONINFO\nFILEVERSION " << r.version[0] << "," << r.version[1] << "," << r.version[2]
           << "," << r.version[3] << "\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"" << std::hex
           << (r.lang | 0x10000) << std::dec << "04b0\"\n  BEGIN\n   VALUE \"FileVersion\", \"" << r.version[0]
           << "\"\n  END\n END\nEND\n";
    }
    return rc.str();
}

// A file that cannot be opened gives an empty string, not an error, so BuildAll must have
// succeeded before the bytes are parsed.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds every module in one shell run.
bool BuildAll(const std::vector<Module>& modules) {
    const wine::Tools& t = wine::Toolchain();
    const std::string dir = wine::WorkDir() + "/pe";
    std::filesystem::create_directories(dir);
    std::ostringstream script;
    // set -e ends the script at the first tool that fails, so that one bad module makes BuildAll
    // false. The cd lets the lines below use bare file names.
    script << "set -e\ncd " << dir << "\n";
    for (const Module& m : modules) {
        WriteAll(dir + "/" + m.file + ".rc", Rc(m));
        const std::string& windres = m.pe32 ? t.windres32 : t.windres64;
        const std::string& ld = m.pe32 ? t.ld32 : t.ld64;
        // -e 0 links a DLL without an entry point: the object holds resources and no code.
        script << windres << " " << m.file << ".rc -o " << m.file << ".o\n"
               << ld << " -shared -e 0 -o " << m.file << " " << m.file << ".o\n";
    }
    WriteAll(dir + "/build.sh", script.str());
    return wine::Run({"bash", dir + "/build.sh"});
}

// Little-endian read. The bytes pass through unsigned char so that 0x80 and above do not
// sign-extend, and the top one is widened before its shift. The caller keeps at + 4 within b.
std::uint32_t Get32(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
           (static_cast<unsigned char>(b[at + 2]) << 16) | (std::uint32_t(static_cast<unsigned char>(b[at + 3])) << 24);
}
std::uint16_t Get16(const std::string& b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
void Put32(std::string& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& b, size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Where things are in a module windres and ld made.
struct Places {
    // File offsets. directory is the resource entry among the data directories, block the start of
    // the version block, and dataEntry the resource data entry that points to it. Damaged uses
    // them only after checking ok.
    size_t pe, optional, directory, sections, rsrcHeader, rsrc, block, dataEntry;
    std::uint16_t count;
    bool ok = false;
};

// Walks the headers to the resource section, then finds the version block by its key text and
// works back to its data entry. With several languages the first block in the file is the one
// found, so damage to the block falls on that language only.
Places Find(const std::string& b) {
    Places p{};
    p.pe = Get32(b, 0x3C);
    p.count = Get16(b, p.pe + 6);
    // The PE signature takes 4 bytes and the file header 20.
    p.optional = p.pe + 24;
    const bool plus = Get16(b, p.optional) == 0x20B;
    // The data directories begin 112 bytes into a PE32+ optional header and 96 into a PE32 one.
    // The 16 more skip the export and import entries, 8 bytes each.
    p.directory = p.optional + (plus ? 112 : 96) + 16;
    p.sections = p.optional + Get16(b, p.pe + 20);
    const std::uint32_t rva = Get32(b, p.directory);
    for (std::uint16_t i = 0; i < p.count; ++i) {
        const size_t s = p.sections + i * 40;
        // A section header is 40 bytes, with the address at 12, the size in the file at 16 and the
        // file offset at 20. The section whose range holds the resource address turns that address
        // into a file offset.
        if (rva >= Get32(b, s + 12) && rva < Get32(b, s + 12) + Get32(b, s + 16)) {
            p.rsrcHeader = s;
            p.rsrc = Get32(b, s + 20) + (rva - Get32(b, s + 12));
        }
    }
    // The key is UTF-16, 15 characters in 30 bytes. The length is passed because the text holds
    // NULs, at which a plain C string would end.
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0", 30);
    const size_t k = b.find(key);
    if (k == std::string::npos || p.rsrc == 0) return p;
    // Three 16-bit fields stand before the key: wLength, wValueLength and wType.
    p.block = k - 6;
    // The data entry whose data starts at the block.
    const size_t sec = p.rsrcHeader;
    // File offset back to address, since a data entry stores the address of its data.
    const std::uint32_t blockRva = static_cast<std::uint32_t>(p.block - Get32(b, sec + 20) + Get32(b, sec + 12));
    // Resource data entries are aligned to 4 bytes, so steps of 4 are enough. The bound of 8 keeps
    // the size field, right after the address, inside the section too.
    for (size_t at = p.rsrc; at + 8 <= p.rsrc + Get32(b, sec + 16); at += 4)
        if (Get32(b, at) == blockRva) p.dataEntry = at;
    p.ok = p.dataEntry != 0;
    return p;
}

// The same module with its headers grown to hold 100 sections, the
// resources in the last one.
std::string ManySections(const std::string& b) {
    const Places p = Find(b);
    // 100 headers of 40 bytes take 4000 bytes, which fit in the 0x1000 (4096) added here.
    const size_t shift = 0x1000;
    std::string out = b.substr(0, p.sections);
    const std::uint16_t extra = 100 - p.count;
    // Empty sections first, far above the image, then the module's own.
    for (std::uint16_t i = 0; i < extra; ++i) {
        std::string s(40, '\0');
        std::memcpy(s.data(), ".pad", 4);
        Put32(s, 8, 0x10);
        // The size in the file and the file offset stay 0, so these sections claim no bytes of the
        // file. Steps of 0x1000 keep their addresses apart.
        Put32(s, 12, 0x100000 + i * 0x1000);
        out += s;
    }
    for (std::uint16_t i = 0; i < p.count; ++i) {
        std::string s = b.substr(p.sections + i * 40, 40);
        // The section's data moves back by shift, so its offset moves along. An offset of 0 marks
        // a section without data in the file and has to stay 0.
        if (Get32(s, 20) != 0) Put32(s, 20, Get32(s, 20) + static_cast<std::uint32_t>(shift));
        out += s;
    }
    const size_t oldHeaders = Get32(b, p.optional + 60);
    // Zeros fill the rest of the header area. What followed the old headers then lands exactly
    // shift bytes later, where the adjusted offsets point.
    out.resize(oldHeaders + shift, '\0');
    out += b.substr(oldHeaders);
    Put16(out, p.pe + 6, 100);
    Put32(out, p.optional + 60, static_cast<std::uint32_t>(oldHeaders + shift));
    return out;
}

struct Variant {
    std::string name, bytes;
};

std::vector<Variant> Damaged(const std::string& base, const std::string& tag) {
    const Places p = Find(base);
    std::vector<Variant> out;
    if (!p.ok) {
        ADD_FAILURE() << "no version block found in " << tag;
        return out;
    }
    auto with = [&](const std::string& what, auto&& change) {
        std::string b = base;
        change(b);
        out.push_back({tag + ": " + what, b});
    };
    const size_t B = p.block;
    const std::uint32_t size = Get32(base, p.dataEntry + 4);
    with("key text VS_VERSION_INFX", [&](std::string& b) { Put16(b, B + 6 + 14 * 2, 'X'); });
    with("key text in lower case", [&](std::string& b) { Put16(b, B + 6, 'v'); });
    with("key cut to VS_", [&](std::string& b) { Put16(b, B + 6 + 3 * 2, 0); });
    with("key cut to VS_VERSION", [&](std::string& b) { Put16(b, B + 6 + 10 * 2, 0); });
    with("key without its NUL", [&](std::string& b) { Put16(b, B + 6 + 15 * 2, 'X'); });
    with("key and padding without NUL", [&](std::string& b) {
        Put16(b, B + 6 + 15 * 2, 'X');
        Put16(b, B + 6 + 16 * 2, 'Y');
    });
    with("empty key", [&](std::string& b) { Put16(b, B + 6, 0); });
    for (unsigned w : {0u, 1u, 40u, 52u, 60u, 92u, size - 4, size, size + 4, 0xFFFFu})
        with("wLength " + std::to_string(w), [&](std::string& b) { Put16(b, B, w); });
    for (unsigned w : {0u, 51u, 52u, 53u, 0xFFFFu})
        with("wValueLength " + std::to_string(w), [&](std::string& b) { Put16(b, B + 2, w); });
    for (unsigned t : {1u, 2u, 0x20u, 0x41u, 0x100u})
        with("wType " + std::to_string(t), [&](std::string& b) { Put16(b, B + 4, t); });
    with("signature FEEF04BE", [&](std::string& b) { Put32(b, B + 40, 0xFEEF04BE); });
    with("signature 00000000", [&](std::string& b) { Put32(b, B + 40, 0); });
    // Shorter than VS_FIXEDFILEINFO, yet holding both version words (or not).
    for (unsigned w : {15u, 16u, 20u})
        with("root value of " + std::to_string(w) + " bytes", [&](std::string& b) { Put16(b, B + 2, w); });
    with("signature at the wrong place", [&](std::string& b) { Put32(b, B + 40, 0); Put32(b, B + 44, 0xFEEF04BD); });
    for (std::uint32_t s : {0u, 4u, 10u, 40u, 50u, 56u, 92u, size + 0x40u, size + 0x2000u, 0x7FFFFFFFu})
        with("resource size " + std::to_string(s), [&](std::string& b) { Put32(b, p.dataEntry + 4, s); });
    for (int d : {-8, -4, 2, 4, 8, 40})
        with("resource address " + std::to_string(d), [&](std::string& b) { Put32(b, p.dataEntry, Get32(b, p.dataEntry) + d); });
    for (std::uint32_t s : {0u, 8u, 15u, 16u})
        with("resource directory size " + std::to_string(s), [&](std::string& b) { Put32(b, p.directory + 4, s); });
    with("two data directories only", [&](std::string& b) {
        Put32(b, p.optional + (Get16(b, p.optional) == 0x20B ? 108 : 92), 2);
    });
    with("resource directory in no section", [&](std::string& b) { Put32(b, p.directory, 0x7F000000); });
    with("no sections", [&](std::string& b) { Put16(b, p.pe + 6, 0); });
    with("PE signature PE\\1\\0", [&](std::string& b) { b[p.pe + 2] = 1; });
    with("optional header magic 0x107", [&](std::string& b) { Put16(b, p.optional, 0x107); });
    with("100 sections", [&](std::string& b) { b = ManySections(b); });
    with("cut in the fixed block", [&](std::string& b) { b.resize(B + 48); });
    with("cut in the resource directory", [&](std::string& b) { b.resize(p.rsrc + 20); });
    // Bytes changed at random inside the resource section.
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(tag)));
    const size_t span = Get32(base, p.rsrcHeader + 16);
    for (int n = 0; n < 60; ++n) {
        std::string b = base;
        const int flips = 1 + static_cast<int>(rng() % 3);
        std::string what = "random";
        for (int f = 0; f < flips; ++f) {
            const size_t at = p.rsrc + rng() % std::max<size_t>(span, 1);
            if (at >= b.size()) continue;
            b[at] = static_cast<char>(rng() & 0xFF);
            what += " " + std::to_string(at - p.rsrc);
        }
        out.push_back({tag + ": " + what, b});
    }
    return out;
}

// What VersaoArquivo shows for one answer of the probe.
std::string VersionText(const std::string& answer) {
    std::istringstream in(answer);
    unsigned long size;
    unsigned ok, qok, len;
    std::string sig, ms, ls;
    unsigned long at = 0;
    in >> size >> ok >> qok >> len >> sig >> ms >> ls >> at;
    // The root's value is taken as the fixed block whatever its signature;
    // the version words are its bytes 8 to 15. Where they lie past the
    // block that GetFileVersionInfoA filled, Windows reads memory that is
    // not the file's; the reader reads nothing outside the file and finds
    // no version there.
    if (!in || size == 0 || !ok || !qok || len < 16 || at + 16 > size) return "0.0.0.0";
    const unsigned long m = std::stoul(ms, nullptr, 16), l = std::stoul(ls, nullptr, 16);
    return std::to_string(m >> 16) + "." + std::to_string(m & 0xFFFF) + "." + std::to_string(l >> 16) + "." +
           std::to_string(l & 0xFFFF);
}

// The locales each module is read under: LANG alone, and the categories
// apart, for the user's and the system's language.
const std::vector<std::vector<std::string>> kLocales = {
    {"LANG=pt_BR.UTF-8"},
    {"LANG=C.UTF-8"},
    {"LANG=de_DE.UTF-8"},
    {"LANG=de_AT.UTF-8"},
    {"LANG=pt_PT.UTF-8"},
    {"LANG=fr_CA.UTF-8"},
    {"LANG=ja_JP.UTF-8"},
    {"LANG=sr_RS@latin"},
    {"LANG=xx_YY.UTF-8"},
    {"LANG=fr_FR.UTF-8", "LC_MESSAGES=de_DE.UTF-8"},
    {"LANG=de_DE.UTF-8", "LC_MESSAGES=C.UTF-8"},
    {"LANG=C.UTF-8", "LC_CTYPE=pt_BR.UTF-8"},
    {"LANG=pt_PT.UTF-8", "LC_ALL=de_CH.UTF-8"},
};

// Sets this process's locale variables for one scope, so that the reader called here works under
// the same ones the probe was given.
class Environment {
public:
    explicit Environment(const std::vector<std::string>& vars) {
        // Cleared first, so that a list naming only LANG is not overruled by an LC_ALL or
        // LC_MESSAGES from outside.
        for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"}) ::unsetenv(v);
        for (const std::string& v : vars) {
            const size_t eq = v.find('=');
            ::setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
    }
    ~Environment() {
        for (const char* v : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"}) ::unsetenv(v);
        if (saved_) ::setenv("LANG", saved_->c_str(), 1);
    }

private:
    // Initialised before the constructor's body runs, so it holds LANG from before the clearing.
    // It is a copy, since the pointer from getenv need not survive a later setenv.
    std::optional<std::string> saved_ = std::getenv("LANG") ? std::optional<std::string>(std::getenv("LANG")) : std::nullopt;
};

std::vector<Module> Modules() {
    std::vector<Module> m;
    auto add = [&](const std::string& file, bool pe32, std::vector<Resource> r) { m.push_back({file, pe32, std::move(r)}); };
    for (bool pe32 : {false, true}) {
        const std::string s = pe32 ? "-32" : "-64";
        add("one" + s + ".dll", pe32, {{"1", 0x0409, {1, 2, 3, 4}}});
        add("neutral" + s + ".dll", pe32, {{"1", 0x0000, {7, 0, 0, 1}}});
        add("id2" + s + ".dll", pe32, {{"2", 0x0409, {2, 0, 0, 2}}});
        add("named" + s + ".dll", pe32, {{"VERSAO", 0x0409, {3, 0, 0, 3}}});
        add("id1-and-id2" + s + ".dll", pe32, {{"1", 0x0416, {1, 1, 1, 1}}, {"2", 0x0409, {2, 2, 2, 2}}});
        add("named-and-id1" + s + ".dll", pe32, {{"A", 0x0409, {9, 9, 9, 9}}, {"1", 0x0C07, {1, 0, 0, 7}}});
        add("de-en" + s + ".dll", pe32, {{"1", 0x0407, {4, 0, 7, 1}}, {"1", 0x0409, {4, 0, 9, 1}}});
        add("pt-br-pt-en" + s + ".dll", pe32,
            {{"1", 0x0416, {5, 4, 16, 0}}, {"1", 0x0816, {5, 8, 16, 0}}, {"1", 0x0409, {5, 4, 9, 0}}});
        add("neutral-and-pt" + s + ".dll", pe32, {{"1", 0x0000, {6, 0, 0, 0}}, {"1", 0x0416, {6, 4, 16, 0}}});
        add("primary-de" + s + ".dll", pe32, {{"1", 0x0007, {8, 0, 7, 0}}, {"1", 0x0409, {8, 4, 9, 0}}});
        add("fr-de" + s + ".dll", pe32, {{"1", 0x040C, {9, 4, 12, 0}}, {"1", 0x0407, {9, 4, 7, 0}}});
        add("pt-primary" + s + ".dll", pe32, {{"1", 0x0016, {10, 0, 22, 0}}, {"1", 0x0816, {10, 8, 22, 0}}});
        add("no-match" + s + ".dll", pe32, {{"1", 0x0411, {11, 4, 17, 0}}, {"1", 0x0410, {11, 4, 16, 0}}});
        add("de-variants" + s + ".dll", pe32, {{"1", 0x0807, {12, 8, 7, 0}}, {"1", 0x0C07, {12, 12, 7, 0}}, {"1", 0x0407, {12, 4, 7, 0}}});
        add("sr-latn" + s + ".dll", pe32, {{"1", 0x241A, {13, 0x24, 0x1A, 0}}, {"1", 0x0409, {13, 4, 9, 0}}});
    }
    // Generated: one to four resources of id 1, 2 or a name, in languages
    // drawn from a pool.
    std::mt19937 rng(416);
    const unsigned pool[] = {0x0000, 0x0007, 0x0009, 0x0016, 0x0407, 0x0409, 0x0416, 0x0807, 0x0809,
                             0x080C, 0x0816, 0x0C07, 0x0C0C, 0x040C, 0x0411, 0x241A, 0x0404};
    // Id 1 is drawn three times in five, so that several languages often meet under one id.
    const char* names[] = {"1", "1", "1", "2", "X"};
    for (int n = 0; n < 40; ++n) {
        Module mod{"gen-" + std::to_string(n) + ".dll", n % 3 == 0, {}};
        const int count = 1 + static_cast<int>(rng() % 4);
        std::set<std::pair<std::string, unsigned>> seen;
        for (int i = 0; i < count; ++i) {
            // Braces evaluate from left to right, so the name is drawn before the language.
            // Another order would change the generated modules.
            Resource r{names[rng() % 5], pool[rng() % std::size(pool)], {static_cast<unsigned>(n), 0, 0, 0}};
            // A name and language may appear once in a module. The first resource is always kept,
            // so no module comes out empty.
            if (!seen.insert({r.name, r.lang}).second) continue;
            // For gen-5, language 0x0416 and i = 2, the version becomes 5.4.22.2.
            r.version[1] = r.lang >> 8;
            r.version[2] = r.lang & 0xFF;
            r.version[3] = static_cast<unsigned>(i);
            mod.resources.push_back(r);
        }
        m.push_back(mod);
    }
    return m;
}

TEST(VersaoContraOWindows, ModulosIdiomasLocaisEDanos) {
    const std::vector<Module> modules = Modules();
    ASSERT_TRUE(BuildAll(modules)) << "windres or ld failed";
    const std::string dir = wine::WorkDir() + "/pe";
    std::vector<Variant> files;
    for (const Module& m : modules) files.push_back({m.file, ReadAll(dir + "/" + m.file)});
    // Marks where the damaged modules begin. The batches below rely on the intact ones coming
    // first.
    const size_t intact = files.size();
    for (const char* base : {"de-en-64.dll", "de-en-32.dll", "one-64.dll"})
        for (auto& v : Damaged(ReadAll(dir + "/" + base), base)) files.push_back(std::move(v));
    std::vector<std::string> commands;
    // The index ties the lists together: files[i], commands[i] and case-i.dll, the path both sides
    // read.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = dir + "/case-" + std::to_string(i) + ".dll";
        if (i >= intact) WriteAll(path, files[i].bytes);
        else std::filesystem::copy_file(dir + "/" + files[i].name, path, std::filesystem::copy_options::overwrite_existing);
        commands.push_back("V " + wine::Hex(wine::WindowsPath(path)));
    }
    int compared = 0, differ = 0, died = 0, versions = 0;
    for (const auto& locale : kLocales) {
        // Damaged modules once, under the program's own locale; the intact
        // ones under every locale.
        const bool all = &locale == &kLocales.front();
        // A prefix of commands, so an index into batch is also one into files.
        const std::vector<std::string> batch(commands.begin(), commands.begin() + (all ? commands.size() : intact));
        const std::vector<std::string> answers = wine::Probe(batch, locale);
        ASSERT_EQ(answers.size(), batch.size());
        // Lives until the end of this round and so covers the FileVersionText calls below.
        const Environment env(locale);
        for (size_t i = 0; i < batch.size(); ++i) {
            const std::string mine = win::FileVersionText(dir + "/case-" + std::to_string(i) + ".dll");
            if (answers[i] == "!crash") {
                // Listed: Windows reads outside the file here.
                ++died;
                std::printf("  listed: Wine's probe died on %s\n", files[i].name.c_str());
                // A dead probe still checks the reader, but the read is left out of compared.
                EXPECT_EQ(mine, "0.0.0.0") << files[i].name;
                continue;
            }
            ++compared;
            const std::string windows = VersionText(answers[i]);
            if (windows != "0.0.0.0") ++versions;
            if (std::getenv("TERMINAIS_VERSION_TRACE")) std::printf("%s | %s | %s\n", files[i].name.c_str(), windows.c_str(), answers[i].c_str());
            if (windows == mine) continue;
            // Failures are printed for the first 40 differences only, while differ goes on
            // counting.
            if (++differ <= 40)
                ADD_FAILURE() << files[i].name << " under " << locale.front() << (locale.size() > 1 ? " " + locale[1] : "")
                              << ": Windows " << windows << " (" << answers[i] << "), reader " << mine;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(versions, compared / 3) << "most modules should carry a version";
    std::printf("versions: %zu modules (%zu damaged), %d reads compared, %d where Wine's probe died\n", files.size(),
                files.size() - intact, compared, died);
}

}  // namespace
