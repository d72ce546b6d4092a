#include "platform/win/CodePage.h"

#include <array>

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

}  // namespace win
