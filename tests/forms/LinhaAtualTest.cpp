// The current row is always on screen, whole, with its indicator: the real
// window over an embedded database, driven by the keys, the wheel, the
// vertical bar (arrows, track, thumb), clicks on lines, resizes and
// maximise, on lists of 0 and 1 rows, exactly a screenful, one row more, 100
// and 100,000 rows. After each gesture the line carrying the indicator is
// found in the grabbed pixels, and the terminal number the view shows on it
// is the list's current one; every tenth sequence ends with a removal, and
// the journal and the database say that exactly that terminal went.
//
// The random run prints its seed; TERMINAIS_SEMENTE replays one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"
#include "tools/CifraReferencia.h"

namespace {

using forms::fTerminal;
namespace fs = std::filesystem;

// What the pixels say of the indicator.
struct Marca {
    // While this is false the three positions below stay 0 and mean nothing, so callers test it
    // first.
    bool achada = false;
    int topo = 0, fundo = 0;   // its ink's first and last rows (grid coordinates)
    // Halved in image pixels before scaling, so it can differ by a pixel from the mean of topo and
    // fundo.
    int centro = 0;
};

// Fixture for both tests. Povoa fills the database, Abre opens the window on it, a gesture acts,
// and Confere or Remove compares three sources: the grabbed pixels, the dataset and the database.
// The checks return text instead of asserting, so the random run can add its seed and gesture log
// to the message.
class LinhaAtual : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the window is gone before the
    // environment it works on.
    void TearDown() override { vcl::Application.FreeForms(); }

