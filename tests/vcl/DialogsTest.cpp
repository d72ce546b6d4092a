// The two dialog presentations of the platform layer, shown for real on the
// offscreen platform and answered the way a user would: buttons, Enter, Esc,
// the close box. And the theme state the presentation is chosen by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/vcl/DialogFrame.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/TaskDialog.h"
#include "platform/vcl/Themes.h"
#include "tests/vcl/DialogDriver.h"

namespace {

using dialogdriver::Click;
using dialogdriver::PressKey;
using dialogdriver::Seen;
using dialogdriver::WhenModal;

// Qt's translations, installed as the window layer installs them: the
// buttons speak the locale's language (the Lingua tests run under three).
class Traducoes : public ::testing::Environment {
public:
    // googletest calls this once, before the first test and after static initialisation is over,
    // so the translations are not installed while namespace-scope objects are still being built.
    void SetUp() override { vcl::InstallQtTranslations(); }
};
// The constant exists for its initialiser: registering has to happen before the tests run, and
// nothing reads the pointer afterwards. googletest takes ownership of the environment, so it must
// not be deleted here.
[[maybe_unused]] const ::testing::Environment* const kTraducoes =
    ::testing::AddGlobalTestEnvironment(new Traducoes);

// --- theme state ---

TEST(Themes, PadroesAmbienteEAjustesDeTeste) {
    // Null and "" are different inputs: null removes the variable, "" sets it to an empty text.
    // Both the empty and the non-numeric version fall back to 10, and an empty or unknown theme
    // value leaves themes on.
    struct Case {
        const char* winver;  // nullptr: unset
        const char* themes;
        int major;
        bool enabled;
    } cases[] = {
        {nullptr, nullptr, 10, true},  // a current, themed Windows
        {"5", nullptr, 5, true},
        {"6", "0", 6, false},
        {"11", "1", 11, true},
        {"x6", "", 10, true},  // not a number: ignored
        {"", "no", 10, true},  // only "0" turns themes off
    };
    // The getters are read right after each change of the environment, so the loop passes only if
    // they follow the current variables rather than a value kept from an earlier row.
    for (const Case& c : cases) {
        // The last argument 1 overwrites what the previous row left behind, and the else branch
        // removes it; without either, a row would be judged on its predecessor's setting.
        if (c.winver) setenv("TERMINAIS_WINVER", c.winver, 1); else unsetenv("TERMINAIS_WINVER");
        if (c.themes) setenv("TERMINAIS_THEMES", c.themes, 1); else unsetenv("TERMINAIS_THEMES");
        EXPECT_EQ(vcl::Win32MajorVersion(), c.major) << (c.winver ? c.winver : "(unset)");
        EXPECT_EQ(vcl::ThemesEnabled(), c.enabled) << (c.themes ? c.themes : "(unset)");
    }
    // The environment and the overrides below disagree on purpose: 5 against 6, themes off against
    // on. Each expectation therefore shows which of the two sources was used.
    setenv("TERMINAIS_WINVER", "5", 1);
    setenv("TERMINAIS_THEMES", "0", 1);
    vcl::SetWin32MajorVersionForTests(6);
    vcl::SetThemesEnabledForTests(true);
    EXPECT_EQ(vcl::Win32MajorVersion(), 6);
    EXPECT_TRUE(vcl::ThemesEnabled());
    // Passing nullopt withdraws the override instead of setting a value, so the environment shows
    // through again and the results go back to 5 and themes off.
    vcl::SetWin32MajorVersionForTests(std::nullopt);
    vcl::SetThemesEnabledForTests(std::nullopt);
    EXPECT_EQ(vcl::Win32MajorVersion(), 5);
    EXPECT_FALSE(vcl::ThemesEnabled());
    // The variables belong to the whole process, so they are removed here before later tests run
    // in it.
    unsetenv("TERMINAIS_WINVER");
    unsetenv("TERMINAIS_THEMES");
}

// --- message box ---

using dialogdriver::Action;
using dialogdriver::Do;

// Each row opens a box of one style, answers it with one action and checks the returned button id.
// What the box looks like has to be noted inside the callback, because MessageBoxW comes back only
// when the box has been answered and is gone.
TEST(MessageBoxW, BotoesIconesEResultados) {
    using namespace vcl;
    struct Case {
        // A type without MB_YESNO means a box with a lone OK button; the icon and topmost bits are
        // combined into the same value.
        unsigned type;
        Action action;
        int result;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_TOPMOST | MB_ICONWARNING, Action::Ok, IDOK, QMessageBox::Warning},
        {MB_TOPMOST | MB_ICONWARNING, Action::Enter, IDOK, QMessageBox::Warning},
        // An OK box closes with Esc or its close box too, giving IDOK.
        {MB_TOPMOST | MB_ICONERROR, Action::Esc, IDOK, QMessageBox::Critical},
        {MB_TOPMOST | MB_ICONERROR, Action::Close, IDOK, QMessageBox::Critical},
        {MB_TOPMOST | MB_ICONWARNING | MB_YESNO, Action::Yes, IDYES, QMessageBox::Warning},
        {MB_TOPMOST | MB_ICONWARNING | MB_YESNO, Action::No, IDNO, QMessageBox::Warning},
        {MB_TOPMOST | MB_ICONERROR | MB_YESNO, Action::Enter, IDYES, QMessageBox::Critical},  // Yes is the default
        {MB_ICONINFORMATION, Action::Ok, IDOK, QMessageBox::Information},
    };
    for (const Case& c : cases) {
        Seen seen;
        // No row expects NoIcon, so a callback that never ran also fails the icon comparison.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool topmost = false;
        // The callback is set up before the blocking call and writes to these locals by reference;
        // they stay alive because the call returns within the same pass of the loop.
        WhenModal(seen, [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A failure here leaves only the callback, not the test body, which carries on once
            // MessageBoxW returns.
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            Do(w, c.action);
        });
        const int r = MessageBoxW(nullptr, u"Texto", u"T\u00edtulo", c.type);
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << c.type << " action " << int(c.action));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QString::fromUtf8("Título"));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(icon, c.icon);
        // The information row is the one without MB_TOPMOST, so it checks that the hint is absent
        // when not asked for; the other rows check that it is present.
        EXPECT_EQ(topmost, (c.type & MB_TOPMOST) != 0);
    }
}

