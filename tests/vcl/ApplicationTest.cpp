// The application object: title rule, the default error box shown for real,
// the exception boundary, form creation order, the run loop, window states.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/rtl/MessagePump.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtText.h"
#include "tests/vcl/DialogDriver.h"

namespace {

using vcl::Application;
using vcl::ToQ;

// One case of a text rule: what goes in, what comes out.
struct Regra {
    const char* entrada;
    const char* saida;
};

TEST(TituloDaAplicacao, RegraSobreNomesDeExecutavel) {
    // Both slash and backslash end a folder. "/x.y/Term.inais.exe" loses its folders, is cut at
    // the first dot of "Term.inais.exe" and gives "Term". The first character stays as it is and
    // the others are lowered. The last literal is split in two because "\xD7B" would be read as
    // one longer hex escape.
    const Regra cases[] = {
        {"/x/Terminais.exe", "Terminais"},
        {"TERMINAIS", "Terminais"},
        {"C:\\Morvane\\TERMINAIS.EXE", "Terminais"},
        {"terminais", "terminais"},            // first character unchanged
        {"/x.y/Term.inais.exe", "Term"},       // folders' dots do not count; the first dot of the name does
        {"/x/.oculto", ""},
        {"", ""},
        {"/x/\xC1RVORE.exe", "\xC1rvore"},      // Windows-1252 capitals fold too
        {"/x/O\x8A\x8C\x8E\x9F", "O\x9A\x9C\x9E\xFF"},
        {"/x/A\xD7" "B", "A\xD7" "b"},         // the multiplication sign has no lower case
    };
    for (const Regra& c : cases)
        EXPECT_EQ(vcl::TApplication::TitleFromExeName(c.entrada), c.saida) << c.entrada;
}

TEST(TituloDaAplicacao, DoCaminhoDoExecutavelNaCodificacaoDoLocal) {
    // The file system holds UTF-8; the title is Windows-1252.
    rtl::SetExeFileNameForTests("/tmp/pasta.x/A\xC3\x87\xC3\x83O.bin.exe");
    // C3 87 and C3 83 are the UTF-8 forms of the Windows-1252 capitals C7 and C3, which are then
    // lowered to E7 and E3. Folding the UTF-8 bytes one by one would give a different text.
    EXPECT_EQ(Application.Title(), "A\xE7\xE3o");
    rtl::SetExeFileNameForTests("/opt/terminais/TERMINAIS.EXE");
    // The title follows the new path at once, so it is not fixed by the first call.
    EXPECT_EQ(Application.Title(), "Terminais");
}

// What AnswerErrorBox saw. shown stays false when no message box was the active modal window, and
// then the other members keep their defaults and mean nothing. The object must outlive the timer
// that fills it.
struct BoxSeen {
    bool shown = false;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Reads the error box that is about to open and presses its OK button.
void AnswerErrorBox(BoxSeen& seen) {
    // The timer only queues the answer. It fires inside the box's own event loop, so this function
    // must be called before the code that opens the box: that code blocks until the box closes.
    QTimer::singleShot(0, qApp, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        // Without an OK button the box is still closed, so a wrong box fails the checks instead of
        // blocking the test.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) QTest::mouseClick(ok, Qt::LeftButton);
        else box->done(-1);
    });
}

TEST(CaixaDeErro, RegraDoTextoMostradaDeVerdade) {
    // The box title checked below is derived from this path.
    rtl::SetExeFileNameForTests("/opt/terminais/TERMINAIS.EXE");
    // The last character decides. A dot is added only when it sorts after '.', which is 0x2E: ','
    // (0x2C) and '-' (0x2D) leave the text alone, '/' (0x2F) and '0' (0x30) get the dot. An empty
    // text has no last character and stays empty.
    const Regra cases[] = {
        {"Falhou", "Falhou."},
        {"Falhou.", "Falhou."},
        {"Pronto!", "Pronto!"},                // "!" sorts before "."
        {"lista (vazia)", "lista (vazia)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"caminho/", "caminho/."},              // "/" sorts after "."
        {"valor 0", "valor 0."},
        {"fim ", "fim "},
        {"a\xE7\xE3o", "a\xE7\xE3o."},          // 8-bit characters compare unsigned
        {"", ""},
    };
    for (const Regra& c : cases) {
        EXPECT_EQ(vcl::TApplication::ErrorBoxText(c.entrada), c.saida) << c.entrada;
        BoxSeen seen;
        // The counter runs on through the whole process, so only the difference counts.
        const int before = Application.ErrorBoxCount();
        AnswerErrorBox(seen);
        Application.ShowException(rtl::Exception(c.entrada));
        // The fields compared next are filled only if the box appeared, so the test stops here
        // otherwise.
        ASSERT_TRUE(seen.shown) << c.entrada;
        EXPECT_EQ(seen.text, ToQ(c.saida));
        EXPECT_EQ(seen.title, QStringLiteral("Terminais"));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.buttons, 1);
        EXPECT_EQ(Application.ErrorBoxCount(), before + 1);
    }
}

TEST(LimiteDasExcecoes, ErroNoCliqueApareceEOLacoContinua) {
    vcl::TForm form;
    auto* button = new vcl::TSpeedButton(&form);
    button->SetBounds(10, 10, 80, 20);
    int clicks = 0;
    // The handler reads this variable by reference at each click, so the driver below chooses the
    // next failure by assigning it.
    enum { kDatabase, kAbort, kStd, kFine } next = kDatabase;
    button->OnClick = [&] {
        // Counted before anything is thrown, so a click that fails is counted too.
        ++clicks;
        switch (next) {
            case kDatabase: throw rtl::EDatabaseError("Cannot perform this operation on an empty dataset");
            // This case has no break and relies on Abort not returning; otherwise control would
            // run on into the std::runtime_error below.
            case kAbort: rtl::Abort();
            case kStd: throw std::runtime_error("std failure");
            case kFine: break;
        }
    };
    form.show();

    BoxSeen first, third;
    int boxesAfterAbort = -1;
    const int before = Application.ErrorBoxCount();
    QEventLoop loop;
    // The clicks run from a timer inside a live event loop, so the exceptions have to be stopped
    // below that loop and not by the test.
    QTimer::singleShot(0, &form, [&] {
        // Armed before the click, because the click does not return until its box has been closed.
        AnswerErrorBox(first);
        QTest::mouseClick(button, Qt::LeftButton);
        next = kAbort;
        QTest::mouseClick(button, Qt::LeftButton);  // silent
        // Read right after the silent click, before the third click adds its own box.
        boxesAfterAbort = Application.ErrorBoxCount();
        next = kStd;
        AnswerErrorBox(third);
        QTest::mouseClick(button, Qt::LeftButton);
        next = kFine;
        QTest::mouseClick(button, Qt::LeftButton);
        // The quit is queued as another event. The loop ends only if it still handles events after
        // the failures.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();

    EXPECT_EQ(clicks, 4);
    ASSERT_TRUE(first.shown);
    EXPECT_EQ(first.text, QStringLiteral("Cannot perform this operation on an empty dataset."));
    // Only the database error has opened a box by then; the abort added none.
    EXPECT_EQ(boxesAfterAbort, before + 1);
    ASSERT_TRUE(third.shown);
    // An exception from the standard library gets the same final dot as one of the rtl types.
    EXPECT_EQ(third.text, QStringLiteral("std failure."));
    EXPECT_EQ(Application.ErrorBoxCount(), before + 2);
}

// A widget's own event override that throws, outside the layer's guards:
// the application's notify is the last line.
class ThrowingWidget : public QWidget {
public:
    bool event(QEvent* e) override {
        // Only the user event fails. The others take the normal path, so the widget can be built
        // and destroyed as usual.
        if (e->type() == QEvent::User) throw rtl::Exception("event failed");
        return QWidget::event(e);
    }
};

TEST(LimiteDasExcecoes, NotifyPegaOQueEscapaDeUmTratador) {
    ThrowingWidget w;
    BoxSeen seen;
    AnswerErrorBox(seen);
    QEvent e(QEvent::User);
    // sendEvent is synchronous and goes through the application's notify, so the box has been
    // opened and answered when it returns. The event can therefore live on the stack.
    QCoreApplication::sendEvent(&w, &e);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("event failed."));
}

// A form whose creation handler sees the global already set, then fails.
class CreatedForm;
CreatedForm* gCreated = nullptr;
// Written by the creation handler before it throws, so the answer survives the failure.
bool gSawItselfInGlobal = false;

class CreatedForm : public vcl::TForm {
public:
    CreatedForm() {
        // The constructor only installs the handler. If it threw here itself, the object would
        // never exist and the global could not point to it.
        OnCreate = [this] {
            gSawItselfInGlobal = gCreated == this;
            throw rtl::EDatabaseError("unavailable database");
        };
    }
};

class FailingConstructorForm : public vcl::TForm {
public:
    FailingConstructorForm() { throw rtl::Exception("no resources"); }
};
// Starts as a non-null marker that is never dereferenced. Only a CreateForm that writes null after
// the failure can make the later check pass.
FailingConstructorForm* gFailing = reinterpret_cast<FailingConstructorForm*>(1);

TEST(CreateForm, GlobalAntesDoTratadorDeCriacaoEErroMostradoUmaVez) {
    // The test needs a process without a main form, because the first form created takes that
    // place.
    ASSERT_EQ(Application.MainForm(), nullptr);
    BoxSeen seen;
    const int before = Application.ErrorBoxCount();
    AnswerErrorBox(seen);
    Application.CreateForm(gCreated);
    ASSERT_NE(gCreated, nullptr);
    EXPECT_TRUE(gSawItselfInGlobal);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("unavailable database."));
    EXPECT_EQ(Application.ErrorBoxCount(), before + 1);
    // A failure in the creation handler does not undo the form: it exists and is the main form.
    EXPECT_EQ(Application.MainForm(), gCreated);

    // A second form is not the main one; a failing constructor leaves null.
    BoxSeen second;
    AnswerErrorBox(second);
    Application.CreateForm(gFailing);
    EXPECT_EQ(gFailing, nullptr);
    ASSERT_TRUE(second.shown);
    EXPECT_EQ(second.text, QStringLiteral("no resources."));
    EXPECT_EQ(Application.MainForm(), gCreated);

    delete gCreated;
    // Deleting the main form clears the application's pointer. The tests that follow depend on
    // this, since each expects its own form to become the main one.
    EXPECT_EQ(Application.MainForm(), nullptr);
}

class RunForm : public vcl::TForm {
public:
    int shows = 0, closes = 0;
    RunForm() {
        // The test reads this count after the loop to see that Run showed the form exactly once,
        // refused close included.
        OnShow = [this] { ++shows; };
        OnClose = [this](vcl::TCloseAction& a) {
            ++closes;
            a = vcl::TCloseAction::caFree;
        };
    }
};
RunForm* gRun = nullptr;

TEST(Run, MostraOFormularioPrincipalEVoltaQuandoEleFecha) {
    Application.CreateForm(gRun);
    ASSERT_EQ(Application.MainForm(), gRun);
    bool visibleInLoop = false;
    // Queued before Run and fired by its loop, so visibility is read after Run has shown the form.
    QTimer::singleShot(0, gRun, [&] {
        visibleInLoop = gRun->isVisible();
        // A refused close keeps the loop running.
        gRun->OnClose = [](vcl::TCloseAction& a) { a = vcl::TCloseAction::caNone; };
        gRun->Close();
        EXPECT_TRUE(gRun->isVisible());
        // With the refusal replaced, the second Close goes through, and that lets Run return.
        gRun->OnClose = [](vcl::TCloseAction& a) { a = vcl::TCloseAction::caFree; };
        gRun->Close();
    });
    Application.Run();
    EXPECT_TRUE(visibleInLoop);
    EXPECT_EQ(gRun->shows, 1);
    EXPECT_FALSE(gRun->isVisible());
    delete gRun;
}

class EndForm : public vcl::TForm {
public:
    // Both values are static because the test reads them after the form has been destroyed.
    static inline int closes = 0;
    static inline bool freed = false;
    EndForm() {
        OnClose = [](vcl::TCloseAction& a) {
            ++closes;
            a = vcl::TCloseAction::caFree;
        };
    }
    ~EndForm() override { freed = true; }
};
EndForm* gEnd = nullptr;

// What a termination signal does from inside a modal box's own loop: the
// close handler runs, the form is freed, and the box, which lives on the
// stack of the code that shows it, is not freed with its owner (that would
// free stack memory).
TEST(EndNow, DeDentroDeUmaCaixaModalFechaELiberaOsFormulariosMasNaoACaixa) {
    Application.CreateForm(gEnd);
    ASSERT_EQ(Application.MainForm(), gEnd);
    gEnd->show();
    // A QPointer turns null when its object is destroyed, so the end of the form can be checked
    // without touching freed memory.
    QPointer<vcl::TForm> form(gEnd);
    bool ranInsideTheBox = false, boxKept = false, boxShownAfter = false;
    int boxesBefore = 0;
    // Fires from within box.exec() below, so EndNow runs inside the nested loop of the modal box.
    QTimer::singleShot(0, [&] {
        QPointer<QWidget> box = QApplication::activeModalWidget();
        ranInsideTheBox = box != nullptr;
        Application.EndNow();
        // Tested again after EndNow: box would be null by now if the message box had been
        // destroyed along with the form that owns it.
        boxKept = box != nullptr;
        // From here on an error goes to stderr: no new box holds the end up.
        boxesBefore = Application.ErrorBoxCount();
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w != box.data()) {
                boxShownAfter = true;
                w->close();
            }
        });
        Application.ShowExceptionText("late error");
        if (box) box->close();
    });
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("Deseja Continuar?"),
                        QMessageBox::Yes | QMessageBox::No, gEnd);
        box.exec();
    }
    EXPECT_TRUE(ranInsideTheBox);
    EXPECT_TRUE(boxKept);
    EXPECT_FALSE(boxShownAfter);
    // An error that opens no box still counts as one.
    EXPECT_EQ(Application.ErrorBoxCount(), boxesBefore + 1);
    EXPECT_TRUE(Application.Ending());
    EXPECT_EQ(EndForm::closes, 1);
    EXPECT_TRUE(EndForm::freed);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Application.MainForm(), nullptr);
}

