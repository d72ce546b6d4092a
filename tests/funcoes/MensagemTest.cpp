// TFuncoes::Mensagem, MensagemWindows and VersaoArquivo on real dialogs
// (offscreen), answered as a user would. Both presentations: the task dialog
// (Windows 6 or later with themes) and the message box (older Windows, or
// themes off), chosen through the platform's theme state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>

#include "funcoes/Funcoes.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Themes.h"
#include "tests/support/PastaTemporaria.h"
#include "tests/vcl/DialogDriver.h"
#include "tests/win/PeBuilder.h"

namespace {

using dialogdriver::Action;
using dialogdriver::Seen;
using dialogdriver::WhenModal;
using funcoes::TFuncoes;

// The task dialog needs both conditions, a Windows version of at least 6 and themes on. OldWindows
// and NoThemes each break one of them, so the message box is reached by two separate routes.
enum class Presentation { Task, OldWindows, NoThemes };
enum class Icon { None, Information, Warning, Error };

const char* Name(Presentation p) {
    switch (p) {
        case Presentation::Task: return "task dialog";
        case Presentation::OldWindows: return "Windows 5";
        case Presentation::NoThemes: return "themes off";
    }
    return "?";
}

// Sets both overrides on every call, so nothing carries over from the previous case. OldWindows
// means version 5 with themes on; NoThemes means version 6 with themes off.
void Use(Presentation p) {
    vcl::SetWin32MajorVersionForTests(p == Presentation::OldWindows ? 5 : 6);
    vcl::SetThemesEnabledForTests(p != Presentation::NoThemes);
}

// Renders the style's icon for the same widget at the small icon size, so that IconOf can compare
// it with the footer's picture pixel by pixel.
QImage StandardIcon(QWidget* w, QStyle::StandardPixmap sp) {
    const int size = w->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, w);
    return w->style()->standardIcon(sp, nullptr, w).pixmap(size, size).toImage();
}

// The kind's icon as the user sees it: the message box's icon, or the
// picture in the task dialog's footer strip.
Icon IconOf(QWidget* w) {
    // A message box states its icon directly. For the task dialog there is just a picture, so the
    // kind is found by comparing it with the three standard icons; a dialog without a footer icon
    // counts as None.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        switch (box->icon()) {
            case QMessageBox::Information: return Icon::Information;
            case QMessageBox::Warning: return Icon::Warning;
            case QMessageBox::Critical: return Icon::Error;
            default: return Icon::None;
        }
    }
    auto* label = w->findChild<QLabel*>("footerIcon");
    if (label == nullptr) return Icon::None;
    const QImage got = label->pixmap().toImage();
    if (got == StandardIcon(w, QStyle::SP_MessageBoxInformation)) return Icon::Information;
    if (got == StandardIcon(w, QStyle::SP_MessageBoxWarning)) return Icon::Warning;
    if (got == StandardIcon(w, QStyle::SP_MessageBoxCritical)) return Icon::Error;
    return Icon::None;
}

// Holds copies of what the dialog showed, taken while it was open, because its widgets cannot be
// relied on once the call has returned. If no dialog appears, the fields keep their defaults and
// seen.shown tells the difference.
struct Observed {
    Seen seen;
    Icon icon = Icon::None;
    bool footer = false;
    QString footerText;
    QString content;
    QStringList buttons;
    QString defaultButton;
    bool topmost = false;
    bool mainIconIsAppIcon = false;
    bool stayedOpen = false;  // through Esc and the close box
};

// Mensagem blocks until the dialog closes, so the callback that inspects and answers it has to be
// registered before the call. With viaWindows, MensagemWindows is called directly, bypassing the
// choice between the two presentations.
Observed Show(TFuncoes& f, const rtl::AnsiString& text, int kind, bool yesNo, Action action, int& result,
              bool viaWindows = false) {
    Observed o;
    WhenModal(o.seen, [&o, action](QWidget* w) {
        o.icon = IconOf(w);
        o.footer = w->findChild<QWidget*>("footer") != nullptr;
        if (auto* t = w->findChild<QLabel*>("footerText")) o.footerText = t->text();
        QLabel* content = w->findChild<QLabel*>("content");
        // The task dialog's text label is named "content"; QMessageBox calls its own
        // "qt_msgbox_label".
        if (content == nullptr) content = w->findChild<QLabel*>("qt_msgbox_label");
        if (content) o.content = content->text();
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            // The ampersand that marks a keyboard shortcut is removed, so "&Yes" compares as
            // "Yes".
            o.buttons << b->text().remove('&');
            if (b->isDefault()) o.defaultButton = b->text().remove('&');
        }
        o.topmost = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Samples one pixel near the middle of the 32 by 32 picture and compares it with the green
        // that SetUp gave the application icon.
        if (auto* m = w->findChild<QLabel*>("mainIcon"))
            o.mainIconIsAppIcon = m->pixmap().toImage().pixel(16, 16) == qRgb(0, 128, 0);
        // Must stay last in the callback: the action closes the dialog, so everything above has to
        // be read first.
        o.stayedOpen = dialogdriver::Do(w, action);
    });
    result = viaWindows ? f.MensagemWindows(text, kind, yesNo) : f.Mensagem(text, kind, yesNo);
    // Handles pending events while the Observed that the callback refers to still exists.
    QApplication::processEvents();
    return o;
}

