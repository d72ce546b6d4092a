#include "platform/win/Registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/FileNames.h"
#include "platform/win/RegularFile.h"

// The file is read as the registry editor would import it into an empty
// registry, one logical line at a time: nothing but the line being read and
// the values asked for stays in memory, however large the export.

namespace win {

namespace {

// Case folding for key and value names: ASCII and the Latin-1 letters of
// Windows-1252, as far as an 8-bit name can carry them.
std::string FoldName(std::string_view s) {
    std::string r(s);
    for (auto& ch : r) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<unsigned char>(c - 0x20);
        else if (c == 0xFF) c = 0x9F;  // y with diaeresis
        else if (c == 0x9A || c == 0x9C || c == 0x9E) c = static_cast<unsigned char>(c - 0x10);  // s, oe, z caron
        ch = static_cast<char>(c);
    }
    return r;
}

// "A\B\" and "\A\B" name the key A\B.
std::string NormalizeKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return FoldName(key);
}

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
            c = static_cast<char16_t>(b0 | (b1 << 8));
            return true;
        }
        case Utf8: break;
        }
        return NextUtf8(static_cast<unsigned char>(b0), c);
    }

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

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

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

// A quoted text starting at s[0] == '"', with the editor's two escapes
// \\ and \". Returns the position after the closing quote, or npos.
size_t ParseQuoted(std::u16string_view s, std::u16string& out) {
    for (size_t i = 1; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
            out.push_back(s[++i]);
        } else if (c == u'"') {
            return i + 1;
        } else {
            out.push_back(c);
        }
    }
    return std::u16string_view::npos;
}

// A value line ("name"= or @=) whose data is a hex list: the only kind of
// line the editor wraps, with a backslash at the end of each part. A comment
// or any other line ending in a backslash ("; folder C:\") ends there.
bool IsHexValueLine(std::u16string_view line) {
    line = Trim(line);
    if (line.empty()) return false;
    size_t after;
    if (line.front() == u'@') {
        after = 1;
    } else if (line.front() == u'"') {
        std::u16string name;
        after = ParseQuoted(line, name);
        if (after == std::u16string_view::npos) return false;
    } else {
        return false;
    }
    std::u16string_view rest = Trim(line.substr(after));
    return !rest.empty() && rest.front() == u'=' && StartsWithNoCase(Trim(rest.substr(1)), u"hex");
}

// Logical lines: physical lines (ended by CR LF, LF or a lone CR), the parts
// of a wrapped hex list joined.
class LineSource {
public:
    explicit LineSource(TextSource& text) : text_(text) {}

    bool Next(std::u16string& line) {
        if (!Physical(line)) return false;
        if (!IsHexValueLine(line)) return true;
        std::u16string part;
        while (true) {
            std::u16string_view t = Trim(line);
            if (t.empty() || t.back() != u'\\') break;
            line.resize(static_cast<size_t>(t.data() - line.data()) + t.size() - 1);
            if (!Physical(part)) break;
            line.append(Trim(part));
        }
        return true;
    }

private:
    bool Physical(std::u16string& line) {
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

    TextSource& text_;
};

void AppendUtf16LE(std::string& out, std::u16string_view s) {
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// "xx,xx,..." (blanks allowed around items; an empty list is empty data).
bool ParseHexBytes(std::u16string_view s, std::string& out) {
    s = Trim(s);
    if (s.empty()) return true;
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        size_t start = i;
        unsigned v = 0;
        while (i < s.size() && HexDigit(s[i]) >= 0 && i - start < 2) v = v * 16 + static_cast<unsigned>(HexDigit(s[i++]));
        if (i == start) return false;
        out.push_back(static_cast<char>(v));
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i == s.size()) return true;
        if (s[i] != u',') return false;
        ++i;
        // A trailing comma ends the list.
        size_t j = i;
        while (j < s.size() && IsBlank(s[j])) ++j;
        if (j == s.size()) return true;
    }
}

