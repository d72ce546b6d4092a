#include "platform/vcl/Forms.h"

#include <cstdio>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/MessagePump.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Process.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/LoginDlg.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/Placement.h"
#include "platform/vcl/QtText.h"

namespace vcl {

TApplication Application;

void HandleCurrentException() noexcept { Application.HandleException(); }

namespace {

// The last line of the exception boundary: events that reach a widget
// without passing one of the layer's own guards (a widget's own override,
// for instance) still end in the error box instead of unwinding through Qt.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application.HandleException();
            return false;
        }
    }
};


}  // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() {
    // At the end of the process the QApplication may already be gone (a
    // test's own); widgets cannot be freed without it.
    if (QCoreApplication::instance()) Finalize();
}

void TApplication::Initialize(int& argc, char** argv) {
    CreateQApplication(argc, argv);
    Initialize();
}

void TApplication::CreateQApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) ownApp_ = std::make_unique<TQtApplication>(argc, argv);
}

void TApplication::Initialize() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "terminais";
        static char* argv[] = {name, nullptr};
        ownApp_ = std::make_unique<TQtApplication>(argc, argv);
    }
    // The run ends when the main form closes, not when the last window does
    // (an error box closing before the main form is shown must not end it).
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    InstallHooks();
    LoadWindowsFonts();
    // The dialogs' buttons speak the user's language, as the system's do.
    InstallQtTranslations();
#ifdef _WIN32
    STARTUPINFOA si{};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    if (si.dwFlags & STARTF_USESHOWWINDOW) {
        if (si.wShowWindow == SW_SHOWMAXIMIZED) startupState_ = TWindowState::wsMaximized;
        else if (si.wShowWindow == SW_SHOWMINIMIZED || si.wShowWindow == SW_SHOWMINNOACTIVE ||
                 si.wShowWindow == SW_MINIMIZE)
            startupState_ = TWindowState::wsMinimized;
    }
#endif
}

void TApplication::LoadWindowsFonts() {
#ifndef _WIN32
    // The windows are laid out for Tahoma. Wine's metric-compatible Tahoma
    // (Debian's fonts-wine) keeps captions inside their fixed-size buttons,
    // where fontconfig's usual stand-in is wider; it lives outside
    // fontconfig's folders, so it is registered with the application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    const QStringList families = QFontDatabase::families();
    if (!families.contains(QStringLiteral("Tahoma")))
        for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QString::fromLatin1(file))) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // No Debian font is metric-compatible with Segoe UI; Liberation Sans
    // (fonts-liberation2) comes closest in the texts laid out in it (see
    // tools/medida-fontes and the README), where fontconfig would pick the
    // much wider DejaVu Sans.
    if (!families.contains(QStringLiteral("Segoe UI"))) {
        QString standIn;
        for (const char* file : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"}) {
            if (!QFile::exists(QString::fromLatin1(file))) continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id >= 0 && standIn.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                standIn = QFontDatabase::applicationFontFamilies(id).first();
        }
        if (!standIn.isEmpty()) QFont::insertSubstitution(QStringLiteral("Segoe UI"), standIn);
    }
#endif
}

void TApplication::InstallHooks() {
    rtl::SetProcessMessagesHook(&TApplication::ProcessMessages);
    dbx::SetLoginPromptHandler(&LoginDialog);
}