class Mensagem : public ::testing::Test {
protected:
    // A plain green window icon cannot be confused with the style's standard icons, which lets
    // Show tell whether the dialog's main icon came from the application.
    void SetUp() override {
        QPixmap green(32, 32);
        green.fill(QColor(0, 128, 0));
        QApplication::setWindowIcon(QIcon(green));
    }
    // The version, theme and executable overrides are set through free functions and outlive the
    // fixture, so they are withdrawn here before other tests run.
    void TearDown() override {
        vcl::SetWin32MajorVersionForTests(std::nullopt);
        vcl::SetThemesEnabledForTests(std::nullopt);
        rtl::SetExeFileNameForTests("");
    }
    // Writes a PE file carrying version a.b.c.d into the temporary folder and returns its path.
    // Each part is a 16-bit number, so it goes up to 65535.
    std::string WritePe(const std::string& name, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
        pebuilder::Options o;
        o.version[0] = a;
        o.version[1] = b;
        o.version[2] = c;
        o.version[3] = d;
        return pasta_.Grava(name, pebuilder::Build(o));
    }
    // Must be declared before dir_, which is initialized from it.
    testsupport::PastaTemporaria pasta_{"mensagem."};
    const std::string dir_ = pasta_.Caminho();
    // One component serves all the cases of a test, so Tag and BplAtiva stay set from one case to
    // the next unless the loop sets them again.
    TFuncoes f_;
};

const QString kTaskTitle = QStringLiteral("Morvane Sistemas Comerciais [0.0.0.0]");
// With a Tag of 0 the box shows "0" followed by three empty parts. The task dialog's title carries
// a file version instead of the Tag.
const QString kBoxTitle = QString::fromUtf8("Morvane Automação [0...]");