    // A database of n terminals of company 0 (numbers 1..n, code PDV-n), a
    // configuration and a Z row for each, filled in one statement.
    void Povoa(int n) {
        // These two come before the early return so that an empty list still has its configuration
        // and its company.
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        if (n == 0) return;
        // Ciphered once and spliced in as literals, so the rows share these values and differ in
        // their number and in TERM_ATIVO, which MOD makes 1 for odd numbers and 0 for even ones.
        const std::string codigo = cifra_ref::Cifrar("PDV");
        const std::string v = cifra_ref::Cifrar("VAL"), h = cifra_ref::Cifrar("HW");
        // The loop runs inside the database engine, so 100,000 rows cost one call instead of
        // 300,000 inserts. The same i serves as the terminal's number and as the key of its two
        // dependent rows.
        amb.db.Exec("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(n) +
                    ") DO BEGIN "
                    "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE, "
                    "TERM_ATIVO) VALUES (:i, 0, '" + codigo + "', '" + v + "', '" + h + "', MOD(:i, 2)); "
                    "INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE) "
                    "VALUES (:i, :i, 0, 'k'); "
                    "INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID, TERZ_NUMERO) "
                    "VALUES (:i, :i, 0, 1); "
                    "i = i + 1; END END");
    }
    // Has to return void, because ASSERT_* leaves the function with a plain return.
    void Abre() {
        vcl::Application.CreateForm(fTerminal);
        ASSERT_NE(fTerminal, nullptr);
        fTerminal->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fTerminal));
        // Lets the layout and painting queued by the first exposure finish before anything reads
        // the grid's geometry.
        QApplication::processEvents();
        fTerminal->grdTerminal->setFocus();
    }
    // Looked up afresh on each call, since the tests free the form and create it again; a pointer
    // kept across FreeForms would dangle.
    vcl::TDBGrid* G() const { return fTerminal->grdTerminal; }
    datasnap::TClientDataSet& Lista() const { return data::dmTerminal->cdsTerminal; }

    // The indicator's ink in the grabbed grid: the button-text pixels of the
    // indicator column below the titles.
    Marca LeMarca() const {
        // Pending scrolls and repaints are handled first, as Remove calls this without going
        // through Confere.
        QApplication::processEvents();
        const QImage img = G()->grab().toImage();
        // The grabbed image is in device pixels while widget geometry is in logical ones. With a
        // ratio of 2, a header starting at logical row 25 starts at image row 50.
        const double dpr = img.devicePixelRatio();
        // Compared for exact equality below, so blended edge pixels do not count and the extent
        // found is that of the solid ink.
        const QColor tinta = G()->verticalHeader()->palette().color(QPalette::ButtonText);
        // The vertical header starts below the titles, which keeps their text, possibly of the
        // same colour, out of the search.
        const QRect ind = G()->verticalHeader()->geometry();
        Marca m;
        int y0 = -1, y1 = -1;
        for (int y = static_cast<int>(ind.top() * dpr); y < static_cast<int>(ind.bottom() * dpr) && y < img.height();
             ++y)
            for (int x = static_cast<int>(ind.left() * dpr); x < static_cast<int>(ind.right() * dpr); ++x)
                if (img.pixelColor(x, y) == tinta) {
                    // The first inked row stays in y0 and the latest one in y1. Two separate marks
                    // would therefore merge into one span, with a centre between them.
                    if (y0 < 0) y0 = y;
                    y1 = y;
                    // One pixel is enough to count the row as inked.
                    break;
                }
        if (y0 < 0) return m;
        m.achada = true;
        m.topo = static_cast<int>(y0 / dpr);
        m.fundo = static_cast<int>(y1 / dpr);
        // With y0 = 101, y1 = 110 and a ratio of 2, the integer halving gives 105 and the scaling
        // 52; topo is then 50 and fundo 55.
        m.centro = static_cast<int>((y0 + y1) / 2 / dpr);
        return m;
    }

    // The check after each gesture: "" when it holds, else what went wrong.
    std::string Confere() const {
        QApplication::processEvents();
        const Marca m = LeMarca();
        vcl::TDBGrid* g = G();
        std::ostringstream erro;
        // With no rows the right picture is no indicator at all, and there is no line or current
        // terminal to compare.
        if (Lista().RecordCount() == 0) {
            if (m.achada) erro << "an indicator on an empty list";
            return erro.str();
        }
        if (!m.achada) return "no indicator on screen";
        // In grid coordinates, like the mark; the two can be compared directly.
        const QRect vp = g->viewport()->geometry();
        // The arithmetic below counts lines of this one height from the top of the viewport.
        const int altura = g->verticalHeader()->defaultSectionSize();
        // The line the ink lies on, in viewport coordinates, and that line
        // whole inside the viewport.
        const int y = m.centro - vp.top();
        // With the viewport's top at 25, a height of 20 and a centre of 75, y is 50, the line is
        // 2, and it covers grid rows 65 to 84.
        const int linha = y / altura;
        const int topoLinha = vp.top() + linha * altura;
        // Two separate conditions: the ink can lie wholly inside the viewport while the line
        // around it is cut at the bottom. QRect::bottom() is the last row inside the rectangle,
        // hence the - 1 in the second test.
        if (m.topo < vp.top() || m.fundo > vp.bottom())
            erro << "the indicator (" << m.topo << ".." << m.fundo << ") outside the viewport (" << vp.top() << ".."
                 << vp.bottom() << ")";
        else if (topoLinha + altura - 1 > vp.bottom())
            erro << "the marked line " << linha << " is cut by the viewport's bottom";
        // Two pixels inside column 1, whose text is compared with TERM_ID. Asking by position ties
        // the text to the place where the ink was seen, not to what the dataset believes is
        // current.
        const QModelIndex idx = g->indexAt(QPoint(g->columnViewportPosition(1) + 2, y));
        const QString mostrado = idx.data().toString();
        const QString atual = QString::fromLatin1(data::dmTerminal->cdsTerminalTERM_ID.AsString().c_str());
        if (mostrado != atual)
            erro << (erro.tellp() ? "; " : "") << "the marked line shows terminal '" << mostrado.toStdString()
                 << "', the current one is '" << atual.toStdString() << "'";
        // The grid scrolls by its own top row. If Qt scrolled too, lines would no longer start at
        // the viewport's top and the line worked out above would be wrong.
        if (g->verticalHeader()->offset() != 0) erro << "; Qt's vertical offset is " << g->verticalHeader()->offset();
        return erro.str();
    }

    // File names in the journal folder, compared before and after a removal. The error_code
    // overload turns a folder that cannot be opened, such as one not yet created, into an empty
    // set instead of an exception.
    std::set<std::string> Entradas() const {
        std::set<std::string> s;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(amb.PastaDoDiario(), ec)) s.insert(e.path().filename().string());
        return s;
    }

    // A removal of the marked line's terminal (the button and Yes, or
    // Ctrl+Delete): "" when exactly that terminal went.
    std::string Remove(bool botao) {
        // All the "before" values are taken ahead of the gesture, since the removal changes each
        // of them.
        const int linhas = Lista().RecordCount();
        // Nothing to remove counts as success, so sequences that have emptied a short list can go
        // on.
        if (linhas == 0) return {};
        // Read now because the removal ends the insert state, and the state decides which outcome
        // is expected below.
        const bool inserindo = Lista().State() == datasnap::TDataSetState::dsInsert;
        const Marca m = LeMarca();
        if (!m.achada) return "no indicator before the removal";
        const QModelIndex idx =
            G()->indexAt(QPoint(G()->columnViewportPosition(1) + 2, m.centro - G()->viewport()->geometry().top()));
        // Taken from the line the user sees marked, not from the dataset. The question, the
        // journal and the database are all held to this number.
        const std::string numero = idx.data().toString().toStdString();
        const std::set<std::string> antes = Entradas();
        const int noBanco = amb.db.Count("TERMINAL");
        if (botao) {
            // The answer has to be planned before the click, which is what brings the question up.
            resp.Plan("Yes");
            fTerminal->btnExcluir->Click();
            // The question named the marked line's terminal.
            if (!inserindo && (resp.Vistos().empty() ||
                               resp.Vistos().back().texto.indexOf(QString::fromStdString("Terminal " + numero + " \u2014 ")) < 0))
                return "the question did not name terminal " + numero;
        } else {
            // No answer is planned on this path, so a dialog here is one beyond the plan.
            G()->setFocus();
            QTest::keyClick(G(), Qt::Key_Delete, Qt::ControlModifier);
        }
        QApplication::processEvents();
        std::ostringstream erro;
        if (resp.Extras() != 0) erro << resp.Extras() << " dialogs beyond the plan; ";
        // Names present now but not before: the entries this removal wrote.
        std::set<std::string> novas;
        for (const std::string& e : Entradas())
            if (!antes.count(e)) novas.insert(e);
        if (inserindo) {
            // A row still being inserted goes without a statement.
            if (!novas.empty()) erro << "an entry for a row being inserted; ";
            if (amb.db.Count("TERMINAL") != noBanco) erro << "the database changed for a row being inserted; ";
            return erro.str();
        }
        // The size test comes first, so begin() is not dereferenced on an empty set. The dash
        // before the number and the suffix after it keep terminal 7 from matching an entry for
        // terminal 17.
        if (novas.size() != 1 || novas.begin()->find("-terminal-" + numero + ".sql") == std::string::npos) {
            erro << "journal: expected one entry for terminal " << numero << ", got";
            for (const auto& e : novas) erro << " " << e;
            erro << "; ";
        }
        if (amb.db.Count("TERMINAL WHERE TERM_ID = " + numero) != 0) erro << "terminal " << numero << " still there; ";
        // The check above proves that the right terminal went; this one proves that no other went
        // with it.
        if (amb.db.Count("TERMINAL") != noBanco - 1) erro << "not exactly one terminal went; ";
        if (Lista().RecordCount() != linhas - 1) erro << "the row did not leave the list; ";
        return erro.str();
    }

    // Gestures.
    void Tecla(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // An earlier gesture, such as a button click or Tab, may have left the focus elsewhere.
        if (!G()->hasFocus()) G()->setFocus();
        QTest::keyClick(G(), k, mods);
    }
    // Positive notches turn the wheel up, negative ones down. A notch is 120 units of angle, so
    // Roda(200) delivers 24,000 in a single event, not 200 events.
    void Roda(int entalhes) {
        const QPoint at = G()->viewport()->rect().center();
        QWheelEvent e(at, G()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * entalhes), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers at once, and to the viewport, where a scroll area receives its wheel
        // events.
        QApplication::sendEvent(G()->viewport(), &e);
    }
    // Asks the style where it draws a part of the bar, in the bar's own coordinates. The option is
    // filled by hand because QScrollBar::initStyleOption is protected; a field left out could put
    // the rectangle somewhere other than the part on screen.
    QRect Parte(QStyle::SubControl sc) const {
        QScrollBar* b = G()->verticalScrollBar();
        QStyleOptionSlider opt;
        opt.initFrom(b);
        opt.subControls = QStyle::SC_All;
        opt.orientation = b->orientation();
        opt.minimum = b->minimum();
        opt.maximum = b->maximum();
        opt.sliderPosition = b->sliderPosition();
        opt.sliderValue = b->value();
        opt.singleStep = b->singleStep();
        opt.pageStep = b->pageStep();
        opt.upsideDown = b->invertedAppearance();
        return b->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, b);
    }
    // A click on a part of the bar; false if the bar or that part is not shown.
    bool CliqueNaBarra(QStyle::SubControl sc) {
        QScrollBar* b = G()->verticalScrollBar();
        // A list that fits the screen may have no bar. Faz and Sorteia ignore the false, so the
        // gesture then does nothing and the check after it still runs.
        if (!b->isVisible()) return false;
        const QRect r = Parte(sc);
        // A part can have no area, for instance the track above a thumb that is already at the
        // top.
        if (r.isEmpty()) return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, r.center());
        return true;
    }
    // The thumb dragged to a fraction of the track; nothing may move before
    // it is let go. "" when that holds.
    std::string ArrastaPolegar(double fracao, bool& feito) {
        QScrollBar* b = G()->verticalScrollBar();
        // Cleared first, so each early return reports that no drag took place.
        feito = false;
        if (!b->isVisible()) return {};
        const QRect polegar = Parte(QStyle::SC_ScrollBarSlider);
        const QRect trilho = Parte(QStyle::SC_ScrollBarGroove);
        if (polegar.isEmpty() || trilho.isEmpty()) return {};
        feito = true;
        const QPoint de = polegar.center();
        // The fraction may lie outside 0 to 1, which aims past the ends of the track. With a track
        // from 16 and 200 high, 0.5 gives 116 and -0.2 gives -24.
        const QPoint para(de.x(), trilho.top() + static_cast<int>(fracao * trilho.height()));
        // Both are kept, since either the view or the current row could move on its own.
        const int topo = G()->TopRow(), linha = Lista().CurrentRow();
        QTest::mousePress(b, Qt::LeftButton, {}, de);
        // Multiplying before dividing makes the sixth step land exactly on the target. A drag from
        // 20 to 80 passes 30, 40, 50, 60, 70 and 80.
        for (int i = 1; i <= 6; ++i) QTest::mouseMove(b, de + (para - de) * i / 6);
        QApplication::processEvents();
        std::string erro;
        // Compared before the release, as the list may move from then on.
        if (G()->TopRow() != topo || Lista().CurrentRow() != linha) erro = "the list moved while the thumb was dragged";
        // Released even after an error, so the button is not left held down for the next gesture.
        QTest::mouseRelease(b, Qt::LeftButton, {}, para);
        return erro;
    }
    void CliqueNaLinha(int linha) {
        const int altura = G()->verticalHeader()->defaultSectionSize();
        QTest::mouseClick(G()->viewport(), Qt::LeftButton, {},
                          QPoint(G()->columnViewportPosition(2) + 5, linha * altura + altura / 2));
    }

    ambiente::Ambiente amb;
    respondedor::Respondedor resp;
};

