#include "platform/win/RegistryImport.h"

#include <unistd.h>

#include <cerrno>

#include "platform/win/CodePage.h"

// The file is read as the registry editor would import it into an empty
// registry, one logical line at a time: nothing but the line being read and
// the values asked for stays in memory, however large the export.

namespace win {

std::string FoldRegistryName(std::string_view s) { return AnsiUpperCase(s); }

std::string NormalizeRegistryKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return FoldRegistryName(key);
}

namespace {


// key lies at or below ancestor ("" is above every key).
bool AtOrBelow(const std::string& key, const std::string& ancestor) {
    if (ancestor.empty()) return true;
    return key.size() >= ancestor.size() && key.compare(0, ancestor.size(), ancestor) == 0 &&
           (key.size() == ancestor.size() || key[ancestor.size()] == '\\');
}

// The bytes of the export, from memory or from a file, with a few bytes of
// look-ahead.
class ByteSource {
public:
    explicit ByteSource(std::string_view bytes) : data_(bytes) {}
    explicit ByteSource(int fd) : fd_(fd) { buffer_.resize(kChunk); }

    // The byte k places ahead, or -1 past the end.
    int Peek(size_t k) {
        if (pos_ + k >= data_.size() && !Fill(k + 1)) return -1;
        return static_cast<unsigned char>(data_[pos_ + k]);
    }
    void Skip(size_t n) { pos_ += n; }
    bool Failed() const { return failed_; }

private:
    static constexpr size_t kChunk = 1 << 16;

    // Makes at least need bytes available from pos_, if the file has them.
    bool Fill(size_t need) {
        if (fd_ < 0) return false;
        while (data_.size() - pos_ < need && !eof_) {
            const size_t left = data_.size() - pos_;
            buffer_.erase(0, pos_);
            buffer_.resize(left + kChunk);
            pos_ = 0;
            ssize_t n;
            do n = ::read(fd_, buffer_.data() + left, kChunk);
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                eof_ = true;
                failed_ = n < 0;
                n = 0;
            }
            buffer_.resize(left + static_cast<size_t>(n));
            data_ = buffer_;
        }
        return data_.size() - pos_ >= need;
    }

    int fd_ = -1;
    std::string buffer_;
    std::string_view data_;
    size_t pos_ = 0;
    bool eof_ = false, failed_ = false;
};

// The text of the export as UTF-16 code units: UTF-16LE after its mark, UTF-8
// after its mark (a byte that is no UTF-8 gives U+FFFD), 8-bit Windows-1252
// otherwise.
class TextSource {
public:
    explicit TextSource(ByteSource& bytes) : bytes_(bytes) {
        if (bytes_.Peek(0) == 0xFF && bytes_.Peek(1) == 0xFE) {
            encoding_ = Utf16;
            bytes_.Skip(2);
        } else if (bytes_.Peek(0) == 0xEF && bytes_.Peek(1) == 0xBB && bytes_.Peek(2) == 0xBF) {
            encoding_ = Utf8;
            bytes_.Skip(3);
        }
    }

    bool Next(char16_t& c) {
        if (hasPending_) {
            c = pending_;
            hasPending_ = false;
            return true;
        }
        const int b0 = bytes_.Peek(0);
        if (b0 < 0) return false;
        switch (encoding_) {
        case Ansi:
            bytes_.Skip(1);
            c = AnsiCharToUtf16(static_cast<unsigned char>(b0));
            return true;
        case Utf16: {
            const int b1 = bytes_.Peek(1);
            if (b1 < 0) return false;  // an odd last byte is no character
            bytes_.Skip(2);
            c = Utf16Unit(static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), false);
            return true;
        }
        case Utf8: break;
        }
        return NextUtf8(static_cast<unsigned char>(b0), c);
    }

    // The export is Unicode (UTF-16, or UTF-8 after its mark).
    bool Unicode() const { return encoding_ != Ansi; }

    // One code unit goes back, to be read again next.
    void Unget(char16_t c) {
        pending_ = c;
        hasPending_ = true;
    }

