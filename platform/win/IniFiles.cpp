#include "platform/win/IniFiles.h"

#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/CodePage.h"

// How the file is read. Windows' private-profile functions are the model;
// where they have a rule we keep it, so a morvane.ini that works on a Windows
// workstation reads the same here.
//
// Encoding
//  - The file is 8-bit ANSI (Windows-1252) and used byte for byte.
//  - A file that starts with the UTF-16LE mark FF FE is a Unicode ini file for
//    Windows; it is read as UTF-16 and converted to Windows-1252, characters
//    the code page lacks becoming "?" (what the ANSI functions hand back).
//  - A UTF-8 mark (EF BB BF) means nothing to Windows: its three bytes are
//    ordinary text of the first line. A "[DBConfig]" on that line is then no
//    section header and its keys are lost, exactly as on Windows.
//
// Lines
//  - CR LF, LF and a lone CR each end a line.
//  - Every line is trimmed of blanks (space, tab, VT, FF, CR and the DOS
//    end-of-file mark ^Z); blank lines are skipped. There is no length limit.
//  - A line whose first non-blank character is ";" is a comment.
//  - "[name]" opens a section: the name is the text between "[" and the last
//    "]" of the line, trimmed ("[ DBConfig ]" is section "DBConfig"); text after
//    the "]" is ignored. A "[" without any "]" is no header.
//  - "key=value" is a key of the current section: the key is the text before
//    the first "=", the value the text after it, both trimmed. A value may
//    itself contain "="; a ";" after the value is part of it.
//  - A line without "=" is no key: Windows neither lists it among the section's
//    keys nor reads a value from it.
//  - Lines before the first section header belong to no section and cannot be
//    read. "[]" is a section with the empty name.
//  - A NUL byte ends the name or value it is in, as the C strings that the
//    profile functions return do.
//
// Lookup
//  - Section and key names match without regard to ASCII case; the names asked
//    for are trimmed of blanks first.
//  - The first section of a name is the one read; a later section with the same
//    name is not seen. Within a section the first key of a name wins.
//  - A value wholly enclosed in one pair of the same quote character (' or ",
//    at both ends, at least two characters) loses that pair; nothing else is
//    unquoted. Then at most 2047 characters are returned: the profile buffer
//    holds 2048 with its terminating NUL.
//  - An absent key gives the default, with trailing blanks removed and cut to
//    the same 2047; a present key with an empty value gives "".
//  - A missing or unreadable file reads as an empty one: every key is absent.

namespace win {

namespace {

constexpr size_t kMaxValue = 2047;

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

std::string_view TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string_view UpToNul(std::string_view s) {
    size_t n = s.find('\0');
    return n == std::string_view::npos ? s : s.substr(0, n);
}

AnsiString Fold(std::string_view s) { return rtl::UpperCase(s); }

struct Key {
    AnsiString name;   // as written
    AnsiString value;  // as stored: trimmed, up to a NUL, quotes still on
};

struct Section {
    AnsiString name;
    std::vector<Key> keys;
    std::unordered_map<AnsiString, size_t> first;  // folded key name -> first key
};

AnsiString ValueAsRead(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > kMaxValue) v = v.substr(0, kMaxValue);
    return AnsiString(v);
}

AnsiString DefaultAsRead(std::string_view d) {
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    if (d.size() > kMaxValue) d = d.substr(0, kMaxValue);
    return AnsiString(d);
}

// Text of a UTF-16LE file (mark already removed) as Windows-1252.
AnsiString FromUtf16Le(std::string_view bytes) {
    std::u16string u;
    u.resize(bytes.size() / 2);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return Utf16ToAnsiNoBestFit(u);
}

}  // namespace

struct TIniFile::Impl {
    AnsiString fileName;
    std::vector<Section> sections;
    std::unordered_map<AnsiString, size_t> bySection;  // folded name -> first section

    void Parse(std::string_view text);
    const Section* Find(std::string_view section) const {
        auto it = bySection.find(Fold(TrimBlanks(section)));
        return it == bySection.end() ? nullptr : &sections[it->second];
    }
    static const Key* FindKey(const Section& s, std::string_view key) {
        auto it = s.first.find(Fold(TrimBlanks(key)));
        return it == s.first.end() ? nullptr : &s.keys[it->second];
    }
};

void TIniFile::Impl::Parse(std::string_view content) {
    AnsiString converted;
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
        static_cast<unsigned char>(content[1]) == 0xFE) {
        converted = FromUtf16Le(content.substr(2));
        content = converted;
    }

    Section* current = nullptr;  // null before the first header and inside a repeated one
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = TrimBlanks(content.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            size_t close = line.rfind(']');
            if (close != std::string_view::npos && close > 0) {
                std::string_view name = TrimBlanks(UpToNul(line.substr(1, close - 1)));
                auto [it, added] = bySection.emplace(Fold(name), sections.size());
                if (added) {
                    sections.push_back(Section{AnsiString(name), {}, {}});
                    current = &sections.back();
                } else {
                    current = nullptr;
                }
                continue;
            }
        }

        size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        std::string_view name = TrimBlanks(UpToNul(line.substr(0, eq)));
        std::string_view value = TrimBlanks(UpToNul(line.substr(eq + 1)));
        current->first.emplace(Fold(name), current->keys.size());
        current->keys.push_back(Key{AnsiString(name), AnsiString(value)});
    }
}

TIniFile::TIniFile() : impl_(std::make_unique<Impl>()) {}

TIniFile::TIniFile(const AnsiString& fileName) : TIniFile() {
    impl_->fileName = fileName;
    AnsiString content;
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
        // A read error (a directory, say) leaves what was read; usually nothing.
        std::fclose(f);
    }
    impl_->Parse(content);
}

TIniFile TIniFile::FromText(std::string_view content, const AnsiString& fileName) {
    TIniFile ini;
    ini.impl_->fileName = fileName;
    ini.impl_->Parse(content);
    return ini;
}

TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

const AnsiString& TIniFile::FileName() const { return impl_->fileName; }

AnsiString TIniFile::ReadString(std::string_view section, std::string_view key, const AnsiString& def) const {
    if (const Section* s = impl_->Find(section)) {
        if (const Key* k = Impl::FindKey(*s, key)) return ValueAsRead(k->value);
    }
    return DefaultAsRead(def);
}

bool TIniFile::SectionExists(std::string_view section) const { return impl_->Find(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = impl_->Find(section);
    return s != nullptr && Impl::FindKey(*s, key) != nullptr;
}

// Windows lists a section's keys in file order, repeats included; a key with
// an empty name would end its NUL-separated list, so it is not listed.
void TIniFile::ReadSection(std::string_view section, rtl::TStringList& keys) const {
    keys.Clear();
    const Section* s = impl_->Find(section);
    if (s == nullptr) return;
    for (const Key& k : s->keys) {
        if (!k.name.empty()) keys.Add(k.name);
    }
}

// One line per listed key, its value read as ReadString reads it: a repeated
// key therefore repeats the first value, which is also the one a name lookup
// in the resulting list finds.
void TIniFile::ReadSectionValues(std::string_view section, rtl::TStringList& lines) const {
    lines.Clear();
    const Section* s = impl_->Find(section);
    if (s == nullptr) return;
    for (const Key& k : s->keys) {
        if (k.name.empty()) continue;
        const Key& first = s->keys[s->first.at(Fold(k.name))];
        lines.Add(k.name + "=" + ValueAsRead(first.value));
    }
}

}  // namespace win
