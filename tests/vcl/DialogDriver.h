#pragma once
// Answers the modal dialog that the code under test is about to open: the
// action runs from the event loop of the dialog's own exec(), on the widget
// QApplication::activeModalWidget() reports.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace dialogdriver {

struct Seen {
    bool shown = false;
    QString title;
};

// Runs act on the modal widget once the dialog's loop turns. Seen records
// whether one was up; a dialog that never opens leaves shown false.
inline void WhenModal(Seen& seen, std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, qApp, [&seen, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr) return;
        seen.shown = true;
        seen.title = w->windowTitle();
        act(w);
    });
}

// A key as the user presses it: to the focused widget inside the dialog,
// from where an unhandled key travels up to the dialog.
inline void PressKey(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key, mods);
}

inline QPushButton* ButtonWithText(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text().remove(QLatin1Char('&')) == text) return b;
    }
    return nullptr;
}

// Clicks the button; when there is none, says so and closes the dialog
// anyway so that the test goes on.
inline void Click(QWidget* dialog, const QString& text) {
    if (QPushButton* b = ButtonWithText(dialog, text)) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
    }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << dialog->windowTitle().toStdString();
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->done(-1);
}

// What the user does to the dialog: a button, a key, the close box; or Esc,
// then the close box, then Yes, for a box that neither may end.
enum class Action { Yes, No, Ok, Enter, Esc, Close, EscCloseThenYes };

// Does it. True when the dialog was still open after Esc and the close box
// (EscCloseThenYes only).
inline bool Do(QWidget* dialog, Action a) {
    switch (a) {
        case Action::Yes: Click(dialog, "Yes"); break;
        case Action::No: Click(dialog, "No"); break;
        case Action::Ok: Click(dialog, "OK"); break;
        case Action::Enter: PressKey(dialog, Qt::Key_Return); break;
        case Action::Esc: PressKey(dialog, Qt::Key_Escape); break;
        case Action::Close: dialog->close(); break;
        case Action::EscCloseThenYes: {
            PressKey(dialog, Qt::Key_Escape);
            dialog->close();
            const bool open = dialog->isVisible();
            Click(dialog, "Yes");
            return open;
        }
    }
    return false;
}

}  // namespace dialogdriver
