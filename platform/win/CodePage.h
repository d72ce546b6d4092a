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

}  // namespace win