private:
    bool NextUtf8(unsigned char lead, char16_t& c) {
        char32_t cp = 0xFFFD;
        size_t need = 0, len = 1;
        if (lead < 0x80) cp = lead;
        else if ((lead & 0xE0) == 0xC0) cp = lead & 0x1F, need = 1;
        else if ((lead & 0xF0) == 0xE0) cp = lead & 0x0F, need = 2;
        else if ((lead & 0xF8) == 0xF0) cp = lead & 0x07, need = 3;
        if (need > 0) {
            bool ok = true;
            for (size_t j = 1; ok && j <= need; ++j) {
                const int d = bytes_.Peek(j);
                if (d < 0 || (d & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (static_cast<unsigned>(d) & 0x3F);
            }
            if (ok) len = need + 1;
            if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        }
        bytes_.Skip(len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            c = static_cast<char16_t>(0xD800 + (cp >> 10));
            Unget(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            c = static_cast<char16_t>(cp);
        }
        return true;
    }

    enum { Ansi, Utf16, Utf8 } encoding_ = Ansi;
    ByteSource& bytes_;
    char16_t pending_ = 0;
    bool hasPending_ = false;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }


bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// Physical lines, each ended by CR LF, LF or a lone CR.
class LineSource {
public:
    explicit LineSource(TextSource& text) : text_(text) {}

    bool Next(std::u16string& line) {
        line.clear();
        char16_t c;
        bool any = false;
        while (text_.Next(c)) {
            any = true;
            if (c == u'\n') return true;
            if (c == u'\r') {
                char16_t d;
                if (text_.Next(d) && d != u'\n') text_.Unget(d);
                return true;
            }
            line.push_back(c);
        }
        return any;
    }

private:
    TextSource& text_;
};

void AppendUtf16LE(std::string& out, std::u16string_view s) {
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
}

int HexDigit(char16_t c) { return rtl::HexDigitValue(c); }

size_t SkipBlanks(std::u16string_view s, size_t i) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// What may follow the data on its line: blanks, then nothing or a comment.
bool OnlyComment(std::u16string_view s, size_t i) {
    i = SkipBlanks(s, i);
    return i == s.size() || s[i] == u';';
}

// wcstoul(s + i, &end, 16), as the editor reads numbers: leading white
// space, a sign and a "0x" are taken. Returns false on overflow.
bool HexNumber(std::u16string_view s, size_t i, std::uint64_t& value, size_t& end) {
    size_t p = i;
    while (p < s.size() && (s[p] == u' ' || (s[p] >= u'\t' && s[p] <= u'\r'))) ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == u'+' || s[p] == u'-')) negative = s[p++] == u'-';
    if (p + 1 < s.size() && s[p] == u'0' && (s[p + 1] == u'x' || s[p + 1] == u'X') && p + 2 < s.size() &&
        HexDigit(s[p + 2]) >= 0)
        p += 2;
    const size_t digits = p;
    value = 0;
    bool overflow = false;
    while (p < s.size() && HexDigit(s[p]) >= 0) {
        value = value * 16 + static_cast<unsigned>(HexDigit(s[p++]));
        if (value > 0xFFFFFFFFull) overflow = true;
    }
    if (p == digits) {  // no number at all
        end = i;
        value = 0;
        return true;
    }
    if (overflow) value = 0xFFFFFFFFull;
    else if (negative) value = (0x100000000ull - value) & 0xFFFFFFFFull;
    end = p;
    return !overflow;
}

// The editor's escapes inside quotes: \\ \" \n \r, any other \c is c; \0 or
// a backslash at the end makes the text invalid. Reads from s[i] to the first
// unescaped quote; false when there is none.
bool Unescape(std::u16string_view s, size_t i, std::u16string& out, size_t& after) {
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\\') {
            if (++i == s.size()) return false;
            switch (s[i]) {
            case u'n': out.push_back(u'\n'); break;
            case u'r': out.push_back(u'\r'); break;
            case u'0': return false;
            default: out.push_back(s[i]); break;
            }
        } else if (c == u'"') {
            after = i + 1;
            return true;
        } else {
            out.push_back(c);
        }
    }
    return false;
}

