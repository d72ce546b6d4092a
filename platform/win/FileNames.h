#pragma once
// File names between the system's text and the file system. Text inside the
// program is Windows-1252; names on Linux are UTF-8 bytes. Every name that
// crosses converts here, both ways and without loss: a name Windows-1252
// cannot hold is never approximated (no best fit, no "?"), it is refused.
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace win {

using rtl::AnsiString;

// A Windows-1252 name (BplAtiva, say) as the file system's UTF-8 bytes. Always
// exact: every byte of the code page has its character.
std::string FileNameFromAnsi(std::string_view ansi);

// The file system's name as Windows-1252 text: false (out untouched) when the
// name is not UTF-8 or holds a character that Windows-1252 has not.
bool AnsiFromFileName(std::string_view name, AnsiString& out);

// The same, for a folder the program must return as text: raises
// rtl::Exception "The folder name "<name>" holds characters that Windows-1252
// cannot hold." when the name cannot be converted exactly.
AnsiString AnsiFolderName(std::string_view folder);

// A name for a message: what Windows-1252 holds as it is, any other character
// as <U+XXXX>, a byte that is not UTF-8 as <XX>.
AnsiString FileNameForMessage(std::string_view name);
// UTF-16 text for a message, the same way.
AnsiString TextForMessage(std::u16string_view text);

}  // namespace win
