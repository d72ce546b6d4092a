#pragma once
// Where the running program lives: morvane.ini and the fall-back
// installation folder are found beside the executable.
#include "platform/rtl/SysUtils.h"

namespace rtl {

// The executable's full path.
AnsiString ExeFileName();
// Tests that run in-process stand the program in a folder of their own.
void SetExeFileNameForTests(const AnsiString& path);
// The path up to and including its last separator ("" when there is none).
AnsiString ExtractFilePath(const AnsiString& path);
// The path after its last separator.
AnsiString ExtractFileName(const AnsiString& path);
bool FileExists(const AnsiString& path);

}  // namespace rtl