// One line of a hex list, appended to data. Sets more when the line ends in
// a backslash (the list goes on; *next is after it).
bool HexList(std::u16string_view s, size_t i, std::string& data, bool& more, size_t& next) {
    more = false;
    while (i < s.size()) {
        std::uint64_t v;
        size_t end;
        if (!HexNumber(s, i, v, end) || v > 0xFF) return false;
        if (end == i) {  // no number here
            end = SkipBlanks(s, end);
            if (end < s.size() && s[end] == u'\\') {
                more = true;
                next = end + 1;
                return true;
            }
            return end < s.size() && s[end] == u';';
        }
        data.push_back(static_cast<char>(v));
        if (end < s.size() && s[end] != u',') return OnlyComment(s, end);
        i = end < s.size() ? end + 1 : end;
    }
    return true;
}

// A key path or a value name as the folded 8-bit name that finds it. Names
// are asked for in Windows-1252, which Windows turns into Unicode exactly; a
// name holding a character the code page has not can never be asked for, so
// it is not found (never under an approximation of it either).
bool NameAsAsked(std::u16string_view name, std::string& folded) {
    std::string ansi;
    if (!Utf16ToAnsiExact(name, ansi)) return false;
    folded = FoldRegistryName(ansi);
    return true;
}

// The registry's root keys; a header naming another is no key.
enum class Root { LocalMachine, Other, Unknown };

Root RootOf(std::u16string_view path, std::u16string_view& rest) {
    static constexpr std::u16string_view kRoots[] = {u"HKEY_LOCAL_MACHINE", u"HKEY_USERS", u"HKEY_CLASSES_ROOT",
                                                     u"HKEY_CURRENT_CONFIG", u"HKEY_CURRENT_USER", u"HKEY_DYN_DATA"};
    for (size_t r = 0; r < std::size(kRoots); ++r) {
        const auto& name = kRoots[r];
        if (!StartsWithNoCase(path, name) || (path.size() > name.size() && path[name.size()] != u'\\')) continue;
        rest = path.size() > name.size() ? path.substr(name.size() + 1) : std::u16string_view();
        return r == 0 ? Root::LocalMachine : Root::Other;
    }
    return Root::Unknown;
}

