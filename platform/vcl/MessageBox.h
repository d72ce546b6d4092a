#pragma once
// The classic message box, MessageBoxW-shaped: UTF-16 text and caption, a
// style word of MB_* flags, the identifier of the pressed button back.
#include <string_view>

#include <QString>

class QWidget;

namespace vcl {

// Button identifiers, as Windows numbers them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Style flags understood here (values as Windows has them).
constexpr unsigned MB_OK = 0x00000000;
constexpr unsigned MB_YESNO = 0x00000004;
constexpr unsigned MB_ICONERROR = 0x00000010;
constexpr unsigned MB_ICONQUESTION = 0x00000020;
constexpr unsigned MB_ICONWARNING = 0x00000030;
constexpr unsigned MB_ICONINFORMATION = 0x00000040;
constexpr unsigned MB_TOPMOST = 0x00040000;
constexpr unsigned MB_TYPEMASK = 0x0000000F;
constexpr unsigned MB_ICONMASK = 0x000000F0;

// A message as a label shows it: CR LF and a lone CR each become one line
// break, so every style breaks the line where Windows does.
QString ScreenText(std::u16string_view text);

// Shows a modal box over owner (none: over the application) and returns
// IDOK for an OK box, IDYES or IDNO for a Yes/No box. An OK box also closes
// with Esc or its close box, giving IDOK; a Yes/No box closes only with Yes
// or No, as on Windows. Returns 0 when no box could be made: no application
// object, or a button set other than MB_OK and MB_YESNO.
int MessageBoxW(QWidget* owner, std::u16string_view text, std::u16string_view caption, unsigned type);

}  // namespace vcl
