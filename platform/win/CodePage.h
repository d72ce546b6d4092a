#pragma once
// Windows-1252 <-> UTF-16, the one conversion between the system's 8-bit
// text and the screen. All 256 bytes round-trip: 0x80-0x9F as Windows maps
// them, the five unassigned bytes to the C1 controls of the same value.
#include <string>
#include <string_view>

namespace win {

char16_t AnsiCharToUtf16(unsigned char c);
std::u16string AnsiToUtf16(std::string_view ansi);
// Characters Windows-1252 cannot hold become "?", as WideCharToMultiByte's
// default character does.
std::string Utf16ToAnsi(std::u16string_view utf16);

}  // namespace win
