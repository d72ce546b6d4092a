#include "platform/vcl/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace vcl {

QString ScreenText(std::u16string_view text) {
    QString s;
    s.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            s += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            s += QChar(text[i]);
        }
    }
    return s;
}

namespace {

QString FromUtf16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// QMessageBox answers Esc and the close box with its No button; a Windows
// Yes/No box has no such way out, so those two are swallowed here.
class Box : public QMessageBox {
public:
    Box(QWidget* owner, bool onlyYesNo) : QMessageBox(owner), onlyYesNo_(onlyYesNo) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (onlyYesNo_ && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (onlyYesNo_) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }

private:
    bool onlyYesNo_;
};

}  // namespace

int MessageBoxW(QWidget* owner, std::u16string_view text, std::u16string_view caption, unsigned type) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    const unsigned buttons = type & MB_TYPEMASK;
    if (buttons != MB_OK && buttons != MB_YESNO) return 0;
    const bool yesNo = buttons == MB_YESNO;

    Box box(owner, yesNo);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(FromUtf16(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ScreenText(text));
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    // QMessageBox::setWindowModality resets the window flags, so it comes first.
    box.setWindowModality(Qt::ApplicationModal);
    if (type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Ok: return IDOK;
        default: return yesNo ? 0 : IDOK;
    }
}

}  // namespace vcl
