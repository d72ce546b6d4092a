#include "platform/win/FileNames.h"

#include <cstdio>

#include "platform/win/CodePage.h"

namespace win {

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// One character of strict UTF-8 at s[i]: its code point and length, or
// length 0 when the bytes there are no UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
size_t Utf8At(std::string_view s, size_t i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t need;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F, need = 1, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        cp = c & 0x0F, need = 2, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        cp = c & 0x07, need = 3, min = 0x10000;
    } else {
        return 0;
    }
    if (i + need >= s.size()) return 0;  // cut short
    for (size_t j = 1; j <= need; ++j) {
        const unsigned char d = static_cast<unsigned char>(s[i + j]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return need + 1;
}

std::string Marked(char32_t cp) {
    char b[16];
    std::snprintf(b, sizeof b, "<U+%04X>", static_cast<unsigned>(cp));
    return b;
}

}  // namespace

std::string FileNameFromAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (unsigned char c : ansi) AppendUtf8(out, AnsiCharToUtf16(c));
    return out;
}

bool AnsiFromFileName(std::string_view name, AnsiString& out) {
    std::u16string units;
    units.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        const size_t n = Utf8At(name, i, cp);
        if (n == 0 || cp >= 0x10000) return false;  // no UTF-8, or past the code page's reach
        units.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return Utf16ToAnsiExact(units, out);
}

AnsiString AnsiFolderName(std::string_view folder) {
    AnsiString text;
    if (!AnsiFromFileName(folder, text))
        throw rtl::Exception("The folder name \"" + FileNameForMessage(folder) +
                             "\" holds characters that Windows-1252 cannot hold.");
    return text;
}

AnsiString FileNameForMessage(std::string_view name) {
    AnsiString out;
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        const size_t n = Utf8At(name, i, cp);
        if (n == 0) {
            char b[8];
            std::snprintf(b, sizeof b, "<%02X>", static_cast<unsigned char>(name[i]));
            out += b;
            ++i;
            continue;
        }
        std::string one;
        if (cp < 0x10000 && Utf16ToAnsiExact(std::u16string(1, static_cast<char16_t>(cp)), one)) out += one;
        else out += Marked(cp);
        i += n;
    }
    return out;
}

AnsiString TextForMessage(std::u16string_view text) {
    AnsiString out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        std::string one;
        if (Utf16ToAnsiExact(std::u16string_view(&u, 1), one)) {
            out += one;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += Marked(0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out += Marked(u);
        }
    }
    return out;
}

}  // namespace win