AnsiString TApplication::TitleFromExeName(std::string_view exeName) {
    const size_t sep = exeName.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? exeName : exeName.substr(sep + 1);
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    AnsiString title(name);
    for (size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(win::AnsiLowerChar(static_cast<unsigned char>(title[i])));
    return title;
}

AnsiString TApplication::ExeName() const { return rtl::ExeFileName(); }

AnsiString TApplication::Title() const {
    if (titleSet_) return title_;
    // The file system's bytes are the locale's (UTF-8); the title is 8-bit
    // Windows-1252 like every other text of the system.
    return TitleFromExeName(FromQ(QFile::decodeName(QByteArray::fromStdString(rtl::ExeFileName()))));
}

void TApplication::CreateFormWith(const std::function<TForm*()>& factory,
                                  const std::function<void(TForm*)>& store) {
    TForm* form = nullptr;
    try {
        form = factory();
    } catch (...) {
        store(nullptr);
        HandleException();
        return;
    }
    store(form);
    forms_.push_back(form);
    if (!mainForm_) {
        // A new main form starts a new run.
        mainForm_ = form;
        terminated_ = false;
        ending_ = false;
    }
    form->DoCreate();
}

void TApplication::Run() {
    TForm* form = mainForm_.data();
    if (!form) return;
    if (!terminated_) {
        switch (startupState_) {
            case TWindowState::wsMaximized: form->SetWindowState(TWindowState::wsMaximized); break;
            case TWindowState::wsMinimized: form->SetWindowState(TWindowState::wsMinimized); break;
            case TWindowState::wsNormal: break;
        }
        form->show();
    }
    if (!terminated_ && mainForm_) {
        QEventLoop loop;
        quitLoop_ = [&loop] { loop.quit(); };
        loop.exec();
        quitLoop_ = nullptr;
    }
    terminated_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (quitLoop_) quitLoop_();
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

AnsiString TApplication::ErrorBoxText(std::string_view message) {
    AnsiString text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void TApplication::ShowExceptionText(const AnsiString& message) {
    ++errorBoxes_;
    const AnsiString text = ErrorBoxText(message);
    // Ending (a termination signal has come, too: the database client then
    // shuts its connections down, which would only be reported here): no
    // box.
    if (ending_ || rtl::TerminationSignalCame() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    // Over the active window, so that the window system keeps it in front.
    QMessageBox box(QMessageBox::Critical, ToQ(Title()), ToQ(text), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TApplication::ShowException(const std::exception& e) {
    if (auto* re = dynamic_cast<const rtl::Exception*>(&e)) ShowExceptionText(re->Message);
    else ShowExceptionText(e.what());
}

void TApplication::HandleException() noexcept {
    try {
        try {
            throw;
        } catch (const rtl::EAbort&) {
            // The silent exception.
        } catch (const std::exception& e) {
            ShowException(e);
        } catch (...) {
            ShowExceptionText("Unknown exception");
        }
    } catch (...) {
        // An error while reporting an error: nothing more can be done here.
    }
}

void TApplication::FreeForms() {
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) delete it->data();
    forms_.clear();
    mainForm_ = nullptr;
}

void TApplication::EndNow() {
    ending_ = true;
    if (TForm* f = mainForm_.data()) f->close();
    // A dialog still open (a question, an error box) may live on the stack
    // of the loop that shows it: taken off its owner, it is not freed with
    // the forms.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->parentWidget() && !dynamic_cast<TForm*>(w)) w->setParent(nullptr);
    }
    FreeForms();
}

void TApplication::Finalize() {
    FreeForms();
    if (ownApp_) {
        rtl::SetProcessMessagesHook(nullptr);
        ownApp_.reset();
    }
}

void TApplication::FormClosed(TForm* f) {
    if (f && f == mainForm_.data()) Terminate();
}

// ----------------------------------------------------------------- TForm

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAutoFillBackground(true);
    SetFontSpec(QStringLiteral("Tahoma"), 8);
}

TForm::~TForm() = default;

AnsiString TForm::Caption() const { return FromQ(windowTitle()); }
void TForm::SetCaption(const AnsiString& caption) { setWindowTitle(ToQ(caption)); }

void TForm::SetBorderless(bool borderless) { setWindowFlag(Qt::FramelessWindowHint, borderless); }
bool TForm::Borderless() const { return windowFlags().testFlag(Qt::FramelessWindowHint); }

void TForm::SetClientSize(int width, int height) {
    resize(width, height);
    // A hidden window gets its resize event only when shown; its controls
    // take their places now.
    TControl::Realign(this);
}

void TForm::SetFontSpec(const QString& family, int pointSize) {
    fontPointSize_ = pointSize;
    setFont(FontPt(family, pointSize));
}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized) return TWindowState::wsMinimized;
    if (s & Qt::WindowMaximized) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState s) {
    Qt::WindowStates qs = Qt::WindowNoState;
    if (s == TWindowState::wsMaximized) qs = Qt::WindowMaximized;
    else if (s == TWindowState::wsMinimized) qs = Qt::WindowMinimized;
    if (!isVisible()) {
        setWindowState(qs);
        return;
    }
    switch (s) {
        case TWindowState::wsMaximized: showMaximized(); break;
        case TWindowState::wsMinimized: showMinimized(); break;
        case TWindowState::wsNormal: showNormal(); break;
    }
}

void TForm::DoCreate() {
    if (created_) return;
    created_ = true;
    SafeCall([this] {
        if (OnCreate) OnCreate();
    });
}

void TForm::Close() { close(); }

// Centred before its first show makes its native window, so that it is
// created where it goes. Moved between creation and mapping (as from
// showEvent), the move's ConfigureNotify was read on X11 once openbox had
// taken the window into a frame not yet placed, and openbox sends no notice
// when it places that frame where the window asked: Qt went on believing the
// window was at 0,0, and QWindow::startSystemMove, which maps the pointer's
// place through that belief, made it jump.
void TForm::setVisible(bool visible) {
    if (visible && CenterOnDesktop && !centred_) {
        centred_ = true;
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QRect desk = screen->virtualGeometry();
            // The desktop's area without the panels.
            move(CentredOnDesktop(desk, screen->availableVirtualGeometry(), size()));
        }
    }
    QWidget::setVisible(visible);
}

void TForm::showEvent(QShowEvent* e) {
    if (!shown_ && !e->spontaneous()) {
        shown_ = true;
        SafeCall([this] {
            if (OnShow) OnShow();
        });
    }
    QWidget::showEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
    TCloseAction action = TCloseAction::caHide;
    try {
        if (OnClose) OnClose(action);
    } catch (...) {
        // A failing close handler keeps the window open, as a refused close.
        Application.HandleException();
        e->ignore();
        return;
    }
    if (action == TCloseAction::caNone) {
        e->ignore();
        return;
    }
    if (this == Application.MainForm()) {
        // The main form ends the run; the application frees it at the end.
        e->accept();
        Application.FormClosed(this);
        return;
    }
    switch (action) {
        case TCloseAction::caMinimize:
            e->ignore();
            showMinimized();
            break;
        case TCloseAction::caFree:
            e->accept();
            deleteLater();
            break;
        default:
            e->accept();
            break;
    }
}

}  // namespace vcl
