#pragma once
// The dialogs' frames are the window manager's: its title bar, window menu,
// keyboard move, theme and shadow. The program only asks for what each
// dialog offers, and places it over its owner.
#include <QMargins>
#include <Qt>

class QWidget;

namespace vcl {

// The flags of a dialog with the window manager's title bar and no
// minimise or maximise; a close button only with closeButton. (On X11 a
// title without buttons leaves the close out of _MOTIF_WM_HINTS' functions,
// so that a window manager that honours them offers no way to close it.)
Qt::WindowFlags DialogFlags(bool closeButton);

// Says the same to an X11 window manager in _MOTIF_WM_HINTS, for a dialog
// that exists but is not mapped yet: moved, closed only with closeButton,
// neither resized, minimised nor maximised, with a border, title and window
// menu. (Qt's own hints for a title without buttons say "no decorations"
// in a field they mark unused, which metacity reads when asked for the
// frame beforehand.) Nothing off X11.
void AskDialogFrame(QWidget* dialog, bool closeButton);

// The width at which the title bar can show the whole title, as near as the
// program can tell: the title in the application's bold font, and room for
// the frame's icon and close button.
int TitleBarWidth(const QWidget* dialog);

// The window manager's frame round a window that exists but is not mapped
// yet, asked of it beforehand (X11's _NET_REQUEST_FRAME_EXTENTS), in the
// window's logical pixels. None where the window manager does not say
// within a moment, and off X11.
QMargins FrameExtentsBeforeMap(QWidget* window);

}  // namespace vcl
