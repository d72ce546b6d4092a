#pragma once
// Where the running program lives: morvane.ini and the fall-back
// installation folder are found beside the executable.
#include "platform/rtl/SysUtils.h"

namespace rtl {

// The executable's full path, as the file system names it (UTF-8 bytes):
// open files by it as it is; win::AnsiFromFileName makes it the program's
// Windows-1252 text where that can hold it.
AnsiString ExeFileName();
// Tests that run in-process stand the program in a folder of their own.
void SetExeFileNameForTests(const AnsiString& path);
// The path up to and including its last separator ("" when there is none).
AnsiString ExtractFilePath(const AnsiString& path);
// The path after its last separator.
AnsiString ExtractFileName(const AnsiString& path);
// path: the file system's name.
bool FileExists(const AnsiString& path);

}  // namespace rtl
