#pragma once
// The task dialog: a window title, an optional main icon and main
// instruction, the content text, a row of common buttons with one default,
// and an optional footer strip with a small icon and a text. Texts are UTF-16.
#include <string>

#include <QIcon>

class QWidget;

namespace vcl {

// Common buttons; CommonButtons is a set of these.
enum TTaskDialogCommonButton : unsigned {
    tcbOk = 0x01,      // IDOK
    tcbYes = 0x02,     // IDYES
    tcbNo = 0x04,      // IDNO
    tcbCancel = 0x08,  // IDCANCEL
};
using TTaskDialogCommonButtons = unsigned;

// Icons of the footer strip.
enum TTaskDialogIcon { tdiNone, tdiWarning, tdiError, tdiInformation };

enum TTaskDialogFlag : unsigned {
    tfUseHiconMain = 0x01,             // show CustomMainIcon as the main icon
    tfAllowDialogCancellation = 0x02,  // Esc, Alt+F4 and the close box give IDCANCEL
};
using TTaskDialogFlags = unsigned;

class TTaskDialog {
public:
    std::u16string Caption;      // window title
    std::u16string Title;        // main instruction, above the content; none when empty
    std::u16string Text;         // content
    std::u16string FooterText;
    TTaskDialogIcon FooterIcon = tdiNone;  // the footer shows when it has an icon or a text
    QIcon CustomMainIcon;
    TTaskDialogCommonButtons CommonButtons = tcbOk | tcbCancel;
    TTaskDialogCommonButton DefaultButton = tcbOk;
    TTaskDialogFlags Flags = tfAllowDialogCancellation;
    // The identifier of the button that closed the dialog (IDOK, IDYES,
    // IDNO, IDCANCEL), after Execute returned true.
    int ModalResult = 0;

    // Shows the dialog modally, centred over owner; without one, over the active
    // window, else the application's main form (Application.MainForm(), or
    // failing that the first visible top-level window). Input to every other window of the application is
    // blocked while it is open; afterwards the owner is activated and focus
    // returns to the widget that had it. Its buttons speak the locale's
    // language; it has a close button only when it may be dismissed, never
    // minimise or maximise, and is wide enough for its title. False when it could not be shown
    // (no application object, or no buttons); ModalResult is then 0.
    bool Execute(QWidget* owner = nullptr);
};

}  // namespace vcl
