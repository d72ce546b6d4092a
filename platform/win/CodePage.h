#pragma once
// Windows-1252 <-> UTF-16, the conversions between the system's 8-bit text
// and everything that speaks Unicode (the screen, UTF-16 files, the
// registry, file names). The tables are Windows' own (Cp1252Tables.inc):
// all 256 bytes round-trip, 0x80-0x9F as Windows maps them, the five
// unassigned bytes to the C1 controls of the same value.
#include <string>
#include <string_view>

namespace win {

char16_t AnsiCharToUtf16(unsigned char c);
std::u16string AnsiToUtf16(std::string_view ansi);

// WideCharToMultiByte(1252, 0): best fit, as Windows does for text that is
// shown or stored. A character with a close letter becomes that letter
// (U+0100 to "A", U+2212 to "-", a fullwidth "A" to "A"); one without
// becomes "?", and so does each half of a surrogate pair (two "?" for one
// character outside the BMP). Never use it for a file name: best fit turns
// U+2215, U+2044 and U+FF0F into "/", U+FF3C into "\" and U+FF02 into a
// quote, which names another path.
std::string Utf16ToAnsi(std::u16string_view utf16);
// WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS): only what Windows-1252
// holds exactly is kept; everything else becomes "?".
std::string Utf16ToAnsiNoBestFit(std::u16string_view utf16);
// The exact conversion or nothing: false (out untouched) when some code
// unit has no exact Windows-1252 byte.
bool Utf16ToAnsiExact(std::u16string_view utf16, std::string& out);

// Windows-1252 case, as CharLower and CharUpper give it for the ANSI code
// page: ASCII, the Latin-1 letters, and S and Z with caron, OE and Y with
// diaeresis in 0x80-0x9F. Names (profile keys, registry names, the
// application title) compare and fold by these.
unsigned char AnsiLowerChar(unsigned char c);
unsigned char AnsiUpperChar(unsigned char c);
std::string AnsiLowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);

// One UTF-16 code unit from its two bytes in the file's order.
inline char16_t Utf16Unit(unsigned char first, unsigned char second, bool bigEndian) {
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
}
// A UTF-16 file's bytes (after its mark) as code units; an odd last byte is
// no character.
std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian);

// Text the system hands over in the locale's character set
// (nl_langinfo(CODESET) of LC_CTYPE): strerror's, the engine's. What
// Windows-1252 does not hold becomes "?"; a byte that is no character of
// that set is kept as it stands (it was already Windows-1252: a value of
// the database echoed in the engine's text).
std::string AnsiFromLocale(std::string_view text);
// strerror(code) in the system's text.
std::string SysErrorMessage(int code);

}  // namespace win