// QMessageBox would answer Esc and the close box with No; a Yes/No box must
// stay open until Yes or No is chosen.
TEST(MessageBoxW, CaixaSimNaoIgnoraEscEOBotaoFechar) {
    // Both answers are tried after the refused dismissals, so the test also shows that the box
    // still works and that its result comes from the button, not from the earlier Esc or close.
    for (Action answer : {Action::Yes, Action::No}) {
        Seen seen;
        // All three start as false, so they can only become true by the callback seeing the box
        // stay open.
        bool openAfterEsc = false, openAfterClose = false, closeRefused = false;
        WhenModal(seen, [&](QWidget* w) {
            PressKey(w, Qt::Key_Escape);
            openAfterEsc = w->isVisible();
            // QWidget::close returns false when the widget refuses its close event. The visibility
            // is checked as well, on the next line, so that both the reply and the effect are
            // covered.
            closeRefused = !w->close();
            openAfterClose = w->isVisible();
            Do(w, answer);
        });
        const int r = vcl::MessageBoxW(nullptr, u"Excluir?", u"T", vcl::MB_TOPMOST | vcl::MB_ICONWARNING | vcl::MB_YESNO);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(openAfterEsc);
        EXPECT_TRUE(closeRefused);
        EXPECT_TRUE(openAfterClose);
        EXPECT_EQ(r, answer == Action::Yes ? vcl::IDYES : vcl::IDNO);
    }
}

// An unsupported button set must give 0 and open nothing. The callback is a way out: should a
// dialog appear after all, done(0) ends it, so the test fails on seen.shown instead of waiting for
// an answer.
TEST(MessageBoxW, ConjuntoDeBotoesSemSuporteNaoMostraNada) {
    Seen seen;
    WhenModal(seen, [](QWidget* w) { qobject_cast<QDialog*>(w)->done(0); });
    EXPECT_EQ(vcl::MessageBoxW(nullptr, u"x", u"y", 0x1 /* MB_OKCANCEL */), 0);
    // Pending events are run before seen.shown is read, so a dialog that was only queued to appear
    // would still be noticed.
    QApplication::processEvents();
    EXPECT_FALSE(seen.shown);
}

// --- line breaks ---

TEST(ScreenText, RetornosViramQuebrasDeLinha) {
    struct Case {
        // A string object rather than a pointer, so that a row can hold a NUL in the middle. Those
        // rows pass their length, since construction from a bare literal would stop at the NUL:
        // "antes", the NUL and "depois" make 5 + 1 + 6 = 12 units.
        std::u16string in;
        const char* out;
    } cases[] = {
        {u"a\rb", "a\nb"},          {u"a\r\nb", "a\nb"},   {u"a\nb", "a\nb"},
        {u"a\r\rb", "a\n\nb"},      {u"a\n\rb", "a\n\nb"}, {u"\r", "\n"},
        {u"fim\r\n", "fim\n"},      {u"", ""},
        // The text ends at its first NUL, as a wide C string does.
        {std::u16string(u"antes\0depois", 12), "antes"}, {std::u16string(u"\0x", 2), ""},
        {std::u16string(u"a\rb\0\rc", 6), "a\nb"},
    };
    // Only CR followed by LF counts as one break. In "a\n\rb" the LF is a break and the CR after
    // it is another, which gives two, just as two CRs do.
    for (const Case& c : cases) EXPECT_EQ(vcl::ScreenText(c.in), QString::fromLatin1(c.out));
    // The length is 6 for the title, 1 for the NUL and 5 for the rest, 12 in all; the title
    // function must cut at the same place as the text function.
    EXPECT_EQ(vcl::ScreenTitle(std::u16string(u"T\u00edtulo\0resto", 12)), QString::fromUtf8("Título"));
}

