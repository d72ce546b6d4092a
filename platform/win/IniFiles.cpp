#include "platform/win/IniFiles.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/RegularFile.h"

// How the file is read: as Windows' GetPrivateProfileStringA reads it (the
// comparison tier in tests/windows checks these rules against Windows' own
// calls under Wine), through the program's TIniFile, which reads one value
// into a buffer of 2048 characters and a section as the listing of its keys
// followed by each key's value. Where the Windows documentation says less
// than the calls do, the calls are followed: a morvane.ini that works on a
// Windows workstation must read the same here.
//
// File
//  - Only a regular file is read; anything else (a FIFO, a device, a link
//    to /dev/zero, a directory), like a missing or unreadable file, reads as
//    an empty one, at once: every key is absent.
//  - 8-bit Windows-1252, used byte for byte; or UTF-16 after a mark (FF FE
//    little-endian, FE FF big-endian, both Unicode files for Windows),
//    converted to Windows-1252 where it holds the character and to "?"
//    where it does not. Windows would give a close letter (best fit); a value
//    may name a file or a library, and best fit names another (U+2215 is
//    "/"), so none is used.
//  - A UTF-8 mark (EF BB BF) means nothing to Windows: its three bytes are
//    text of the first line. Here Wine and Windows disagree: Wine reads the
//    mark and the file as UTF-8; the documentation knows only 8-bit and
//    UTF-16 profiles, and Windows reads the bytes as text. Windows is
//    followed, since morvane.ini must read as it reads on the workstation.
//
// Lines
//  - A line ends at a CR or LF; any run of CR and LF ends one line.
//  - Blanks are 0x09-0x0D, space and the DOS end-of-file mark ^Z; every line
//    loses those at both ends, and blank lines are skipped.
//  - "[" starting a line with a "]" in it opens a section: the name is the
//    text between "[" and the last "]", trimmed; text after it is ignored.
//    A "[" without "]" is an ordinary line.
//  - Any other line is a key: the text before the first "=" (trimmed), and
//    the value after it (trimmed). A line without "=" is a key with no
//    value: it reads as absent (the default), yet as the first of its name
//    it hides a later "name=value"; it is not listed among the keys.
//  - Comments are not lines apart: ";k=v" is a key named ";k", found when
//    asked for by that name and never listed. The documentation only says
//    that such lines are comments; the calls (Wine's, which the tier
//    compares with) keep them as keys, and that is followed: nothing that
//    asks for an ordinary name can tell the two apart.
//  - Lines before the first header are the section with the empty name,
//    which is the first of that name: "[]" later is never seen.
//  - A NUL ends the name or value it is in (they are C strings), after the
//    trimming.
//  - An empty file has no sections at all.
//
// Lookup of a value
//  - Section and key names as asked are trimmed of blanks; names match
//    without regard to the case of ASCII letters only: "[A\xE7\xE3o]" is
//    not found as "A\xC7\xC3O" (the calls compare accented letters
//    exactly).
//  - The first section of a name is the only one: a later one of the same
//    name is never seen. Within it the first key of a name wins.
//  - A value starting with ' or " and, being longer than one character,
//    ending with the same character loses both. Then at most 2047
//    characters are returned (the buffer holds 2048 with its NUL); a quoted
//    value whose text fills the buffer loses its last character instead of
//    the closing quote, as Windows does.
//  - An absent key gives the default: trailing spaces removed (but never
//    its first character), then unquoted and cut the same way; a key
//    present with an empty value gives "".
//
// Listing a section's keys
//  - The section asked for is not trimmed; the first section of that exact
//    name (without regard to case) is listed.
//  - Keys in file order, repeats included, except those without "=" and
//    those whose names start with ";". A key with an empty name ends the
//    list the program sees (its NUL-separated list ends at an empty name).