// Results are the Win32 button codes: 1 OK, 2 Cancel, 6 Yes, 7 No. The presentations differ on
// dismissal: Esc on an OK task dialog gives 2, but on an OK message box 1, so callers cannot take
// 2 as the sole sign that the user backed out.
TEST_F(Mensagem, TipoSimNaoApresentacaoEAcao) {
    using P = Presentation;
    using A = Action;
    struct Case {
        int kind;
        bool yesNo;
        P presentation;
        A action;
        int result;
        Icon icon;
    } cases[] = {
        // Task dialog: footer icon by kind, none for other kinds; Esc and the
        // close box dismiss it with 2.
        {0, false, P::Task, A::Ok, 1, Icon::Information},
        {0, false, P::Task, A::Esc, 2, Icon::Information},
        {0, false, P::Task, A::Enter, 1, Icon::Information},
        {1, true, P::Task, A::Yes, 6, Icon::Warning},
        {1, true, P::Task, A::No, 7, Icon::Warning},
        {1, true, P::Task, A::Enter, 6, Icon::Warning},
        {1, true, P::Task, A::Esc, 2, Icon::Warning},
        {1, true, P::Task, A::Close, 2, Icon::Warning},
        {2, false, P::Task, A::Close, 2, Icon::Error},
        {2, true, P::Task, A::No, 7, Icon::Error},
        {3, false, P::Task, A::Ok, 1, Icon::None},
        {3, true, P::Task, A::Yes, 6, Icon::None},
        {-1, true, P::Task, A::Esc, 2, Icon::None},
        // Message box: kind 0 shows the warning icon too; an OK box answers
        // Esc and close with OK; a Yes/No box only closes with Yes or No.
        {0, false, P::OldWindows, A::Ok, 1, Icon::Warning},
        {0, false, P::OldWindows, A::Esc, 1, Icon::Warning},
        {1, true, P::OldWindows, A::Yes, 6, Icon::Warning},
        {1, true, P::OldWindows, A::No, 7, Icon::Warning},
        {1, true, P::OldWindows, A::Enter, 6, Icon::Warning},
        {1, true, P::OldWindows, A::EscCloseThenYes, 6, Icon::Warning},
        {2, false, P::OldWindows, A::Close, 1, Icon::Error},
        {2, true, P::OldWindows, A::No, 7, Icon::Error},
        {0, true, P::NoThemes, A::EscCloseThenYes, 6, Icon::Warning},
        {1, false, P::NoThemes, A::Ok, 1, Icon::Warning},
        {2, true, P::NoThemes, A::Yes, 6, Icon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " yesNo " << c.yesNo << " " << Name(c.presentation)
                                          << " action " << int(c.action));
        Use(c.presentation);
        // Starts at a value that none of the cases expects, so it cannot pass for an answer.
        int result = -1;
        const Observed o = Show(f_, "Mensagem", c.kind, c.yesNo, c.action, result);
        const bool task = c.presentation == P::Task;
        // Stops here if nothing was shown, since the other observations would just be defaults.
        ASSERT_TRUE(o.seen.shown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(o.icon, c.icon);
        EXPECT_EQ(o.seen.title, task ? kTaskTitle : kBoxTitle);
        EXPECT_EQ(o.content, QStringLiteral("Mensagem"));
        // The order matters too: Yes comes before No, and it is the default button, which is why
        // Enter gives 6 in the table.
        EXPECT_EQ(o.buttons, c.yesNo ? QStringList({"Yes", "No"}) : QStringList({"OK"}));
        EXPECT_EQ(o.defaultButton, c.yesNo ? "Yes" : "OK");
        if (task) {
            // Kinds 0 to 2 have a footer strip with an icon and a single space as its text. Other
            // kinds still open the task dialog, but without the strip.
            const bool footer = c.kind >= 0 && c.kind <= 2;
            EXPECT_EQ(o.footer, footer);
            if (footer) {
                EXPECT_EQ(o.footerText, QStringLiteral(" "));
            }
            EXPECT_TRUE(o.mainIconIsAppIcon);
        } else {
            EXPECT_TRUE(o.topmost);
        }
        if (c.action == A::EscCloseThenYes) {
            // Confirms that Esc and the close box were tried and left the dialog open, so the
            // final 6 came from the Yes button.
            EXPECT_TRUE(o.stayedOpen);
        }
    }
}

// On the message-box path a kind outside 0-2 shows nothing and gives 0.
TEST_F(Mensagem, OutrosTiposNoCaminhoDaCaixaNaoMostramNada) {
    for (Presentation p : {Presentation::OldWindows, Presentation::NoThemes}) {
        for (int kind : {3, -1, 100}) {
            for (bool yesNo : {false, true}) {
                Use(p);
                int result = -1;
                // The action is never carried out when the call behaves as expected, because no
                // dialog opens to receive it.
                const Observed o = Show(f_, "x", kind, yesNo, Action::Ok, result);
                EXPECT_FALSE(o.seen.shown) << Name(p) << " kind " << kind;
                EXPECT_EQ(result, 0) << Name(p) << " kind " << kind;
            }
        }
    }
    // MensagemWindows called directly does the same whatever the theme state.
    Use(Presentation::Task);
    int result = -1;
    // Kind 3 with the task presentation active would open a dialog through Mensagem; called
    // directly, MensagemWindows keeps the message box's rule and shows nothing.
    EXPECT_FALSE(Show(f_, "x", 3, true, Action::Yes, result, true).seen.shown);
    EXPECT_EQ(result, 0);
}

// The 8-bit text reaches the screen in its own characters, and a lone CR
// breaks the line, in both presentations.
TEST_F(Mensagem, TextoEmWindows1252ERetornoQuebraALinha) {
    // The bytes 93 and 94 are curly quotes in Windows-1252 but control codes in Latin-1, so
    // decoding with the wrong one of the two would show here. The lone CR must arrive on screen as
    // a line feed.
    const rtl::AnsiString text = "Deseja excluir o terminal n\xBA 7?\rA exclus\xE3o \x93n\xE3o\x94 se desfaz.";
    const QString shown = QString::fromUtf8("Deseja excluir o terminal nº 7?\nA exclusão “não” se desfaz.");
    for (Presentation p : {Presentation::Task, Presentation::OldWindows}) {
        Use(p);
        int result = -1;
        const Observed o = Show(f_, text, 1, true, Action::No, result);
        EXPECT_EQ(o.content, shown) << Name(p);
        EXPECT_EQ(result, 7);
    }
}

TEST_F(Mensagem, TituloDaCaixaTrazATagComPontos) {
    struct Case {
        int tag;
        const char* dotted;
    } cases[] = {
        {0, "0..."},           {7, "7..."},          {12, "1.2.."},        {123, "1.2.3."},
        {1234, "1.2.3.4"},     {123456, "1.2.3.456"}, {1234567, "1.2.3.456"}, {-5, "-.5.."},
        {-123456, "-.1.2.345"}, {INT_MIN, "-.2.1.474"},
    };
    Use(Presentation::OldWindows);
    for (const Case& c : cases) {
        f_.SetTag(c.tag);
        int result = -1;
        const Observed o = Show(f_, "x", 0, false, Action::Ok, result);
        EXPECT_EQ(o.seen.title, QString::fromUtf8("Morvane Automação [") + c.dotted + "]") << c.tag;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(Mensagem, TituloDoTaskDialogTrazAVersaoDoModulo) {
    Use(Presentation::Task);
    const std::string bpl = WritePe("modulo.bpl", 5, 0, 2, 17);
    const std::string exe = WritePe("terminais.exe", 2, 1, 0, 9);
    struct Case {
        std::string exe, bpl;
        const char* version;
    } cases[] = {
        {"", "", "0.0.0.0"},  // the test program itself: no version resource
        {exe, "", "2.1.0.9"},
        {exe, bpl, "5.0.2.17"},
        {exe, dir_ + "/nao-existe.bpl", "2.1.0.9"},  // a missing module: the executable's version
        {"", dir_ + "/nao-existe.bpl", "0.0.0.0"},
        {exe, dir_, "2.1.0.9"},  // a folder is no module
    };
    for (const Case& c : cases) {
        // Both names are set again for each case, because the executable path and f_ keep the
        // values of the case before.
        rtl::SetExeFileNameForTests(c.exe);
        f_.BplAtiva = c.bpl;
        int result = -1;
        const Observed o = Show(f_, "x", 0, false, Action::Ok, result);
        EXPECT_EQ(o.seen.title, QString("Morvane Sistemas Comerciais [%1]").arg(c.version))
            << "exe " << c.exe << " bpl " << c.bpl;
    }
}

// BplAtiva is the program's Windows-1252 text; the module on disk has the
// file system's UTF-8 name.
TEST_F(Mensagem, BplAtivaNomeiaOModuloEmWindows1252) {
    Use(Presentation::Task);
    // The name on disk uses the UTF-8 pair C3 B3. The literal is split there so that the "d" that
    // follows is not taken as part of the hex escape.
    const std::string bpl = WritePe("m\xC3\xB3" "dulo.bpl", 5, 0, 2, 17);
    rtl::SetExeFileNameForTests(WritePe("terminais.exe", 2, 1, 0, 9));
    // The same file named in Windows-1252, where that letter is the single byte F3; it has to be
    // converted to UTF-8 to be found on disk.
    f_.BplAtiva = dir_ + "/m\xF3" "dulo.bpl";
    int result = -1;
    Observed o = Show(f_, "x", 0, false, Action::Ok, result);
    EXPECT_EQ(o.seen.title, QString("Morvane Sistemas Comerciais [5.0.2.17]"));
    EXPECT_EQ(f_.VersaoArquivo(dir_ + "/m\xF3" "dulo.bpl"), "5.0.2.17");
    // The UTF-8 bytes read as Windows-1252 name another file.
    EXPECT_EQ(f_.VersaoArquivo(bpl), "0.0.0.0");
    // Here C3 and B3 are taken as two separate Windows-1252 characters, so no such file is found
    // and the title shows the executable's version, 2.1.0.9.
    f_.BplAtiva = bpl;
    o = Show(f_, "x", 0, false, Action::Ok, result);
    EXPECT_EQ(o.seen.title, QString("Morvane Sistemas Comerciais [2.1.0.9]"));
    rtl::SetExeFileNameForTests("");
    f_.BplAtiva = "";
}

TEST_F(Mensagem, VersaoArquivo) {
    char self[4096];
    // readlink does not add a terminating zero, so the path is built below from the returned
    // length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // Parts above 32767 check that the version is read as unsigned: read as signed 16-bit numbers,
    // 65535 would print as -1 and 40000 as -25536.
    EXPECT_EQ(f_.VersaoArquivo(WritePe("a.dll", 65535, 0, 1, 40000)), "65535.0.1.40000");
    // The running test program exists but has no version resource. It gives the same zeros as a
    // missing file or an empty name, so the result does not tell these cases apart.
    EXPECT_EQ(f_.VersaoArquivo(std::string(self, static_cast<std::size_t>(n))), "0.0.0.0");
    EXPECT_EQ(f_.VersaoArquivo(dir_ + "/nada.dll"), "0.0.0.0");
    EXPECT_EQ(f_.VersaoArquivo(""), "0.0.0.0");
}

}  // namespace