// An import as the registry editor does it (regedit /S), line by line; the
// sink keeps what it needs. The comparison tier imports the same exports
// with the editor and reads them back.
//   OnKey(path, reachable): a key is opened (and made, with its ancestors).
//     When the path cannot be asked for, path is its longest prefix that
//     can and reachable is false.
//   OnNoKey(): the lines that follow belong to no key here (another root,
//     a removal, a header that opens nothing).
//   OnDeleteKey(path): "[-path]" removes the key and everything below it.
//   OnValue(name, value) / OnDeleteValue(name): a line of the open key.
// Rules of the editor's import kept here:
//  - The first line is the header, "REGEDIT4" or "Windows Registry Editor
//    Version 5.00" (blanks before it allowed, nothing after); anything else
//    and nothing is imported.
//  - A line is read by its first non-blank character: "[" a key, "@" the
//    default value, '"' a named value; any other (";" and "#" comments
//    among them) is skipped. A line the editor cannot read is skipped.
//  - "[" followed by a blank, or without a "]", opens nothing and leaves the
//    key before it open; the name runs to the last "]", as written.
//  - Only a hex list continues on the next line, after a trailing
//    backslash; blank lines and comments between its parts are skipped, and
//    a line that is no hex takes the value with it.
//  - Data types are written in lower case; a string ends at its closing
//    quote, a number or list may be followed by a comment.
//  - A text value given in hex (hex(1), hex(2), hex(7)) gets its closing NUL
//    if it has none; in an 8-bit file its bytes are Windows-1252 text.
//  - A removal of a root, or of a key under an unknown root, stops the
//    import there, as the editor gives up.
template <class Sink>
void Import(TextSource& text, Sink& sink) {
    LineSource lines(text);
    std::u16string line;
    if (!lines.Next(line)) return;
    {
        const std::u16string_view header = std::u16string_view(line).substr(SkipBlanks(line, 0));
        if (header != u"Windows Registry Editor Version 5.00" && header != u"REGEDIT4") return;
    }
    const bool unicode = text.Unicode();
    bool keyOpen = false;  // a key is open for values (here or elsewhere)
    while (lines.Next(line)) {
        const std::u16string_view t = line;
        const size_t start = SkipBlanks(t, 0);
        if (start == t.size()) continue;
        if (t[start] == u'[') {
            const size_t p = start + 1;
            const size_t close = t.rfind(u']');
            if (p == t.size() || IsBlank(t[p]) || close == std::u16string_view::npos || close < p) continue;
            std::u16string_view path = t.substr(p, close - p), rest;
            std::string folded;
            if (!path.empty() && path.front() == u'-') {
                keyOpen = false;
                sink.OnNoKey();
                path.remove_prefix(1);
                if (path.empty() || (path.front() != u'H' && path.front() != u'h')) continue;
                const Root root = RootOf(path, rest);
                if (root == Root::Unknown || rest.empty()) return;  // the editor gives up
                // A path no name can ask for holds nothing that can be read.
                if (root == Root::LocalMachine && NameAsAsked(rest, folded)) sink.OnDeleteKey(NormalizeRegistryKey(folded));
                continue;
            }
            const Root root = RootOf(path, rest);
            keyOpen = root != Root::Unknown;
            if (root != Root::LocalMachine) {
                sink.OnNoKey();
                continue;
            }
            if (NameAsAsked(rest, folded)) {
                sink.OnKey(NormalizeRegistryKey(folded), true);
                continue;
            }
            // Its ancestors up to the first name that cannot be asked for.
            bool told = false;
            for (size_t keep = rest.size(); keep > 0 && !told;) {
                keep = rest.rfind(u'\\', keep - 1);
                if (keep == std::u16string_view::npos || keep == 0) break;
                if (NameAsAsked(rest.substr(0, keep), folded)) {
                    sink.OnKey(NormalizeRegistryKey(folded), false);
                    told = true;
                }
            }
            if (!told) sink.OnNoKey();
            continue;
        }
        // A value: its name, "=", its data.
        std::u16string name;
        size_t i;
        if (t[start] == u'@') {
            i = start + 1;
        } else if (t[start] == u'"') {
            if (!Unescape(t, start + 1, name, i)) continue;
        } else {
            continue;
        }
        i = SkipBlanks(t, i);
        if (i == t.size() || t[i] != u'=') continue;
        i = SkipBlanks(t, i + 1);
        size_t end = t.size();
        while (end > i && IsBlank(t[end - 1])) --end;
        const std::u16string_view data = t.substr(i, end - i);
        std::string folded;
        const bool named = NameAsAsked(name, folded);

        TRegValue value;
        if (!data.empty() && data.front() == u'-') {
            if (OnlyComment(data, 1) && keyOpen && named) sink.OnDeleteValue(folded);
            continue;
        }
        if (!data.empty() && data.front() == u'"') {
            std::u16string s;
            size_t after;
            if (!Unescape(data, 1, s, after) || !OnlyComment(data, after)) continue;
            value.Type = REG_SZ;
            AppendUtf16LE(value.Data, s);
            AppendUtf16LE(value.Data, std::u16string_view(u"\0", 1));
        } else if (data.substr(0, 6) == u"dword:") {
            size_t p = SkipBlanks(data, 6);
            if (p == data.size()) continue;
            const size_t digits = p;
            while (p < data.size() && HexDigit(data[p]) >= 0) ++p;
            if (p - digits > 8 || !OnlyComment(data, p)) continue;
            std::uint32_t v = 0;
            for (size_t k = digits; k < p; ++k) v = v * 16 + static_cast<std::uint32_t>(HexDigit(data[k]));
            value.Type = REG_DWORD;
            for (int b = 0; b < 4; ++b) value.Data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        } else if (data.substr(0, 4) == u"hex:" || data.substr(0, 4) == u"hex(") {
            size_t p = 4;
            value.Type = REG_BINARY;
            if (data[3] == u'(') {
                if (p >= data.size() || (p + 1 < data.size() && (data[p + 1] == u'x' || data[p + 1] == u'X'))) continue;
                std::uint64_t type;
                size_t after;
                // "hex():" has no number and is type 0, as the editor reads it.
                if (!HexNumber(data, p, type, after) || after + 1 >= data.size() || data[after] != u')' ||
                    data[after + 1] != u':')
                    continue;
                value.Type = static_cast<std::uint32_t>(type);
                p = after + 2;
            }
            bool ok = true, more = false;
            size_t next = 0;
            if (p < data.size()) ok = HexList(data, p, value.Data, more, next);
            if (ok && more) ok = OnlyComment(data, next);
            // The parts that follow a trailing backslash.
            bool lost = false;
            while (ok && more) {
                if (!lines.Next(line)) break;
                const size_t q = SkipBlanks(line, 0);
                if (q == line.size() || line[q] == u';') continue;
                if (HexDigit(line[q]) < 0) {
                    lost = true;  // the value, and this line with it
                    break;
                }
                ok = HexList(line, q, value.Data, more, next);
                if (ok && more) ok = OnlyComment(line, next);
            }
            if (!ok || lost) continue;
            const bool textType = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ || value.Type == REG_MULTI_SZ;
            if (textType && p < data.size()) {
                if (unicode) {
                    const size_t units = value.Data.size() / 2;
                    if (units == 0 || (value.Data[2 * units - 2] | value.Data[2 * units - 1]) != 0) {
                        value.Data.resize(2 * units);
                        value.Data.append(2, '\0');
                    }
                } else {
                    if (value.Data.empty() || value.Data.back() != '\0') value.Data.push_back('\0');
                    const std::string bytes = std::move(value.Data);
                    value.Data.clear();
                    AppendUtf16LE(value.Data, AnsiToUtf16(bytes));
                }
            }
        } else {
            continue;
        }
        if (keyOpen && named) sink.OnValue(folded, std::move(value));
    }
}

