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

}  // namespace dialogdriver