// The lines of the grid at the window's design size, from an empty list.
int LinhasDeUmaTela() {
    // Measured once and kept. Zero means not yet measured, so a window that was not exposed
    // returns 0 and is tried again at the next call.
    static int linhas = 0;
    if (linhas) return linhas;
    ambiente::Ambiente amb;
    amb.EscreveIniPadrao();
    vcl::Application.CreateForm(fTerminal);
    fTerminal->show();
    if (QTest::qWaitForWindowExposed(fTerminal)) {
        QApplication::processEvents();
        linhas = fTerminal->grdTerminal->VisibleRowCount();
    }
    // Freed before the local environment is destroyed on return.
    vcl::Application.FreeForms();
    return linhas;
}

// Each named sequence from the opening view (the last row current).
struct Sequencia {
    const char* nome;
    // Each entry has to be a name that Faz knows; another one stops the test.
    std::vector<const char*> gestos;
};

// Turns the table's names into the fixture's gestures. The result says only whether the name was
// known; what goes wrong inside a gesture is reported with EXPECT, because ASSERT cannot be used
// in a function that returns a value.
class TabelaDeGestos : public LinhaAtual {
protected:
    // Runs one named gesture; false if it is unknown.
    bool Faz(const std::string& g) {
        // "maximise" and "restore" click the same button, so their effect depends on the window's
        // state and a table entry has to alternate them.
        if (g == "Up") Tecla(Qt::Key_Up);
        else if (g == "Down") Tecla(Qt::Key_Down);
        else if (g == "PgUp") Tecla(Qt::Key_PageUp);
        else if (g == "PgDn") Tecla(Qt::Key_PageDown);
        else if (g == "Ctrl+Home") Tecla(Qt::Key_Home, Qt::ControlModifier);
        else if (g == "Ctrl+End") Tecla(Qt::Key_End, Qt::ControlModifier);
        else if (g == "Home") Tecla(Qt::Key_Home);
        else if (g == "End") Tecla(Qt::Key_End);
        else if (g == "Tab") Tecla(Qt::Key_Tab);
        else if (g == "wheel up") Roda(1);
        else if (g == "wheel up x200") Roda(200);
        else if (g == "wheel down") Roda(-1);
        else if (g == "bar arrow up") CliqueNaBarra(QStyle::SC_ScrollBarSubLine);
        else if (g == "bar arrow down") CliqueNaBarra(QStyle::SC_ScrollBarAddLine);
        else if (g == "bar track above") CliqueNaBarra(QStyle::SC_ScrollBarSubPage);
        else if (g == "bar track below") CliqueNaBarra(QStyle::SC_ScrollBarAddPage);
        else if (g == "thumb to top" || g == "thumb to middle" || g == "thumb to bottom") {
            // Required by the call but not looked at: a drag that could not be made passes as a
            // gesture without effect.
            bool feito = false;
            const std::string e =
                ArrastaPolegar(g == "thumb to top" ? -0.2 : g == "thumb to middle" ? 0.5 : 1.2, feito);
            EXPECT_EQ(e, "");
        } else if (g == "click line 0") CliqueNaLinha(0);
        else if (g == "click last whole line") CliqueNaLinha(G()->VisibleRowCount() - 1);
        else if (g == "click partial line") CliqueNaLinha(G()->VisibleRowCount());
        else if (g == "shorter") fTerminal->resize(fTerminal->width(), 300);
        else if (g == "taller") fTerminal->resize(fTerminal->width(), 600);
        else if (g == "maximise" || g == "restore") fTerminal->btnMaximizar->Click();
        else if (g == "remove") {
            // true presses the button and answers the question, false uses the keyboard.
            EXPECT_EQ(Remove(true), "");
        } else if (g == "Ctrl+Delete") {
            EXPECT_EQ(Remove(false), "");
        } else return false;
        return true;
    }
};

