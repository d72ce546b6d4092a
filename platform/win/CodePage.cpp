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

}  // namespace win
