#include "platform/win/Registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win/CodePage.h"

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

std::u16string DecodeUtf8(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1, need = 0;
        if (c < 0x80) { cp = c; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; need = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; need = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; need = 3; }
        else need = 0;
        if (need > 0) {
            bool ok = i + need < s.size();
            for (size_t j = 1; ok && j <= need; ++j) {
                unsigned char d = static_cast<unsigned char>(s[i + j]);
                if ((d & 0xC0) != 0x80) ok = false;
                else cp = (cp << 6) | (d & 0x3F);
            }
            if (ok) len = need + 1;
            else cp = 0xFFFD;
            if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::u16string DecodeFile(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string out;
        out.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return out;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return DecodeUtf8(bytes.substr(3));
    return AnsiToUtf16(bytes);
}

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

// Physical lines joined where a line ends with a backslash (the editor
// wraps long hex lists that way).
std::vector<std::u16string> LogicalLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string current;
    bool continuing = false;
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        std::u16string_view line(text.data() + i, end - i);
        if (continuing) line = Trim(line);
        std::u16string_view trimmed = line;
        while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
        if (!trimmed.empty() && trimmed.back() == u'\\') {
            current.append(trimmed.substr(0, trimmed.size() - 1));
            continuing = true;
        } else {
            current.append(line);
            lines.push_back(std::move(current));
            current.clear();
            continuing = false;
        }
        if (end >= text.size()) break;
        i = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    if (continuing) lines.push_back(std::move(current));
    return lines;
}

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

std::string ToAnsi(std::u16string_view s) { return Utf16ToAnsi(s); }

}  // namespace

AnsiString RegistryFileHKLM() {
    const char* v = std::getenv(kRegistryFileEnv);
    return v != nullptr && *v != '\0' ? AnsiString(v) : AnsiString(kRegistryFileDefault);
}

TRegistryFile TRegistryFile::Parse(std::string_view bytes) {
    TRegistryFile file;
    const std::vector<std::u16string> lines = LogicalLines(DecodeFile(bytes));
    size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty()) ++first;
    if (first == lines.size()) return file;
    const std::u16string_view header = Trim(lines[first]);
    bool unicode;
    if (header == u"Windows Registry Editor Version 5.00") unicode = true;
    else if (header == u"REGEDIT4") unicode = false;
    else return file;

    static constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";
    Key* current = nullptr;
    for (size_t n = first + 1; n < lines.size(); ++n) {
        std::u16string_view line = Trim(lines[n]);
        if (line.empty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            current = nullptr;
            size_t close = line.rfind(u']');
            if (close == std::u16string_view::npos) continue;
            std::u16string_view path = Trim(line.substr(1, close - 1));
            // "[-key]" removes a key on import: nothing of it is read.
            if (path.empty() || path.front() == u'-') continue;
            if (!StartsWithNoCase(path, kRoot)) continue;
            path.remove_prefix(kRoot.size());
            if (!path.empty() && path.front() != u'\\') continue;  // another root that begins alike
            const std::string key = NormalizeKey(ToAnsi(path));
            // Every ancestor exists as a key of its own.
            for (size_t p = key.find('\\'); p != std::string::npos; p = key.find('\\', p + 1))
                file.keys_[key.substr(0, p)];
            current = &file.keys_[key];
            continue;
        }
        if (current == nullptr) continue;
        std::u16string name;
        size_t after;
        if (line.front() == u'@') {
            after = 1;
        } else if (line.front() == u'"') {
            after = ParseQuoted(line, name);
            if (after == std::u16string_view::npos) continue;
        } else {
            continue;
        }
        std::u16string_view rest = Trim(line.substr(after));
        if (rest.empty() || rest.front() != u'=') continue;
        rest = Trim(rest.substr(1));
        const std::string folded = FoldName(ToAnsi(name));
        if (rest == u"-") {
            current->Values.erase(folded);
            continue;
        }
        TRegValue value;
        if (ParseData(rest, unicode, value)) current->Values[folded] = std::move(value);
    }
    return file;
}

TRegistryFile TRegistryFile::Load(const AnsiString& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TRegistryFile();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return TRegistryFile();
    return Parse(bytes);
}

const TRegistryFile::Key* TRegistryFile::FindKey(std::string_view key) const {
    auto it = keys_.find(NormalizeKey(key));
    return it == keys_.end() ? nullptr : &it->second;
}

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() { CloseKey(); }

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    CloseKey();
    // Read afresh on every opening: nothing of the registry is cached.
    file_ = std::make_unique<TRegistryFile>(TRegistryFile::Load(RegistryFileHKLM()));
    key_ = file_->FindKey(key);
    if (key_ == nullptr) file_.reset();
    return key_ != nullptr;
}

void TRegistry::CloseKey() {
    key_ = nullptr;
    file_.reset();
}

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

AnsiString RegValueText(const TRegValue& v, const AnsiString& name) {
    if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ)
        throw rtl::ERegistryException("Invalid data type for '" + name + "'");
    std::u16string text;
    for (size_t i = 0; i + 1 < v.Data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v.Data[i]) |
                                           (static_cast<unsigned char>(v.Data[i + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return Utf16ToAnsi(text);
}

}  // namespace win