// What the box shows and what its title says end at the first NUL.
TEST(MessageBoxW, TextoETituloTerminamNoPrimeiroNul) {
    for (bool task : {false, true}) {
        Seen seen;
        QString shown;
        WhenModal(seen, [&](QWidget* w) {
            // qt_msgbox_label is the object name Qt gives the text label of a QMessageBox, while
            // "content" is the name used in the task dialog. If neither is found, shown stays
            // empty and the comparison with "Falhou" fails.
            QLabel* label = task ? w->findChild<QLabel*>("content") : w->findChild<QLabel*>("qt_msgbox_label");
            if (label) shown = label->text();
            Click(w, "OK");
        });
        // Explicit lengths keep the part after the NUL in the strings: 6 + 1 + 7 = 14 for the text
        // and 7 + 1 + 4 = 12 for the caption. Without them there would be nothing to cut off.
        const std::u16string text(u"Falhou\0 e mais", 14), caption(u"Morvane\0 [x]", 12);
        if (task) {
            vcl::TTaskDialog d;
            d.Caption = caption;
            d.Text = text;
            d.CommonButtons = vcl::tcbOk;
            d.Execute();
        } else {
            vcl::MessageBoxW(nullptr, text, caption, vcl::MB_ICONWARNING);
        }
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(shown, QStringLiteral("Falhou")) << (task ? "task dialog" : "message box");
        EXPECT_EQ(seen.title, QStringLiteral("Morvane"));
    }
}

// Both presentations, opened the same way: a message box (OK, or Yes/No)
// or a task dialog with the given buttons and flags.
struct Presentation {
    const char* what;
    bool task;
    // Read according to task: MB_ bits go to MessageBoxW, tcb bits to CommonButtons. The two sets
    // must not be mixed, since Open passes the value on unchanged.
    unsigned type;   // message box style, or task dialog buttons
    // Open ignores this for a message box, so those presentations carry 0.
    unsigned flags;  // task dialog flags
};

// Returns the id of the chosen button in both cases, so callers can compare message boxes and task
// dialogs alike. For the task dialog that is ModalResult; the bool from Execute says nothing about
// which button was pressed and is dropped.
int Open(const Presentation& p, std::u16string_view title, std::u16string_view text = u"?") {
    if (!p.task) return vcl::MessageBoxW(nullptr, text, title, p.type);
    vcl::TTaskDialog d;
    d.Caption = std::u16string(title);
    d.Text = std::u16string(text);
    d.CommonButtons = p.type;
    // Yes is the default wherever it is offered, otherwise OK. With tcbYes | tcbNo the test on the
    // Yes bit succeeds and gives tcbYes; with tcbOk alone it fails and gives tcbOk.
    d.DefaultButton = p.type & vcl::tcbYes ? vcl::tcbYes : vcl::tcbOk;
    d.Flags = p.flags;
    d.Execute();
    return d.ModalResult;
}

// Answers with No where there is one, else OK.
void Answer(QWidget* w) {
    // The texts carry an accelerator mark, so "&No" is looked up and clicked as "No". Asking for
    // the translated text keeps this working when the buttons are not in English.
    Click(w, dialogdriver::ButtonWithText(w, vcl::NoText().remove('&')) ? vcl::NoText().remove('&') : vcl::OkText());
}

const Presentation kOkBox{"OK box", false, vcl::MB_TOPMOST | vcl::MB_ICONWARNING, 0};
const Presentation kYesNoBox{"Yes/No box", false, vcl::MB_TOPMOST | vcl::MB_ICONWARNING | vcl::MB_YESNO, 0};
const Presentation kTaskOk{"task dialog, OK", true, vcl::tcbOk, vcl::tfAllowDialogCancellation};
const Presentation kTaskYesNo{"task dialog, Yes/No", true, vcl::tcbYes | vcl::tcbNo,
                              vcl::tfAllowDialogCancellation | vcl::tfUseHiconMain};
// Same buttons as the presentation above but no cancellation flag, so the difference in closing
// behaviour comes from the flags and not from the buttons.
const Presentation kTaskFixed{"task dialog, not cancellable", true, vcl::tcbYes | vcl::tcbNo, 0};

