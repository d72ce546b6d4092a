#include "platform/win/CodePage.h"

#include <array>

namespace win {

namespace {
// 0x80-0x9F; the unassigned 0x81, 0x8D, 0x8F, 0x90, 0x9D map to themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

char16_t AnsiCharToUtf16(unsigned char c) {
    return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : static_cast<char16_t>(c);
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string r;
    r.resize(ansi.size());
    for (size_t i = 0; i < ansi.size(); ++i) r[i] = AnsiCharToUtf16(static_cast<unsigned char>(ansi[i]));
    return r;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    std::string r;
    r.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.push_back(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (size_t k = 0; k < kHigh.size(); ++k) {
            if (kHigh[k] == u) { out = static_cast<char>(0x80 + k); break; }
        }
        // A surrogate pair is one character: one "?".
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
        r.push_back(out);
    }
    return r;
}

}  // namespace win