TEST_F(TabelaDeGestos, CadaSequenciaDeixaALinhaAtualNaTela) {
    // The window is opened once for the whole table, so each sequence starts where the one before
    // left the list, the current row and the window's size. Reordering entries changes what the
    // later ones exercise.
    const std::vector<Sequencia> tabela = {
        {"the opening view", {}},
        {"Ctrl+Home, then removed", {"Ctrl+Home", "remove", "Ctrl+Delete"}},
        {"Up to the top", {"PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "Up", "Up"}},
        {"the wheel to the top", {"wheel up x200", "wheel up", "remove"}},
        {"the thumb to the top", {"thumb to top", "remove"}},
        {"the thumb to the middle", {"thumb to middle", "remove"}},
        {"the thumb to the bottom", {"thumb to top", "thumb to bottom", "Ctrl+Delete"}},
        {"the bar's arrows", {"Ctrl+Home", "bar arrow down", "bar arrow down", "bar arrow up", "remove"}},
        {"the bar's track", {"bar track above", "bar track above", "bar track below", "remove"}},
        {"lines clicked", {"Ctrl+Home", "click partial line", "click line 0", "click last whole line", "remove"}},
        {"Home, End and Tab", {"Home", "End", "Tab", "Tab", "Tab", "Tab", "Tab", "Ctrl+Delete"}},
        {"resized", {"Ctrl+Home", "PgDn", "shorter", "taller", "Ctrl+End", "shorter", "remove"}},
        {"maximised and restored", {"Ctrl+Home", "maximise", "Ctrl+End", "restore", "remove"}},
        {"PgDn to the end and the wheel", {"Ctrl+Home", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "wheel down",
                                           "wheel up", "Ctrl+Delete"}},
    };
    Povoa(100);
    Abre();
    for (const Sequencia& s : tabela) {
        SCOPED_TRACE(s.nome);
        // Checked before the first gesture too, so a fault carried over from the previous sequence
        // is not blamed on this one.
        EXPECT_EQ(Confere(), "") << "at the start";
        for (const char* g : s.gestos) {
            // An unknown name is a mistake in the table and ends the test; a failed check is
            // recorded and the sequence goes on.
            ASSERT_TRUE(Faz(g)) << g;
            EXPECT_EQ(Confere(), "") << "after " << g;
        }
    }
    // The opening view again: the last row current, no blank line below it.
    vcl::Application.FreeForms();
    // The database outlives the form, so this opens on the rows the removals left.
    Abre();
    EXPECT_EQ(Lista().CurrentRow(), Lista().RecordCount() - 1);
    // Rows count from 0: with 87 rows and 15 whole lines, the top row has to be 72.
    EXPECT_EQ(G()->TopRow() + G()->VisibleRowCount(), Lista().RecordCount());
    EXPECT_EQ(Confere(), "");
}

// The random run: sequences of one to five gestures drawn from all of them,
// over every size of list; a removal after every tenth sequence.
class Caminhada : public TabelaDeGestos {
protected:
    // Draws and runs one gesture; its description goes to `log`.
    std::string Sorteia(std::mt19937& rng, std::ostringstream& log) {
        // Twenty equally likely values. Two of them, 15 and 16, click a line, which makes that
        // gesture twice as frequent; 19 falls to the default, Shift+Tab.
        std::uniform_int_distribution<int> tipo(0, 19);
        // Draws from the same generator as everything else in the run. Adding, removing or
        // reordering a draw changes what a given seed replays.
        auto numero = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        std::string erro;
        switch (tipo(rng)) {
            // As in the other cases, the log is written before the gesture acts, so a failing
            // gesture is the last one named.
            case 0: log << "Up "; Tecla(Qt::Key_Up); break;
            case 1: log << "Down "; Tecla(Qt::Key_Down); break;
            case 2: log << "PgUp "; Tecla(Qt::Key_PageUp); break;
            case 3: log << "PgDn "; Tecla(Qt::Key_PageDown); break;
            case 4: log << "Ctrl+Home "; Tecla(Qt::Key_Home, Qt::ControlModifier); break;
            case 5: log << "Ctrl+End "; Tecla(Qt::Key_End, Qt::ControlModifier); break;
            case 6: log << "Home "; Tecla(Qt::Key_Home); break;
            case 7: log << "End "; Tecla(Qt::Key_End); break;
            case 8: log << "Tab "; Tecla(Qt::Key_Tab); break;
            case 9: {
                // Zero is possible and sends a wheel event with no turn.
                const int n = numero(-4, 4);
                log << "wheel(" << n << ") ";
                Roda(n);
                break;
            }
            case 10: log << "bar-arrow-up "; CliqueNaBarra(QStyle::SC_ScrollBarSubLine); break;
            case 11: log << "bar-arrow-down "; CliqueNaBarra(QStyle::SC_ScrollBarAddLine); break;
            case 12: log << "bar-track-above "; CliqueNaBarra(QStyle::SC_ScrollBarSubPage); break;
            case 13: log << "bar-track-below "; CliqueNaBarra(QStyle::SC_ScrollBarAddPage); break;
            case 14: {
                // From -0.10 to 1.10, so some drags end past the track.
                const double f = numero(-10, 110) / 100.0;
                log << "thumb(" << f << ") ";
                bool feito = false;
                erro = ArrastaPolegar(f, feito);
                break;
            }
            case 15:
            case 16: {
                // The upper bound is included on purpose: it is the line just below the last whole
                // one, which may be cut.
                const int l = numero(0, G()->VisibleRowCount());
                log << "click-line(" << l << ") ";
                CliqueNaLinha(l);
                break;
            }
            case 17: {
                const int h = numero(250, 900);
                log << "height(" << h << ") ";
                fTerminal->resize(fTerminal->width(), h);
                break;
            }
            case 18: log << "maximise/restore "; fTerminal->btnMaximizar->Click(); break;
            default: log << "Shift+Tab "; Tecla(Qt::Key_Backtab); break;
        }
        QApplication::processEvents();
        return erro;
    }
};

TEST_F(Caminhada, MilSequenciasAleatorias) {
    unsigned semente = std::random_device{}();
    // Text that is not a number gives seed 0. The standard leaves the distributions' algorithm to
    // the library, so a seed replays the same run only with the same standard library.
    if (const char* s = std::getenv("TERMINAIS_SEMENTE")) semente = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::cout << "seed " << semente << " (TERMINAIS_SEMENTE replays it)" << std::endl;
    std::mt19937 rng(semente);
    // Measured before the lists are made, because two of the sizes depend on it.
    const int tela = LinhasDeUmaTela();
    // Also stops the run when the window was not shown and the measure is 0.
    ASSERT_GT(tela, 5);
    struct Tamanho {
        int linhas;
        int sequencias;
    };
    // A thousand sequences in all, most of them where there is room to move.
    const std::vector<Tamanho> tamanhos = {{0, 40}, {1, 60}, {tela, 150}, {tela + 1, 150}, {100, 350}, {100000, 250}};
    int feitas = 0;
    for (const Tamanho& t : tamanhos) {
        SCOPED_TRACE("list of " + std::to_string(t.linhas) + " rows");
        // Dependent rows go first, then the terminals, then the company. Povoa uses the same
        // numbers again, so the tables have to be empty.
        amb.db.Exec("DELETE FROM TERMINAL_CONF");
        amb.db.Exec("DELETE FROM TERMINAL_Z");
        amb.db.Exec("DELETE FROM TERMINAL");
        amb.db.Exec("DELETE FROM EMPRESA");
        Povoa(t.linhas);
        Abre();
        std::string erro = Confere();
        ASSERT_EQ(erro, "") << "seed " << semente << ", the opening view of " << t.linhas << " rows";
        for (int s = 1; s <= t.sequencias; ++s, ++feitas) {
            std::ostringstream log;
            const int n = std::uniform_int_distribution<int>(1, 5)(rng);
            // Stops at the first error, so the log ends with the gesture that caused it.
            for (int i = 0; i < n && erro.empty(); ++i) {
                erro = Sorteia(rng, log);
                if (erro.empty()) erro = Confere();
            }
            // The 40 sequences on an empty list try four removals. In the list of one row, later
            // removals may find nothing left, which Remove accepts.
            if (erro.empty() && s % 10 == 0) {
                const bool botao = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
                log << (botao ? "remove-button " : "Ctrl+Delete ");
                erro = Remove(botao);
                if (erro.empty()) erro = Confere();
            }
            // Ends the whole run at the first failure, since later sequences would start from a
            // state already known to be wrong.
            ASSERT_EQ(erro, "") << "seed " << semente << ", list of " << t.linhas << " rows, sequence " << s
                                << ": " << log.str();
        }
        // The window has to go before the next size empties the tables it shows.
        vcl::Application.FreeForms();
    }
    // Fails if someone lowers the counts in the table of sizes below a thousand in all.
    EXPECT_GE(feitas, 1000);
}

}  // namespace