// The window manager frames the dialogs: each asks for a title bar, with a
// close button only where it may be dismissed and never minimise or
// maximise; the window system's close (the frame's button, Alt+F4) gives
// what a dismissal gives, and leaves a Yes/No box open. Each is at least as
// wide as its title needs.
TEST(Moldura, DoGerenciadorComFecharSoOndeSeDispensa) {
    struct Case {
        Presentation p;
        // A single number drives several checks. Non-zero means that a close button is shown, that
        // closing ends the dialog and that this id is returned. Zero means no close button and a
        // dialog that survives close; Answer then presses No, which both such rows have, and the
        // expected result is IDNO.
        int closeResult;  // 0: no close
    } cases[] = {
        {kOkBox, vcl::IDOK},
        {kYesNoBox, 0},
        {kTaskOk, vcl::IDCANCEL},
        {kTaskYesNo, vcl::IDCANCEL},
        {kTaskFixed, 0},
    };
    // The message is the default "?", so the title is what needs the width here. A dialog sized by
    // its contents alone would come out narrower than TitleBarWidth asks.
    const std::u16string_view title = u"Morvane Sistemas Comerciais [10.20.300.4000] \u2014 a title far longer than its message";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.what);
        Seen seen;
        Qt::WindowFlags flags;
        bool stillOpen = false;
        int width = 0, need = 0;
        WhenModal(seen, [&](QWidget* w) {
            // Flags and widths are taken before the close attempt, while the dialog is in its
            // normal open state.
            flags = w->windowFlags();
            width = w->width();
            need = vcl::TitleBarWidth(w);
            // As the window manager's close asks (WM_DELETE_WINDOW).
            w->close();
            // Lets whatever the close set off finish before visibility is read, so stillOpen
            // describes the settled state.
            QApplication::processEvents();
            stillOpen = w->isVisible();
            if (stillOpen) Answer(w);
        });
        const int r = Open(c.p, title);
        ASSERT_TRUE(seen.shown);
        EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
        // Qt::Dialog shares bits with other window types, so the type part is masked out and
        // compared as a whole instead of being tested as a flag.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // With this hint set, Qt leaves out its default title bar controls, and the title and
        // button hints checked below decide what the frame shows.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeResult != 0);
        EXPECT_EQ(stillOpen, c.closeResult == 0);
        EXPECT_EQ(r, c.closeResult != 0 ? c.closeResult : vcl::IDNO);
        EXPECT_GE(width, need);
    }
}

// A lone CR shows as a second line in both presentations: the label holds
// a line break and is as tall as two lines.
TEST(ScreenText, RetornoSozinhoQuebraALinhaNaTela) {
    // The size hint is what the label's own text needs. Its real height could be larger because
    // the layout stretched it, which would hide a missing line break.
    auto heightOf = [](QLabel* l) { return l->sizeHint().height(); };
    for (bool task : {false, true}) {
        int one = 0, two = 0;
        // Both texts have the same two words and differ only in space against CR, so a difference
        // in height comes from the break.
        for (const std::u16string& text : {std::u16string(u"Primeira linha"), std::u16string(u"Primeira\rlinha")}) {
            Seen seen;
            int h = 0;
            QString shown;
            WhenModal(seen, [&](QWidget* w) {
                QLabel* label = task ? w->findChild<QLabel*>("content") : w->findChild<QLabel*>("qt_msgbox_label");
                ASSERT_NE(label, nullptr);
                shown = label->text();
                h = heightOf(label);
                Click(w, "OK");
            });
            if (task) {
                vcl::TTaskDialog d;
                d.Text = text;
                d.CommonButtons = vcl::tcbOk;
                d.Execute();
            } else {
                vcl::MessageBoxW(nullptr, text, u"T", vcl::MB_ICONWARNING);
            }
            ASSERT_TRUE(seen.shown);
            if (text.find(u'\r') != std::u16string::npos) {
                EXPECT_EQ(shown, QStringLiteral("Primeira\nlinha"));
                two = h;
            } else {
                one = h;
            }
        }
        // Half a line of slack allows for spacing while still telling one line from two. If one
        // line is 16 high, the second text must exceed 24: a real second line, at about 32,
        // passes, and a single line a few pixels taller does not.
        EXPECT_GT(two, one + one / 2) << (task ? "task dialog" : "message box");
    }
}

// --- task dialog ---

QImage FooterIconImage(QWidget* w) {
    auto* l = w->findChild<QLabel*>("footerIcon");
    return l ? l->pixmap().toImage() : QImage();
}

// Rebuilds the picture a footer is expected to show, from the same style, widget and small icon
// size as the dialog. The result is compared pixel by pixel, so a footer drawn at another size
// would not match.
QImage StandardIconImage(QWidget* w, QStyle::StandardPixmap sp) {
    const int size = w->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, w);
    return w->style()->standardIcon(sp, nullptr, w).pixmap(size, size).toImage();
}

