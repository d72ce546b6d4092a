#pragma once
// The application object and the form base. The exception boundary that
// every handler runs inside, SafeCall, hands what it catches to
// Application.HandleException (SafeCall.h).
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/rtl/NonCopyable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/SafeCall.h"

class QApplication;

namespace vcl {

using rtl::AnsiString;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm;

class TApplication : private rtl::NonCopyable {
public:
    TApplication();
    ~TApplication();

    // Creates the QApplication when there is none yet (ours, whose notify is
    // the last-line exception boundary), installs the message pump for code
    // below the window layer and the login dialog of the database layer.
    void Initialize(int& argc, char** argv);
    // Only the first step of Initialize: the QApplication, whose platform
    // connection and plugins are loaded here. Initialize then does the rest.
    void CreateQApplication(int& argc, char** argv);
    // For a process that has created its QApplication already.
    void Initialize();

    // The main window carries the taskbar button (Qt: always the case for a
    // top-level window; kept as the program sets it).
    bool MainFormOnTaskBar = false;

    // The executable's file name without folder and without everything from
    // its first "."; first character unchanged, the others in lower case.
    // SetTitle replaces it.
    AnsiString Title() const;
    void SetTitle(const AnsiString& title) { title_ = title; titleSet_ = true; }
    static AnsiString TitleFromExeName(std::string_view exeName);
    AnsiString ExeName() const;

    // Creates a form: the pointer is stored in `ref` before the form's
    // creation handler runs; an error inside that handler is shown in the
    // error box and creation completes. An error in the constructor resets
    // `ref` to null and is shown. The first form created becomes MainForm.
    template <class T>
    void CreateForm(T*& ref) {
        CreateFormWith([] { return new T(); }, [&ref](TForm* f) { ref = static_cast<T*>(f); });
    }
    void CreateFormWith(const std::function<TForm*()>& factory, const std::function<void(TForm*)>& store);
    TForm* MainForm() const { return mainForm_.data(); }

    // Shows the main form (in the window state the launching shell asked
    // for: on Windows, from the start-up information; elsewhere normal) and
    // dispatches messages until it closes. Returns at once without a main
    // form.
    void Run();
    // Ends Run's loop.
    void Terminate();

    // Processes pending window messages; safe and cheap without a window or
    // without a QApplication.
    static void ProcessMessages();

    // The default error box: stop icon, OK, the message with "." appended
    // when its last character sorts after ".", the title as caption.
    void ShowException(const std::exception& e);
    void ShowExceptionText(const AnsiString& message);
    static AnsiString ErrorBoxText(std::string_view message);
    // Call from inside a catch block: EAbort is silent, anything else goes
    // to the error box.
    void HandleException() noexcept;
    // How many error boxes have been shown in this process.
    int ErrorBoxCount() const { return errorBoxes_; }

    // Frees the forms (and the QApplication when it was created here).
    void Finalize();
    // Frees the forms only.
    void FreeForms();

    // Ends the run at once, from wherever the loop is (inside a modal
    // dialog's loop too): the main form's close handler runs as for its
    // close button, the forms are freed with what they own, and errors are
    // written to stderr instead of a box from then on. For a termination
    // signal: the caller then ends the process.
    void EndNow();
    bool Ending() const { return ending_; }

    // Forms register themselves; the layer uses this to know the main form.
    void FormClosed(TForm* f);

private:
    void InstallHooks();
    void LoadWindowsFonts();
    AnsiString title_;
    bool titleSet_ = false;
    bool terminated_ = false;
    bool ending_ = false;
    int errorBoxes_ = 0;
    TWindowState startupState_ = TWindowState::wsNormal;
    QPointer<TForm> mainForm_;
    std::vector<QPointer<TForm>> forms_;
    std::unique_ptr<QApplication> ownApp_;
    std::function<void()> quitLoop_;
};

extern TApplication Application;

// A top-level window. Components are built by the derived constructor; the
// creation handler OnCreate runs afterwards (TApplication::CreateForm, or
// DoCreate for a form made without it).
class TForm : public QWidget {
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);

    // BorderStyle bsNone: no system caption, border, menu or buttons.
    void SetBorderless(bool borderless);
    bool Borderless() const;

    void SetClientSize(int width, int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    // Position poDesktopCenter: centred on the desktop when first shown.
    bool CenterOnDesktop = false;

    // The form's font by name and point size (pixels = points * 96 / 72 at
    // the design density; Qt scales device-independent pixels).
    void SetFontSpec(const QString& family, int pointSize);
    int FontSize() const { return fontPointSize_; }

    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);

    std::function<void()> OnCreate;
    std::function<void()> OnShow;                   // first show
    std::function<void(TCloseAction&)> OnClose;

    // Runs OnCreate inside the boundary (once).
    void DoCreate();
    // Asks the form to close: OnClose decides the action (default: free for
    // the main form's end of run, hide otherwise).
    void Close();

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool created_ = false;
    bool shown_ = false;
    bool centred_ = false;
    int fontPointSize_ = 8;
};

}  // namespace vcl
