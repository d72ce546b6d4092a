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

// A message as a label shows it: it ends at its first NUL, as the system's
// wide-string texts do, and CR LF and a lone CR each become one line break,
// so every style breaks the line where Windows does.
QString ScreenText(std::u16string_view text);
// A window title: up to its first NUL.
QString ScreenTitle(std::u16string_view text);

// The texts of the common buttons in the language of the user's locale,
// from Qt's own translations (loaded by InstallQtTranslations), with the
// accelerator the translation marks: "&Yes", "&No", "OK" in English,
// "&Sim", "&N\u00e3o", "OK" in Portuguese.
QString YesText();
QString NoText();
QString OkText();
QString CancelText();

// Loads Qt's translations (qtbase) for the locale's languages into the
// application, once; the English texts stay when there are none.
void InstallQtTranslations();

// Places a dialog being shown (from its show event, once it has its size)
// over the centre of its owner's frame (no owner: the application's main
// form, else the screen), kept on the owner's screen.
void CentreOverOwner(QWidget* dialog, QWidget* owner);

// Shows a modal box centred over owner (none: over the application's main
// form) and returns
// IDOK for an OK box, IDYES or IDNO for a Yes/No box. An OK box also closes
// with Esc or its close box, giving IDOK; a Yes/No box closes only with Yes
// or No, as on Windows, and shows no close button. Neither has minimise or
// maximise buttons. Text and caption end at their first NUL. Returns 0 when no box could be made: no application
// object, or a button set other than MB_OK and MB_YESNO.
int MessageBoxW(QWidget* owner, std::u16string_view text, std::u16string_view caption, unsigned type);

}  // namespace vcl