// Esc and the close box give IDCANCEL here although no row has a Cancel button, even in the
// OK-only dialog, where a message box would give IDOK. Enter follows the default button: with No
// as the default it gives IDNO.
TEST(TaskDialog, BotoesPadroesCancelamentoEResultados) {
    using namespace vcl;
    struct Case {
        TTaskDialogCommonButtons buttons;
        TTaskDialogCommonButton def;
        TTaskDialogFlags flags;
        Action action;
        int result;
    } cases[] = {
        {tcbYes | tcbNo, tcbYes, tfAllowDialogCancellation, Action::Yes, IDYES},
        {tcbYes | tcbNo, tcbYes, tfAllowDialogCancellation, Action::No, IDNO},
        {tcbYes | tcbNo, tcbYes, tfAllowDialogCancellation, Action::Enter, IDYES},
        {tcbYes | tcbNo, tcbNo, tfAllowDialogCancellation, Action::Enter, IDNO},
        {tcbYes | tcbNo, tcbYes, tfAllowDialogCancellation, Action::Esc, IDCANCEL},
        {tcbYes | tcbNo, tcbYes, tfAllowDialogCancellation, Action::Close, IDCANCEL},
        {tcbOk, tcbOk, tfAllowDialogCancellation, Action::Ok, IDOK},
        {tcbOk, tcbOk, tfAllowDialogCancellation, Action::Enter, IDOK},
        {tcbOk, tcbOk, tfAllowDialogCancellation, Action::Esc, IDCANCEL},
        {tcbOk, tcbOk, tfAllowDialogCancellation | tfUseHiconMain, Action::Close, IDCANCEL},
        // A default naming a button that is not there falls to the first one.
        {tcbYes | tcbNo, tcbOk, tfAllowDialogCancellation, Action::Enter, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "buttons " << c.buttons << " default " << c.def << " action "
                                          << int(c.action));
        Seen seen;
        QStringList buttons;
        QString defaultText, focusText;
        WhenModal(seen, [&](QWidget* w) {
            // The texts, the default and the focus are collected before the action, since the
            // action closes the dialog. The list is later compared in order, so Yes must come
            // before No.
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                buttons << b->text();
                if (b->isDefault()) defaultText = b->text();
            }
            // Asks the dialog for its own focus child, which it remembers even if the window
            // system has not made it the active window.
            if (auto* f = qobject_cast<QPushButton*>(w->focusWidget())) focusText = f->text();
            Do(w, c.action);
        });
        TTaskDialog d;
        d.Caption = u"Caption";
        d.Text = u"Content";
        d.CommonButtons = c.buttons;
        d.DefaultButton = c.def;
        d.Flags = c.flags;
        // True means the dialog was shown and ended, not that it was accepted: the rows answered
        // with Esc return true as well. How it ended is in ModalResult.
        ASSERT_TRUE(d.Execute());
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QStringLiteral("Caption"));
        EXPECT_EQ(d.ModalResult, c.result);
        EXPECT_EQ(buttons, (c.buttons == tcbOk ? QStringList{vcl::OkText()} : QStringList{vcl::YesText(), vcl::NoText()}));
        EXPECT_EQ(focusText, defaultText);
        // Needed beside the comparison above: with no default and no focused button both texts
        // would be empty and would count as equal.
        EXPECT_FALSE(defaultText.isEmpty());
    }
}

// Without cancellation allowed (and no Cancel button) Esc and the close box
// leave the dialog open.
TEST(TaskDialog, SemCancelamentoEscEFecharNaoFazemNada) {
    Seen seen;
    bool openAfterEsc = false, openAfterClose = false;
    WhenModal(seen, [&](QWidget* w) {
        PressKey(w, Qt::Key_Escape);
        openAfterEsc = w->isVisible();
        w->close();
        openAfterClose = w->isVisible();
        // No is pressed although Yes is the default, so an IDNO result can only come from this
        // click and not from one of the refused dismissals choosing the default.
        Click(w, "No");
    });
    vcl::TTaskDialog d;
    d.CommonButtons = vcl::tcbYes | vcl::tcbNo;
    d.DefaultButton = vcl::tcbYes;
    d.Flags = 0;
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(d.ModalResult, vcl::IDNO);
}

// Each icon kind is run with and without the main icon flag, to show that footer and main icon do
// not depend on each other. The footer is missing only in the row with neither icon nor text; text
// alone, without an icon, is enough to bring it up.
TEST(TaskDialog, IconeDoRodapePorTipoEIconePrincipal) {
    struct Case {
        vcl::TTaskDialogIcon icon;
        std::u16string text;
        bool footer;
        QStyle::StandardPixmap sp;  // SP_CustomBase: no icon
    } cases[] = {
        {vcl::tdiInformation, u" ", true, QStyle::SP_MessageBoxInformation},
        {vcl::tdiWarning, u" ", true, QStyle::SP_MessageBoxWarning},
        {vcl::tdiError, u" ", true, QStyle::SP_MessageBoxCritical},
        {vcl::tdiNone, u"", false, QStyle::SP_CustomBase},
        {vcl::tdiNone, u"Rodap\u00e9", true, QStyle::SP_CustomBase},
    };
    // A single solid colour makes the main icon recognisable from one pixel, whatever style is in
    // use.
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon mainIcon(red);
    for (const Case& c : cases) {
        for (bool useMain : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "icon " << c.icon << " main " << useMain);
            Seen seen;
            bool hasFooter = false, hasMainIcon = false, iconMatches = false, hasFooterIcon = false;
            QString footerText;
            QRgb mainPixel = 0;
            WhenModal(seen, [&](QWidget* w) {
                hasFooter = w->findChild<QWidget*>("footer") != nullptr;
                if (auto* t = w->findChild<QLabel*>("footerText")) footerText = t->text();
                const QImage got = FooterIconImage(w);
                hasFooterIcon = !got.isNull();
                if (c.sp != QStyle::SP_CustomBase) iconMatches = got == StandardIconImage(w, c.sp);
                if (auto* m = w->findChild<QLabel*>("mainIcon")) {
                    hasMainIcon = true;
                    // Point 16,16 is the middle of the 32 by 32 pixmap, away from edges that
                    // scaling could blend.
                    mainPixel = m->pixmap().toImage().pixel(16, 16);
                }
                Click(w, "OK");
            });
            vcl::TTaskDialog d;
            d.CommonButtons = vcl::tcbOk;
            d.FooterIcon = c.icon;
            d.FooterText = c.text;
            // Set in both passes, so the tfUseHiconMain flag alone decides whether the main icon
            // appears.
            d.CustomMainIcon = mainIcon;
            d.Flags = vcl::tfAllowDialogCancellation | (useMain ? unsigned(vcl::tfUseHiconMain) : 0u);
            ASSERT_TRUE(d.Execute());
            EXPECT_EQ(d.ModalResult, vcl::IDOK);
            EXPECT_EQ(hasFooter, c.footer);
            EXPECT_EQ(hasFooterIcon, c.sp != QStyle::SP_CustomBase);
            // iconMatches is worked out only for rows that expect an icon; in the others it keeps
            // its initial false and means nothing.
            if (c.sp != QStyle::SP_CustomBase) {
                EXPECT_TRUE(iconMatches);
            }
            if (c.footer) {
                EXPECT_EQ(footerText, vcl::ScreenText(c.text));
            }
            EXPECT_EQ(hasMainIcon, useMain);
            if (useMain) {
                EXPECT_EQ(mainPixel, qRgb(255, 0, 0));
            }
        }
    }
}

