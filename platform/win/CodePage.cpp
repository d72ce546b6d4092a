#include "platform/win/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace win {

namespace {

#include "platform/win/Cp1252Tables.inc"

// One byte for every code unit, built at compile time from the generated
// list: "?" wherever the list has nothing.
constexpr std::array<unsigned char, 0x10000> BuildFromUnicode() {
    std::array<unsigned char, 0x10000> t{};
    for (auto& b : t) b = '?';
    for (const Cp1252FromUnicode& e : kCp1252FromUnicode) t[e.unit] = e.byte;
    return t;
}
constexpr std::array<unsigned char, 0x10000> kFromUnicode = BuildFromUnicode();

// A code unit is held exactly when its byte maps back to it.
bool Exact(char16_t u, unsigned char& b) {
    b = kFromUnicode[u];
    return kCp1252ToUnicode[b] == u;
}

}  // namespace

char16_t AnsiCharToUtf16(unsigned char c) { return kCp1252ToUnicode[c]; }

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string r;
    r.resize(ansi.size());
    for (size_t i = 0; i < ansi.size(); ++i) r[i] = AnsiCharToUtf16(static_cast<unsigned char>(ansi[i]));
    return r;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    std::string r;
    r.resize(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) r[i] = static_cast<char>(kFromUnicode[utf16[i]]);
    return r;
}

std::string Utf16ToAnsiNoBestFit(std::u16string_view utf16) {
    std::string r;
    r.resize(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        unsigned char b;
        r[i] = Exact(utf16[i], b) ? static_cast<char>(b) : '?';
    }
    return r;
}

bool Utf16ToAnsiExact(std::u16string_view utf16, std::string& out) {
    std::string r;
    r.resize(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        unsigned char b;
        if (!Exact(utf16[i], b)) return false;
        r[i] = static_cast<char>(b);
    }
    out = std::move(r);
    return true;
}

unsigned char AnsiLowerChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<unsigned char>(c + 0x20);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);   // S caron, OE, Z caron
    if (c == 0x9F) return 0xFF;                                                             // Y diaeresis
    return c;
}

unsigned char AnsiUpperChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 0x20);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 0x10);
    if (c == 0xFF) return 0x9F;
    return c;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
    return r;
}

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    return r;
}

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
    std::u16string u(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = Utf16Unit(static_cast<unsigned char>(bytes[2 * i]), static_cast<unsigned char>(bytes[2 * i + 1]), bigEndian);
    return u;
}

namespace {

// UTF-8, decoded by hand: a byte that starts no well-formed sequence is
// kept as the byte it is.
std::string AnsiFromUtf8(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; n > 1 && k < n; ++k) {
            const auto c = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
            if ((c & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) n = 0;
        if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) n = 0;
        if (n == 0) {
            r += static_cast<char>(b);
            ++i;
            continue;
        }
        unsigned char out = '?';
        if (cp < 0x10000 && !Exact(static_cast<char16_t>(cp), out)) out = '?';
        r += static_cast<char>(out);
        i += n;
    }
    return r;
}

// Any other set, through iconv to UTF-16.
std::string AnsiThroughIconv(std::string_view s, const char* codeset) {
    iconv_t cd = iconv_open("UTF-16LE", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(s);
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char in[8];
        char outBuf[16];
        // One character at a time: a byte that fails is kept as it stands.
        bool done = false;
        for (size_t len = 1; len <= 4 && i + len <= s.size() && !done; ++len) {
            std::memcpy(in, s.data() + i, len);
            char* ip = in;
            char* op = outBuf;
            size_t il = len, ol = sizeof outBuf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) {
                const size_t units = static_cast<size_t>(op - outBuf) / 2;
                std::u16string u;
                for (size_t k = 0; k < units; ++k)
                    u += Utf16Unit(static_cast<unsigned char>(outBuf[2 * k]), static_cast<unsigned char>(outBuf[2 * k + 1]), false);
                r += units == 1 ? Utf16ToAnsiNoBestFit(u) : std::string("?");
                i += len;
                done = true;
            } else if (errno != EINVAL) {
                break;
            }
        }
        if (!done) r += s[i++];
    }
    iconv_close(cd);
    return r;
}

}  // namespace

std::string AnsiFromLocale(std::string_view text) {
    const char* codeset = nl_langinfo(CODESET);
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || codeset == nullptr || *codeset == '\0') return std::string(text);
    if (std::strcmp(codeset, "UTF-8") == 0) return AnsiFromUtf8(text);
    // The C locale's ASCII: nothing above 0x7F is its own; keep it.
    if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return std::string(text);
    return AnsiThroughIconv(text, codeset);
}

std::string SysErrorMessage(int code) {
    char buf[256];
    // The GNU strerror_r: its result may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return AnsiFromLocale(text ? text : "");
}

}  // namespace win