TEST(JanelaDoFormulario, CentradaSemBordaESeusEstadosPelaGeometria) {
    vcl::TForm form;
    form.SetCaption("Terminais");
    form.SetBorderless(true);
    form.SetClientSize(400, 300);
    form.CenterOnDesktop = true;
    form.show();
    // The position is settled only once the window is on the screen, so geometry is not read
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.Borderless());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Terminais"));
    // The virtual geometry spans all the screens of the desktop, not just the one the form is on.
    const QRect desk = form.screen()->virtualGeometry();
    // Halving both sides absorbs a rounding difference within a pair of pixels: 398 and 399 both
    // become 199.
    EXPECT_EQ(form.geometry().center().x() / 2, desk.center().x() / 2);
    EXPECT_EQ(form.geometry().center().y() / 2, desk.center().y() / 2);
    const QRect normal = form.geometry();

    form.SetWindowState(vcl::TWindowState::wsMaximized);
    // Lets the pending resize events arrive before the state is judged by the size.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.WindowState(), vcl::TWindowState::wsMaximized);
    EXPECT_EQ(form.size(), form.screen()->availableGeometry().size());

    form.SetWindowState(vcl::TWindowState::wsNormal);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.WindowState(), vcl::TWindowState::wsNormal);
    // Leaving the maximised state must bring back both the size and the position held before it.
    EXPECT_EQ(form.geometry(), normal);

    form.SetWindowState(vcl::TWindowState::wsMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.WindowState(), vcl::TWindowState::wsMinimized);
}

TEST(ProcessMessages, RodaEventosPendentesEAlcancaOCodigoAbaixoDaCamadaDeJanelas) {
    int ran = 0;
    // Nothing in this test spins a Qt loop itself, so the count reaches 1 only if the rtl call
    // really gets to Qt's events.
    QTimer::singleShot(0, qApp, [&] { ++ran; });
    rtl::ProcessMessages();  // the hook the application object installed
    EXPECT_EQ(ran, 1);
}

}  // namespace