// The footer icons of the three kinds are three different pictures.
TEST(TaskDialog, IconesPadraoDoRodapeDiferem) {
    // Never shown; it only lends its style and metrics to the icon lookup.
    QWidget probe;
    const QImage info = StandardIconImage(&probe, QStyle::SP_MessageBoxInformation);
    const QImage warn = StandardIconImage(&probe, QStyle::SP_MessageBoxWarning);
    const QImage err = StandardIconImage(&probe, QStyle::SP_MessageBoxCritical);
    // A missing picture would still differ from the two others, so inequality alone would not
    // notice it.
    ASSERT_FALSE(info.isNull());
    EXPECT_NE(info, warn);
    EXPECT_NE(warn, err);
    EXPECT_NE(info, err);
}

// With no buttons Execute must refuse: it returns false and leaves ModalResult at 0. As with the
// unsupported message box, the callback only serves to end a dialog that should not have opened.
TEST(TaskDialog, SemBotoesNaoEMostrado) {
    Seen seen;
    WhenModal(seen, [](QWidget* w) { qobject_cast<QDialog*>(w)->done(0); });
    vcl::TTaskDialog d;
    d.CommonButtons = 0;
    EXPECT_FALSE(d.Execute());
    QApplication::processEvents();
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(d.ModalResult, 0);
}

// A window of the application with a button to probe input and an edit
// that holds the focus.
class JanelaDoPrograma : public ::testing::Test {
protected:
    // The window must be active before focus is set and before a test starts:
    // QApplication::focusWidget reports a widget only in the active window, and the task dialog
    // takes the active window as its owner.
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle("Terminais");
        auto* layout = new QVBoxLayout(window_.get());
        button_ = new QPushButton("Excluir", window_.get());
        edit_ = new QLineEdit(window_.get());
        other_ = new QLineEdit(window_.get());
        layout->addWidget(button_);
        layout->addWidget(edit_);
        layout->addWidget(other_);
        // The lambda holds the fixture's this pointer. That is sound because the button belongs to
        // window_, which is a member of the fixture and is destroyed with it at the latest.
        QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
        window_->resize(300, 200);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        edit_->setFocus();
    }
    // A click as the window system delivers it, so modality applies.
    void ClickButtonThroughWindow() {
        // The click goes to the window rather than to the button, so the button's centre has to be
        // turned into window coordinates first.
        const QPoint at = button_->mapTo(window_.get(), button_->rect().center());
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Owns the window and, through Qt's parent link, the button and both edits. Once it is reset
    // the raw pointers below are dangling and must not be used.
    std::unique_ptr<QWidget> window_;
    QPushButton* button_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLineEdit* other_ = nullptr;
    int clicks_ = 0;
};

TEST_F(JanelaDoPrograma, TaskDialogEModalSobreAJanelaAtivaEDevolveOFoco) {
    // The precondition for the focus check at the end: focus can only be shown to return to the
    // edit if it was there before the dialog opened.
    ASSERT_EQ(QApplication::focusWidget(), edit_);
    Seen seen;
    QWidget* parent = nullptr;
    // Starts at -1 because 0 is the expected value; a callback that never ran cannot then pass for
    // a blocked click.
    int clicksWhileOpen = -1;
    WhenModal(seen, [&](QWidget* w) {
        parent = w->parentWidget();
        ClickButtonThroughWindow();
        // The edit had the focus, so without modality this key would put an "a" into it; the text
        // is checked to be empty afterwards.
        QTest::keyClick(window_->windowHandle(), Qt::Key_A);
        clicksWhileOpen = clicks_;
        Click(w, "Yes");
    });
    vcl::TTaskDialog d;
    d.CommonButtons = vcl::tcbYes | vcl::tcbNo;
    d.DefaultButton = vcl::tcbYes;
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.ModalResult, vcl::IDYES);
    EXPECT_EQ(parent, window_.get());
    EXPECT_EQ(clicksWhileOpen, 0);
    EXPECT_TRUE(edit_->text().isEmpty());
    // Activation comes back from the window system some time after the dialog closes, so it is
    // awaited before the focus is read.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    EXPECT_EQ(QApplication::focusWidget(), edit_);
    // The same click reaches the window once the dialog has gone: the probe works.
    ClickButtonThroughWindow();
    EXPECT_EQ(clicks_, 1);
}