namespace win {

namespace {

constexpr size_t kBuffer = 2048;

bool IsBlank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == ' ' || c == 0x1A; }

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

// Names compare as the profile calls compare them: ASCII letters without
// regard to case, every other byte exactly.
AnsiString Fold(std::string_view s) { return rtl::LowerCase(s); }

unsigned char FoldChar(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c; }

// name folded equals folded (already folded), without making a copy.
bool SameFolded(std::string_view name, std::string_view folded) {
    if (name.size() != folded.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldChar(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(folded[i])) return false;
    return true;
}

// The first CR or LF at or after pos, or npos.
size_t FindLineEnd(std::string_view s, size_t pos) {
    const char* p = s.data() + pos;
    const char* end = s.data() + s.size();
    for (; p != end; ++p)
        if (*p == '\r' || *p == '\n') return static_cast<size_t>(p - s.data());
    return std::string_view::npos;
}

struct Key {
    AnsiString name;                 // as written, up to a NUL
    std::optional<AnsiString> value;  // as stored: trimmed, up to a NUL, quotes still on; none without "="
};

struct Section {
    AnsiString name;
    std::vector<Key> keys;
    std::unordered_map<AnsiString, size_t> first;  // folded key name -> first key
};

// What the profile functions copy into a buffer of kBuffer characters.
AnsiString CopyEntry(std::string_view v) {
    bool quoted = false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        quoted = true;
        v.remove_prefix(1);
    }
    const bool fits = v.size() <= kBuffer;
    if (v.size() > kBuffer - 1) v = v.substr(0, kBuffer - 1);
    if (quoted && fits && !v.empty()) v.remove_suffix(1);
    return AnsiString(v);
}

AnsiString DefaultAsRead(std::string_view d) {
    while (d.size() > 1 && d.back() == ' ') d.remove_suffix(1);
    return CopyEntry(d);
}

AnsiString FromUtf16(std::string_view bytes, bool bigEndian) {
    return Utf16ToAnsiNoBestFit(Utf16FromBytes(bytes, bigEndian));
}

}  // namespace

// The file is read a section at a time, the first time that section is
// asked for: the reader streams it and keeps only the lines of that section,
// and stops at the next header. Memory therefore grows with the sections
// asked for, never with the file; the answers are those of the file as it
// was when each section was first read.
struct TIniFile::Impl {
    AnsiString fileName;
    bool inMemory = false;
    std::string text;  // FromText's content
    // folded name asked for -> its first section, or null when absent
    mutable std::unordered_map<AnsiString, std::shared_ptr<const Section>> read;

    const Section* Find(std::string_view folded) const {
        auto it = read.find(AnsiString(folded));
        if (it == read.end()) it = read.emplace(AnsiString(folded), Scan(folded)).first;
        return it->second.get();
    }
    std::shared_ptr<const Section> Scan(std::string_view folded) const;
    // For a value: the name asked for is trimmed.
    const Section* FindTrimmed(std::string_view section) const { return Find(Fold(TrimBlanks(section))); }
    // For a listing: it is not.
    const Section* FindExact(std::string_view section) const { return Find(Fold(section)); }
    static const Key* FindKey(const Section& s, std::string_view key) {
        auto it = s.first.find(Fold(TrimBlanks(key)));
        return it == s.first.end() ? nullptr : &s.keys[it->second];
    }
    // The keys a listing shows, as the program splits it.
    template <class F>
    static void Listed(const Section& s, F&& each) {
        for (const Key& k : s.keys) {
            if (!k.value || (!k.name.empty() && k.name.front() == ';')) continue;
            if (k.name.empty()) return;
            each(k);
        }
    }
};

namespace {

// A line longer than this is read up to this length: no ini that works has
// one, and a file of one endless line (a sparse file of zeros) must not be
// held whole.
constexpr size_t kMaxLine = 1 << 20;

// Turns the file's bytes, chunk by chunk, into lines of 8-bit text: UTF-16
// after its mark is converted on the way. Each line goes to the handler
// without its end; the handler returns false to stop the reading.
class LineReader {
public:
    template <class F>
    bool Feed(std::string_view bytes, F&& line) {
        if (first_) {
            first_ = false;
            if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                static_cast<unsigned char>(bytes[1]) == 0xFE) {
                utf16_ = true, bigEndian_ = false;
                bytes.remove_prefix(2);
            } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                       static_cast<unsigned char>(bytes[1]) == 0xFF) {
                utf16_ = true, bigEndian_ = true;
                bytes.remove_prefix(2);
            }
        }
        if (!utf16_) return Split(bytes, line);
        std::string joined;
        if (!odd_.empty()) {
            joined = odd_ + std::string(bytes);
            odd_.clear();
            bytes = joined;
        }
        if (bytes.size() % 2) {
            odd_ = bytes.back();
            bytes.remove_suffix(1);
        }
        const std::string ansi = FromUtf16(bytes, bigEndian_);
        return Split(ansi, line);
    }
    template <class F>
    void Finish(F&& line) {
        if (!carry_.empty()) line(std::string_view(carry_));
        carry_.clear();
    }

