#include "platform/vcl/MessageBox.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QWindow>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/vcl/Controls.h"
#include "platform/vcl/DialogFrame.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {
std::u16string_view UpToNul(std::u16string_view text) {
    const std::size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}
}  // namespace

QString ScreenText(std::u16string_view text) {
    text = UpToNul(text);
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

QString ScreenTitle(std::u16string_view text) {
    text = UpToNul(text);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Qt's own catalogue holds these under the platform theme's context.
QString YesText() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }
QString NoText() { return QCoreApplication::translate("QPlatformTheme", "&No"); }
QString OkText() { return QCoreApplication::translate("QPlatformTheme", "OK"); }
QString CancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

void InstallQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator*>(QStringLiteral("qtbase"))) return;
    auto* qt = new QTranslator(app);
    qt->setObjectName(QStringLiteral("qtbase"));
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

void CentreOverOwner(QWidget* dialog, QWidget* owner) {
    if (owner) owner = owner->window();
    if (!owner || !owner->isVisible()) owner = Application.MainForm();
    if (owner && !owner->isVisible()) owner = nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner ? WindowFrame(owner) : area;
    // The frame the window manager will put round the dialog, asked before
    // it maps, so that the framed dialog lands centred at once.
    const QMargins frame = FrameExtentsBeforeMap(dialog);
    const QSize size = dialog->size().grownBy(frame);
    QPoint at(over.x() + (over.width() - size.width()) / 2, over.y() + (over.height() - size.height()) / 2);
    if (area.isValid()) {
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    // The client's own place (the window manager keeps a positioned client
    // where it is and builds the frame round it).
    dialog->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), dialog->size()));
}

namespace {

// QMessageBox answers Esc and the close box with its No button; a Windows
// Yes/No box has no such way out, so those two are swallowed here (and the
// window manager is asked for no close button on it).
class Box : public QMessageBox {
public:
    Box(QWidget* owner, bool onlyYesNo) : QMessageBox(owner), owner_(owner), onlyYesNo_(onlyYesNo) {}

protected:
    void showEvent(QShowEvent* e) override {
        // QMessageBox sizes itself as it is shown; widened for its title and
        // centred after that, before the window system maps it.
        QMessageBox::showEvent(e);
        FitTitle();
        // Without an owner (the application's own window, which is no
        // widget here) it stays over the main form, as its transient: the
        // window system's fallback, the whole application, would let the
        // window manager place and stack it by the group.
        QWidget* main = Application.MainForm();
        if (!owner_ && main && main->isVisible() && windowHandle() && main->windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
        AskDialogFrame(this, !onlyYesNo_);
        CentreOverOwner(this, owner_);
    }
    void changeEvent(QEvent* e) override {
        // A change of font or style sizes the box afresh.
        QMessageBox::changeEvent(e);
        if (isVisible() && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)) FitTitle();
    }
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
    // QMessageBox leaves room for a title only by its own rough measure.
    void FitTitle() {
        const int need = TitleBarWidth(this);
        if (width() >= need) return;
        const int h = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(need) : height();
        setFixedSize(need, std::max(h, minimumHeight()));
    }

    QPointer<QWidget> owner_;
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
    box.setWindowTitle(ScreenTitle(caption));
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
    // The window manager's frame: a close button only on an OK box.
    Qt::WindowFlags flags = DialogFlags(!yesNo);
    if (type & MB_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    box.setWindowFlags(flags);
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Ok: return IDOK;
        default: return yesNo ? 0 : IDOK;
    }
}

}  // namespace vcl