TEST_F(JanelaDoPrograma, MessageBoxBloqueiaAsOutrasJanelas) {
    Seen seen;
    int clicksWhileOpen = -1;
    WhenModal(seen, [&](QWidget* w) {
        ClickButtonThroughWindow();
        clicksWhileOpen = clicks_;
        Click(w, "No");
    });
    // The box gets no owner, yet the program's window must still be blocked, so its modality has
    // to cover the whole application.
    EXPECT_EQ(vcl::MessageBoxW(nullptr, u"?", u"T", vcl::MB_TOPMOST | vcl::MB_ICONWARNING | vcl::MB_YESNO), vcl::IDNO);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(clicksWhileOpen, 0);
    ClickButtonThroughWindow();
    EXPECT_EQ(clicks_, 1);
}

// The owner freed while the dialog is open takes the dialog with it: the
// call returns without touching either again.
TEST_F(JanelaDoPrograma, DonoLiberadoComOTaskDialogAberto) {
    Seen seen;
    // Destroying the window also destroys the dialog, its child, while Execute is still running.
    // The callback therefore leaves its widget argument unnamed, and the test does not use button_
    // or edit_ after this.
    WhenModal(seen, [&](QWidget*) { window_.reset(); });
    vcl::TTaskDialog d;
    d.CommonButtons = vcl::tcbOk;
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(seen.shown);
    // No button was chosen, so the result is 0 although Execute returned true: the dialog had been
    // shown.
    EXPECT_EQ(d.ModalResult, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Opens a task dialog with no owner given, notes which parent it picked and answers OK. The parent
// is read in the callback because the dialog exists only during Execute; the pointer is meant for
// comparison with a window the caller holds.
QWidget* OwnerOfNextTaskDialog() {
    Seen seen;
    QWidget* parent = nullptr;
    WhenModal(seen, [&](QWidget* w) {
        parent = w->parentWidget();
        Click(w, "OK");
    });
    vcl::TTaskDialog d;
    d.CommonButtons = vcl::tcbOk;
    EXPECT_TRUE(d.Execute());
    return parent;
}

// With no active window the dialog goes over the application's main form;
// without one, over the program's visible window.
TEST_F(JanelaDoPrograma, TaskDialogSemJanelaAtivaUsaAJanelaPrincipal) {
    // Clearing the active window takes away the first choice of owner. No main form has been
    // created in this test yet, so the visible window is expected.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(OwnerOfNextTaskDialog(), window_.get());

    vcl::TForm* form = nullptr;
    vcl::Application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(vcl::Application.MainForm(), form);
    form->show();
    // Showing the form may have made it active, in which case it would be chosen for that reason
    // and not for being the main form; hence the second clearing.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(OwnerOfNextTaskDialog(), form);
    // The form is not part of the fixture, so the test removes it. The next test creates its own
    // form and expects that one to be the main form.
    delete form;
}

// Both presentations open centred over their owner's frame; the message box
// without an owner centres over the application's main form.
TEST_F(JanelaDoPrograma, DialogosCentramSobreSeuDono) {
    // Moves the window off to one side, so that centring over it is not mistaken for centring on
    // the screen.
    window_->move(90, 70);
    QApplication::processEvents();
    struct Case {
        const char* what;
        bool task;
        bool withOwner;
    } cases[] = {{"task dialog", true, true}, {"message box", false, true}, {"message box, no owner", false, false}};
    vcl::TForm* form = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* owner = window_.get();
        if (!c.withOwner) {
            vcl::Application.CreateForm(form);
            ASSERT_EQ(vcl::Application.MainForm(), form);
            // Size and position differ from the fixture window's. Leaving frames aside, the form's
            // centre is at about 399,299 and the window's at 239,169, so a box centred over the
            // wrong one is well outside the tolerance.
            form->resize(400, 300);
            form->move(200, 150);
            form->show();
            QApplication::processEvents();
            owner = form;
        }
        Seen seen;
        QPoint centre;
        WhenModal(seen, [&](QWidget* w) {
            centre = w->frameGeometry().center();
            Click(w, "OK");
        });
        if (c.task) {
            vcl::TTaskDialog d;
            d.Text = u"Centro";
            d.CommonButtons = vcl::tcbOk;
            d.Execute(owner);
        } else {
            vcl::MessageBoxW(c.withOwner ? owner : nullptr, u"Centro", u"T", vcl::MB_ICONWARNING);
        }
        ASSERT_TRUE(seen.shown);
        const QPoint want = owner->frameGeometry().center();
        // One pixel of difference is allowed because halving whole-number sizes rounds: an owner
        // and a dialog of odd and even width cannot share an exact centre.
        EXPECT_LE(std::abs(centre.x() - want.x()), 1) << centre.x() << " vs " << want.x();
        EXPECT_LE(std::abs(centre.y() - want.y()), 1) << centre.y() << " vs " << want.y();
    }
    delete form;
}

// --- the buttons' language ---

// The buttons speak the locale's language, from Qt's translations, and their
// accelerators follow the translated texts. The suite runs this under
// pt_BR.UTF-8, C and en_US.UTF-8 (LANG).
TEST(Lingua, BotoesNaLinguaDoLocal) {
    struct Lingua {
        const char* locale;
        const char* yes;
        const char* no;
        const char* ok;
        // The letters marked with & in yes and no. They are sent together with Alt, so a
        // translation with its mark on another letter fails even if the words are right.
        Qt::Key yesKey, noKey;
    } const linguas[] = {
        {"pt_BR", "&Sim", "&N\u00e3o", "OK", Qt::Key_S, Qt::Key_N},
        {"C", "&Yes", "&No", "OK", Qt::Key_Y, Qt::Key_N},
        {"en_US", "&Yes", "&No", "OK", Qt::Key_Y, Qt::Key_N},
    };
    const QString name = QLocale::system().name();
    // The run says which locale it set up, so that a locale read wrongly
    // fails instead of skipping.
    if (!qEnvironmentVariableIsEmpty("TERMINAIS_LINGUA")) {
        ASSERT_EQ(name.toStdString(), qgetenv("TERMINAIS_LINGUA").toStdString());
    }
    const Lingua* l = nullptr;
    for (const Lingua& x : linguas)
        if (name == QLatin1String(x.locale)) l = &x;
    // A locale outside the table has no expected texts, so the test is skipped rather than failed.
    if (!l) GTEST_SKIP() << "no expectation for locale " << name.toStdString();
    const QString yes = QString::fromUtf8(l->yes), no = QString::fromUtf8(l->no), ok = QString::fromUtf8(l->ok);
    EXPECT_EQ(vcl::YesText(), yes);
    EXPECT_EQ(vcl::NoText(), no);

    for (bool task : {false, true}) {
        for (bool yesNo : {true, false}) {
            for (Qt::Key key : {l->yesKey, l->noKey}) {
                // The key plays no part in an OK box, so one pass is enough and the second is left
                // out.
                if (!yesNo && key == l->noKey) continue;
                SCOPED_TRACE(::testing::Message() << (task ? "task dialog" : "message box") << (yesNo ? " Yes/No" : " OK")
                                                  << " key " << key);
                Seen seen;
                QStringList texts;
                QString defaultText;
                WhenModal(seen, [&](QWidget* w) {
                    for (QPushButton* b : w->findChildren<QPushButton*>()) {
                        // Counts only the buttons a user can see.
                        if (!b->isVisible()) continue;
                        texts << b->text();
                        if (b->isDefault()) defaultText = b->text();
                    }
                    if (yesNo) {
                        // Through the window system, where accelerators are looked up.
                        w->activateWindow();
                        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
                        QTest::keyClick(w->windowHandle(), key, Qt::AltModifier);
                        // A button's accelerator animates the press and clicks a moment later.
                        for (int i = 0; i < 100 && w->isVisible(); ++i) QTest::qWait(10);
                    }
                    // Ends OK boxes, for which no key is sent, and also a Yes/No dialog that did
                    // not react to its accelerator within the wait of 100 times 10 ms, so that the
                    // call below always gets to return.
                    if (w->isVisible()) qobject_cast<QDialog*>(w)->done(-1);
                });
                int r = 0;
                if (task) {
                    vcl::TTaskDialog d;
                    d.CommonButtons = yesNo ? (vcl::tcbYes | vcl::tcbNo) : unsigned(vcl::tcbOk);
                    d.DefaultButton = yesNo ? vcl::tcbYes : vcl::tcbOk;
                    d.Execute();
                    r = d.ModalResult;
                } else {
                    r = vcl::MessageBoxW(nullptr, u"?", u"T", vcl::MB_ICONWARNING | (yesNo ? vcl::MB_YESNO : 0u));
                }
                ASSERT_TRUE(seen.shown);
                // Both lists are sorted because the order of the buttons is not the subject here,
                // only which texts appear.
                texts.sort();
                QStringList want = yesNo ? QStringList{yes, no} : QStringList{ok};
                want.sort();
                EXPECT_EQ(texts, want);
                EXPECT_EQ(defaultText, yesNo ? yes : ok);
                if (yesNo) {
                    EXPECT_EQ(r, key == l->yesKey ? vcl::IDYES : vcl::IDNO);
                }
            }
        }
    }
}

}  // namespace
