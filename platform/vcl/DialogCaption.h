#pragma once
// The title bar the dialogs draw themselves. A window manager's own bar is
// not the program's to shape: openbox, for one, draws minimise, maximise and
// close buttons on every window it decorates whatever the window asks for,
// and adds its frame only after the program has placed the window. The
// dialogs are therefore frameless windows with this bar along their top:
// the whole title, a close box only where the dialog may be dismissed, and
// never minimise or maximise; a drag of the bar moves the dialog.
#include <QWidget>

namespace vcl {

class DialogCaption : public QWidget {
public:
    // Puts the bar on top of dialog, which should be a frameless window, and
    // a one-pixel edge round the dialog; the dialog's contents move inside
    // them (its contents margins). With closeButton, a close box at the
    // bar's right end closes the dialog as the window system's close would.
    DialogCaption(QWidget* dialog, bool closeButton);

    // The dialog's width at which the bar shows its whole title.
    int NeededWidth() const;
    // Where the title is drawn, in the bar's coordinates, and the text
    // drawn there: the whole title unless the dialog is narrower than
    // NeededWidth (a screen too narrow for it).
    QRect TitleRect() const;
    QString ShownTitle() const;
    QFont TitleFont() const;
    static int BarHeight(const QFont& titleFont);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Place();

    QWidget* dialog_;
    QWidget* close_ = nullptr;
};

}  // namespace vcl