bool ParseData(std::u16string_view s, bool unicode, TRegValue& value) {
    s = Trim(s);
    if (!s.empty() && s.front() == u'"') {
        std::u16string text;
        if (ParseQuoted(s, text) == std::u16string_view::npos) return false;
        value.Type = REG_SZ;
        AppendUtf16LE(value.Data, text);
        AppendUtf16LE(value.Data, std::u16string_view(u"\0", 1));
        return true;
    }
    if (StartsWithNoCase(s, u"dword:")) {
        std::u16string_view digits = Trim(s.substr(6));
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t v = 0;
        for (char16_t c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        value.Type = REG_DWORD;
        for (int i = 0; i < 4; ++i) value.Data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return true;
    }
    if (StartsWithNoCase(s, u"hex:")) {
        value.Type = REG_BINARY;
        return ParseHexBytes(s.substr(4), value.Data);
    }
    if (StartsWithNoCase(s, u"hex(")) {
        size_t close = s.find(u')');
        if (close == std::u16string_view::npos || close == 4 || close - 4 > 8 || close + 1 >= s.size() ||
            s[close + 1] != u':')
            return false;
        std::uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            int d = HexDigit(s[i]);
            if (d < 0) return false;
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        std::string bytes;
        if (!ParseHexBytes(s.substr(close + 2), bytes)) return false;
        value.Type = type;
        if (!unicode && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
            // REGEDIT4 files hold text types as 8-bit bytes; the registry
            // keeps them as UTF-16.
            AppendUtf16LE(value.Data, AnsiToUtf16(bytes));
        } else {
            value.Data = std::move(bytes);
        }
        return true;
    }
    return false;
}

// A key path or a value name as the folded 8-bit name that finds it. Names
// are asked for in Windows-1252, which Windows turns into Unicode exactly; a
// name holding a character the code page has not can never be asked for, so
// it is not found (never under an approximation of it either).
bool NameAsAsked(std::u16string_view name, std::string& folded) {
    std::string ansi;
    if (!Utf16ToAnsiExact(name, ansi)) return false;
    folded = FoldName(ansi);
    return true;
}

// What an import does, line by line; the sink decides what to keep.
//   OnKey(path, reachable): a key header; path and its ancestors exist. When
//     the full path cannot be asked for, path is its longest prefix that can
//     and reachable is false.
//   OnDeleteKey(path): "[-path]" removes the key and everything below it.
//   OnValue(name, value) / OnDeleteValue(name): a line of the current key.
template <class Sink>
void Import(LineSource& lines, Sink& sink) {
    std::u16string line;
    bool headerSeen = false, unicode = false, inKey = false;
    static constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";
    while (lines.Next(line)) {
        const std::u16string_view t = Trim(line);
        if (!headerSeen) {
            if (t.empty()) continue;
            if (t == u"Windows Registry Editor Version 5.00") unicode = true;
            else if (t == u"REGEDIT4") unicode = false;
            else return;
            headerSeen = true;
            continue;
        }
        if (t.empty() || t.front() == u';') continue;
        if (t.front() == u'[') {
            inKey = false;
            const size_t close = t.rfind(u']');
            if (close == std::u16string_view::npos) continue;
            std::u16string_view path = Trim(t.substr(1, close - 1));
            const bool remove = !path.empty() && path.front() == u'-';
            if (remove) path.remove_prefix(1);
            if (path.empty() || !StartsWithNoCase(path, kRoot)) continue;
            path.remove_prefix(kRoot.size());
            if (!path.empty() && path.front() != u'\\') continue;  // another root that begins alike
            std::string folded;
            if (remove) {
                // A path no name can ask for holds nothing that can be read.
                if (NameAsAsked(path, folded)) sink.OnDeleteKey(NormalizeKey(folded));
                continue;
            }
            if (NameAsAsked(path, folded)) {
                sink.OnKey(NormalizeKey(folded), true);
                inKey = true;
                continue;
            }
            // Its ancestors up to the first name that cannot be asked for.
            size_t keep = path.size();
            while (keep != std::u16string_view::npos && keep > 0) {
                keep = path.rfind(u'\\', keep - 1);
                if (keep == std::u16string_view::npos || keep == 0) break;
                if (NameAsAsked(path.substr(0, keep), folded)) {
                    sink.OnKey(NormalizeKey(folded), false);
                    break;
                }
            }
            continue;
        }
        if (!inKey) continue;
        std::u16string name;
        size_t after;
        if (t.front() == u'@') {
            after = 1;
        } else if (t.front() == u'"') {
            after = ParseQuoted(t, name);
            if (after == std::u16string_view::npos) continue;
        } else {
            continue;
        }
        std::u16string_view rest = Trim(t.substr(after));
        if (rest.empty() || rest.front() != u'=') continue;
        rest = Trim(rest.substr(1));
        std::string folded;
        if (!NameAsAsked(name, folded)) continue;
        if (rest == u"-") {
            sink.OnDeleteValue(folded);
            continue;
        }
        TRegValue value;
        if (ParseData(rest, unicode, value)) sink.OnValue(folded, std::move(value));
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

std::u16string StringData(const TRegValue& v, const AnsiString& name) {
    if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ)
        throw rtl::ERegistryException("Invalid data type for '" + name + "'");
    std::u16string text;
    for (size_t i = 0; i + 1 < v.Data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v.Data[i]) |
                                           (static_cast<unsigned char>(v.Data[i + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

AnsiString RegistryFileHKLM() {
    const char* v = std::getenv(kRegistryFileEnv);
    return v != nullptr && *v != '\0' ? AnsiString(v) : AnsiString(kRegistryFileDefault);
}

TRegistryFile TRegistryFile::Parse(std::string_view bytes) {
    TRegistryFile file;
    ByteSource source(bytes);
    TextSource text(source);
    LineSource lines(text);
    WholeFile sink{file.keys_};
    Import(lines, sink);
    return file;
}

TRegistryFile TRegistryFile::Load(const AnsiString& path) {
    const FileDescriptor fd(OpenRegularFile(path));
    if (!fd) return TRegistryFile();
    TRegistryFile file;
    ByteSource source(fd.get());
    TextSource text(source);
    LineSource lines(text);
    WholeFile sink{file.keys_};
    Import(lines, sink);
    if (source.Failed()) return TRegistryFile();
    return file;
}

const TRegistryFile::Key* TRegistryFile::FindKey(std::string_view key) const {
    auto it = keys_.find(NormalizeKey(key));
    return it == keys_.end() ? nullptr : &it->second;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    CloseKey();
    // Read afresh on every opening: nothing of the registry is cached. The
    // file is streamed, so only this key's values are kept.
    const FileDescriptor fd(OpenRegularFile(RegistryFileHKLM()));
    if (!fd) return false;
    ByteSource source(fd.get());
    TextSource text(source);
    LineSource lines(text);
    OneKey sink;
    sink.wanted = NormalizeKey(key);
    Import(lines, sink);
    if (source.Failed() || !sink.exists) return false;
    key_ = std::make_unique<TRegistryFile::Key>(std::move(sink.key));
    return true;
}

void TRegistry::CloseKey() { key_.reset(); }

const TRegValue* TRegistryFile::Key::FindValue(std::string_view name) const {
    auto it = Values.find(FoldName(name));
    return it == Values.end() ? nullptr : &it->second;
}

bool TRegistry::ValueExists(const AnsiString& name) const {
    return key_ != nullptr && key_->FindValue(name) != nullptr;
}

AnsiString TRegistry::ReadString(const AnsiString& name) const {
    const TRegValue* v = key_ != nullptr ? key_->FindValue(name) : nullptr;
    return v != nullptr ? RegValueText(*v, name) : AnsiString();
}

AnsiString TRegistry::ReadStringExact(const AnsiString& name) const {
    const TRegValue* v = key_ != nullptr ? key_->FindValue(name) : nullptr;
    return v != nullptr ? RegValueTextExact(*v, name) : AnsiString();
}

AnsiString RegValueText(const TRegValue& v, const AnsiString& name) { return Utf16ToAnsi(StringData(v, name)); }

AnsiString RegValueTextExact(const TRegValue& v, const AnsiString& name) {
    const std::u16string text = StringData(v, name);
    AnsiString ansi;
    if (!Utf16ToAnsiExact(text, ansi))
        throw rtl::ERegistryException("The value '" + name + "' holds characters that Windows-1252 cannot hold: \"" +
                                      TextForMessage(text) + "\"");
    return ansi;
}

}  // namespace win