private:
    template <class F>
    bool Split(std::string_view text, F&& line) {
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = FindLineEnd(text, pos);
            const std::string_view piece = text.substr(pos, end == std::string_view::npos ? end : end - pos);
            if (carry_.size() < kMaxLine) carry_.append(piece.substr(0, kMaxLine - carry_.size()));
            if (end == std::string_view::npos) return true;
            pos = end + 1;
            // Blank lines are skipped anyway: each CR or LF may end one.
            if (!carry_.empty()) {
                const bool more = line(std::string_view(carry_));
                carry_.clear();
                if (!more) return false;
            }
        }
        return true;
    }

    bool first_ = true, utf16_ = false, bigEndian_ = false;
    std::string odd_;    // a UTF-16 byte whose pair is in the next chunk
    std::string carry_;  // the line so far
};

}  // namespace

std::shared_ptr<const Section> TIniFile::Impl::Scan(std::string_view folded) const {
    auto found = std::make_shared<Section>();
    enum { Before, Inside, After } state = Before;
    bool any = false;  // an empty file has no sections at all
    // Lines before the first header are the section with the empty name.
    if (folded.empty()) state = Inside;

    auto onLine = [&](std::string_view raw) {
        std::string_view line = TrimBlanks(raw);
        if (line.empty()) return true;
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                if (state == Inside) {
                    state = After;  // only the first section of a name counts
                    return false;
                }
                const std::string_view name = UpToNul(TrimBlanks(line.substr(1, close - 1)));
                if (SameFolded(name, folded)) {
                    state = Inside;
                    found->name = AnsiString(name);
                }
                return true;
            }
        }
        if (state != Inside) return true;
        const size_t eq = line.find('=');
        Key key;
        if (eq == std::string_view::npos) {
            key.name = AnsiString(UpToNul(line));
        } else {
            key.name = AnsiString(UpToNul(TrimBlanks(line.substr(0, eq))));
            key.value = AnsiString(UpToNul(TrimBlanks(line.substr(eq + 1))));
        }
        found->first.emplace(Fold(key.name), found->keys.size());
        found->keys.push_back(std::move(key));
        return true;
    };

    LineReader lines;
    if (inMemory) {
        any = !text.empty();
        if (lines.Feed(text, onLine)) lines.Finish(onLine);
    } else {
        const FileDescriptor fd(OpenRegularFile(fileName));
        if (fd) {
            char buf[65536];
            bool more = true;
            ssize_t n;
            while (more && (n = ::read(fd.get(), buf, sizeof buf)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return nullptr;  // unreadable: as if missing
                }
                any = true;
                more = lines.Feed(std::string_view(buf, static_cast<size_t>(n)), onLine);
            }
            if (more) lines.Finish(onLine);
        }
    }
    if (!any || state == Before) return nullptr;
    return found;
}

TIniFile::TIniFile() : impl_(std::make_unique<Impl>()) {}

TIniFile::TIniFile(const AnsiString& fileName) : TIniFile() { impl_->fileName = fileName; }

TIniFile TIniFile::FromText(std::string_view content, const AnsiString& fileName) {
    TIniFile ini;
    ini.impl_->fileName = fileName;
    ini.impl_->inMemory = true;
    ini.impl_->text = std::string(content);
    return ini;
}

TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

const AnsiString& TIniFile::FileName() const { return impl_->fileName; }

AnsiString TIniFile::ReadString(std::string_view section, std::string_view key, const AnsiString& def) const {
    if (const Section* s = impl_->FindTrimmed(section)) {
        if (const Key* k = Impl::FindKey(*s, key); k != nullptr && k->value) return CopyEntry(*k->value);
    }
    return DefaultAsRead(def);
}

bool TIniFile::SectionExists(std::string_view section) const { return impl_->FindTrimmed(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = impl_->FindExact(section);
    if (s == nullptr) return false;
    const AnsiString wanted = Fold(key);
    bool found = false;
    Impl::Listed(*s, [&](const Key& k) { found = found || Fold(k.name) == wanted; });
    return found;
}

void TIniFile::ReadSection(std::string_view section, rtl::TStringList& keys) const {
    keys.Clear();
    if (const Section* s = impl_->FindExact(section)) Impl::Listed(*s, [&](const Key& k) { keys.Add(k.name); });
}

// The listing, then each listed key read as ReadString reads it: a repeated
// key therefore repeats the first value, which is also the one a name lookup
// in the resulting list finds.
void TIniFile::ReadSectionValues(std::string_view section, rtl::TStringList& lines) const {
    lines.Clear();
    rtl::TStringList keys;
    ReadSection(section, keys);
    for (const auto& k : keys) lines.Add(k + "=" + ReadString(section, k, ""));
}

}  // namespace win