// Every key, for TRegistryFile.
struct WholeFile {
    std::map<std::string, TRegistryFile::Key>& keys;
    TRegistryFile::Key* current = nullptr;

    void OnKey(const std::string& path, bool reachable) {
        for (size_t p = path.find('\\'); p != std::string::npos; p = path.find('\\', p + 1)) keys[path.substr(0, p)];
        TRegistryFile::Key& key = keys[path];
        current = reachable ? &key : nullptr;
    }
    void OnNoKey() { current = nullptr; }
    void OnDeleteKey(const std::string& path) {
        current = nullptr;
        if (path.empty()) return;  // the root itself stays
        for (auto it = keys.lower_bound(path); it != keys.end() && it->first.compare(0, path.size(), path) == 0;) {
            if (AtOrBelow(it->first, path)) it = keys.erase(it);
            else ++it;
        }
    }
    void OnValue(const std::string& name, TRegValue value) {
        if (current != nullptr) current->Values[name] = std::move(value);
    }
    void OnDeleteValue(const std::string& name) {
        if (current != nullptr) current->Values.erase(name);
    }
};

// One key and its values, for TRegistry: the rest of the file is read and
// let go. The same answers as WholeFile for that key.
struct OneKey {
    std::string wanted;
    bool exists = false, current = false;
    TRegistryFile::Key key;

    void OnKey(const std::string& path, bool reachable) {
        // An ancestor exists once a key below it does; the root "" only when
        // named itself, as WholeFile keeps it.
        if (path == wanted || (!wanted.empty() && AtOrBelow(path, wanted))) exists = true;
        current = reachable && path == wanted;
    }
    void OnNoKey() { current = false; }
    void OnDeleteKey(const std::string& path) {
        current = false;
        if (!path.empty() && AtOrBelow(wanted, path)) {
            exists = false;
            key.Values.clear();
        }
    }
    void OnValue(const std::string& name, TRegValue value) {
        if (current) key.Values[name] = std::move(value);
    }
    void OnDeleteValue(const std::string& name) {
        if (current) key.Values.erase(name);
    }
};

}  // namespace

void ImportRegistry(std::string_view bytes, std::map<std::string, TRegistryFile::Key>& keys) {
    ByteSource source(bytes);
    TextSource text(source);
    WholeFile sink{keys};
    Import(text, sink);
}

bool ImportRegistry(int fd, std::map<std::string, TRegistryFile::Key>& keys) {
    ByteSource source(fd);
    TextSource text(source);
    WholeFile sink{keys};
    Import(text, sink);
    return !source.Failed();
}

bool ImportRegistryKey(int fd, std::string_view key, TRegistryFile::Key& values) {
    ByteSource source(fd);
    TextSource text(source);
    OneKey sink;
    sink.wanted = NormalizeRegistryKey(key);
    Import(text, sink);
    if (source.Failed() || !sink.exists) return false;
    values = std::move(sink.key);
    return true;
}

}  // namespace win
