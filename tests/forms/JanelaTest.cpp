// The terminal window in-process on the offscreen platform: start-up and its
// failures, the status drawing by pixels, removal from the button and from
// the grid, closing, and the title-bar buttons.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "funcoes/Funcoes.h"
#include "platform/vcl/Forms.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/PeloNome.h"

namespace {

using forms::fTerminal;

const char* const kPergunta = "Os registros da tabela terminal e da terminal conf. ser\xE3o apagados!\rDeseja Continuar?";

class Janela : public testsupport::JanelaNoBanco {
protected:
    void Povoa() {
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        amb.Terminal(1, 0, "CX-01", "VAL-1", "HW-1", "1");
        amb.Terminal(2, 0, "CX-02", "VAL-2", "HW-2", "0");
        amb.Terminal(3, 0, "CX-03", "VAL-3", "HW-3", "NULL");
        amb.Terminal(4, 0, "CX-04", "VAL-4", "HW-4", "2");
        amb.Conf(10, 1, 0);
        amb.Z(20, 1, 0);
    }
    int LinhasDaGrade() { return fTerminal->grdTerminal->model()->rowCount(); }
};

TEST_F(Janela, PartidaListaTudoELigaAsPartes) {
    Povoa();
    Abre();
    EXPECT_EQ(ErrosMostrados(), 0);
    EXPECT_EQ(vcl::Application.MainForm(), fTerminal);
    EXPECT_EQ(fTerminal->Caption(), "Terminais");
    EXPECT_EQ(fTerminal->lblCaption->Caption(), "Terminais");
    EXPECT_EQ(fTerminal->lblVersao->Caption(), "1.0.0.0");
    EXPECT_TRUE(fTerminal->Borderless());
    EXPECT_EQ(fTerminal->size(), QSize(800, 600));
    ASSERT_NE(data::dmTerminal, nullptr);
    EXPECT_EQ(fTerminal->funcBasico->Conexao(), &data::dmTerminal->dbTerminal);
    EXPECT_EQ(data::dmTerminal->RefFuncoes, fTerminal->funcBasico);
    EXPECT_EQ(LinhasDaGrade(), 4);

    // Five columns in the list's order with their titles; the widths follow
    // the display width in "0"s of the grid font.
    const char* titulos[] = {"Status", "Cod. Term.", "Codigo", "Validador", "Hard Code"};
    ASSERT_EQ(fTerminal->grdTerminal->ColumnCount(), 5);
    const int zero = QFontMetrics(fTerminal->grdTerminal->font()).horizontalAdvance('0');
    const int larguras[] = {10, 10, 40, 40, 40};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(fTerminal->grdTerminal->Columns(i).Title(), titulos[i]);
        EXPECT_EQ(fTerminal->grdTerminal->DefaultColumnWidth(fTerminal->grdTerminal->Columns(i)),
                  std::max(larguras[i] * zero + 4,
                           QFontMetrics(fTerminal->grdTerminal->font()).horizontalAdvance(titulos[i]) + 4));
    }
    // The deciphered code as the grid shows it.
    const QModelIndex codigo = fTerminal->grdTerminal->model()->index(0, 2);
    EXPECT_EQ(codigo.data().toString().left(3), "CX-");
}

// Segoe UI's texts come out in its stand-in, near their design sizes
// (fontconfig's usual DejaVu Sans makes lblVersao 38 wide).
TEST_F(Janela, SegoeUINaSuaSubstituta) {
    amb.EscreveIniPadrao();
    Abre();
    if (QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) GTEST_SKIP() << "the system has Segoe UI";
    for (QWidget* w : {static_cast<QWidget*>(fTerminal->lblVersao), static_cast<QWidget*>(fTerminal->lblCaption),
                       static_cast<QWidget*>(fTerminal->grdTerminal)})
        EXPECT_EQ(QFontInfo(w->font()).family().toStdString(), "Liberation Sans");
    EXPECT_LE(std::abs(fTerminal->lblVersao->width() - 33), 1) << fTerminal->lblVersao->width();
    EXPECT_LE(std::abs(fTerminal->lblVersao->height() - 13), 1) << fTerminal->lblVersao->height();
}

struct Falha {
    const char* nome;
    const char* ini;   // nullptr: no morvane.ini
    const char* mensagem;  // part of the error box's text
};
void PrintTo(const Falha& c, std::ostream* os) { *os << c.nome; }


class Partida : public Janela, public ::testing::WithParamInterface<Falha> {};

TEST_P(Partida, UmaCaixaDeErroEDepoisAJanelaVazia) {
    const Falha& f = GetParam();
    amb.Empresa(0, "Matriz");
    amb.Terminal(1, 0, "a", "b", "c");
    if (f.ini) amb.EscreveIni(f.ini);
    Abre();
    EXPECT_EQ(ErrosMostrados(), 1);
    ASSERT_EQ(resp.Vistos().size(), 1u);
    const QString texto = resp.Vistos()[0].texto;
    EXPECT_NE(texto.indexOf(QString::fromLatin1(f.mensagem)), -1) << texto.toStdString();
    // The application title captions it; the text ends in a full stop or "!".
    EXPECT_EQ(resp.Vistos()[0].titulo.toStdString(), vcl::Application.Title());
    EXPECT_TRUE(texto.endsWith('.') || texto.endsWith('!')) << texto.toStdString();
    EXPECT_EQ(texto.indexOf("masterkey"), -1);
    // The window is there with an empty grid and its wiring in place.
    EXPECT_TRUE(fTerminal->isVisible());
    EXPECT_EQ(LinhasDaGrade(), 0);
    EXPECT_EQ(fTerminal->funcBasico->Conexao(), &data::dmTerminal->dbTerminal);
    // The remove button then gets the closed list's refusal.
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    ASSERT_EQ(resp.Vistos().size(), 3u);
    EXPECT_EQ(resp.Vistos()[2].texto, "Cannot perform this operation on a closed dataset.");
    EXPECT_EQ(amb.db.Count("TERMINAL"), 1);
}

const std::string kIni = ambiente::IniPadrao();
std::string g_ini[8];
const char* I(int i, const std::string& s) { return (g_ini[i] = s).c_str(); }

INSTANTIATE_TEST_SUITE_P(
    Falhas, Partida,
    ::testing::Values(
        Falha{"sem_ini", nullptr, ""},
        Falha{"database_vazio", "[DBConfig]\r\nDataBase=\r\n", ""},
        Falha{"arquivo_desconhecido", "[DBConfig]\r\nDataBase=/nao/ha/isto.fdb\r\nUser_Name=SYSDBA\r\n",
              "/nao/ha/isto.fdb"},
        Falha{"driver_vazio", I(0, kIni + "[DBParam]\r\nDriverName=\r\n"), "Missing DriverName property."},
        Falha{"driver_desconhecido", I(1, kIni + "[DBParam]\r\nDriverName=MSSQL\r\n"), "MSSQL"},
        Falha{"nome_vazio", I(2, kIni + "[DBParam]\r\nConnectionName=\r\n"), "Connection name missing."}),
    testsupport::PeloNome());

TEST_F(Janela, FlagsEmMinusculasNaoValem) {
    // "true" is not "True": no login dialog, no connections file.
    amb.EscreveIni(kIni + "[DBParam]\r\nLoginPrompt=true\r\nLoadParamsOnConnect=true\r\nConnected=false\r\n");
    amb.Empresa(0, "Matriz");
    amb.Terminal(1, 0, "a", "b", "c");
    Abre();
    EXPECT_EQ(ErrosMostrados(), 0);
    EXPECT_TRUE(resp.Vistos().empty());
    EXPECT_EQ(LinhasDaGrade(), 1);
}

TEST_F(Janela, ValorIndecifravelMostraUmErroEOResto) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Terminal(1, 0, "um", "dois", "tres");
    amb.TerminalBruto(2, 0, "XY00", cifra_ref::Cifrar("v", 1), "");
    Abre();
    EXPECT_EQ(ErrosMostrados(), 1);
    ASSERT_EQ(resp.Vistos().size(), 1u);
    EXPECT_EQ(resp.Vistos()[0].texto, "'$XY' is not a valid integer value.");
    EXPECT_EQ(LinhasDaGrade(), 2);
    EXPECT_EQ(Lista().State(), datasnap::TDataSetState::dsBrowse);
}

// The status cell by pixels: fill colour, bold word at the left, number at
// the right; status 2 keeps the grid's own drawing.
TEST_F(Janela, DesenhoDoStatus) {
    Povoa();
    Abre();
    vcl::TDBGrid* g = fTerminal->grdTerminal;
    // The current cell sits on row 0, column 0: move it off the status column
    // so that every status cell is drawn unhighlighted first.
    g->SetCurrentColumn(2);
    QApplication::processEvents();
    const QImage img = g->viewport()->grab().toImage();
    const QColor base = g->palette().color(QPalette::Base);

    struct Caso { int linha; QColor fundo; bool palavra, numero; } casos[] = {
        {0, QColor(34, 133, 253), true, true},   // 1: Ativo
        {1, QColor(255, 0, 0), true, true},      // 0: Inativo
        {2, QColor(255, 0, 0), true, false},     // null: Inativo, no number
        {3, base, false, true},                  // 2: the grid's own drawing
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        const QRect r = g->visualRect(g->model()->index(c.linha, 0));
        ASSERT_TRUE(r.isValid());
        // The fill: the cell's corner pixels.
        EXPECT_EQ(img.pixelColor(r.left() + 1, r.bottom() - 1), c.fundo);
        EXPECT_EQ(img.pixelColor(r.right() - 2, r.top() + 1), c.fundo);
        auto tinta = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x <= x1; ++x)
                for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                    if (img.pixelColor(x, y) != c.fundo) ++n;
            return n;
        };
        // The word starts 4 px in; the number ends 3 px before the right edge.
        QFont negrito = g->font();
        negrito.setBold(true);
        const int digito = QFontMetrics(negrito).horizontalAdvance('0');
        EXPECT_EQ(tinta(r.left() + 4, r.left() + 4 + digito) > 0, c.palavra);
        EXPECT_EQ(tinta(r.right() - 3 - digito, r.right() - 3) > 0, c.numero);
    }

    // The word is bold: "Ativo" drawn bold is wider than drawn plain.
    QFont fonte = g->font();
    fonte.setBold(true);
    const QRect r0 = g->visualRect(g->model()->index(0, 0));
    int ultimo = r0.left();
    for (int x = r0.left() + 4; x < r0.left() + r0.width() / 2; ++x)
        for (int y = r0.top() + 2; y < r0.bottom() - 1; ++y)
            if (img.pixelColor(x, y) != QColor(34, 133, 253)) ultimo = std::max(ultimo, x);
    QFont normal = g->font();
    normal.setBold(false);
    EXPECT_GT(ultimo - (r0.left() + 4) + 1, QFontMetrics(normal).horizontalAdvance("Ativo") - 1);

    // Other columns are never touched: no status colour in the code column.
    const QRect rc = g->visualRect(g->model()->index(0, 3));
    for (int x = rc.left(); x <= rc.right(); ++x)
        EXPECT_NE(img.pixelColor(x, rc.center().y()), QColor(34, 133, 253));
}

TEST_F(Janela, CelulaDestacadaMantemACorDoStatus) {
    Povoa();
    Abre();
    vcl::TDBGrid* g = fTerminal->grdTerminal;
    Lista().First();
    g->setFocus();
    g->SetCurrentColumn(0);
    QApplication::processEvents();
    const QImage img = g->viewport()->grab().toImage();
    const QRect r = g->visualRect(g->model()->index(0, 0));
    EXPECT_EQ(img.pixelColor(r.left() + 1, r.bottom() - 1), QColor(34, 133, 253));
    // The text takes the selection-text colour.
    const QColor sel = g->palette().color(QPalette::HighlightedText);
    bool achou = false;
    for (int x = r.left(); x <= r.right() && !achou; ++x)
        for (int y = r.top(); y <= r.bottom() && !achou; ++y) achou = img.pixelColor(x, y) == sel;
    EXPECT_TRUE(achou);
}

struct Remocao {
    const char* nome;
    const char* resposta;  // nullptr: Ctrl+Delete, no question
    bool remove;
};
void PrintTo(const Remocao& c, std::ostream* os) { *os << c.nome; }


class Remove : public Janela, public ::testing::WithParamInterface<Remocao> {};

TEST_P(Remove, PeloBotaoOuPelaGrade) {
    const Remocao& c = GetParam();
    Povoa();
    Abre();
    Lista().First();
    ASSERT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), 1);
    if (c.resposta) {
        resp.Plan(c.resposta);
        fTerminal->btnExcluir->Click();
        ASSERT_EQ(resp.Vistos().size(), 1u);
        // The terminal named under the question: the company column is hidden.
        EXPECT_EQ(resp.Vistos()[0].texto, QString::fromUtf8("Os registros da tabela terminal e da terminal conf. "
                                                             "ser\u00e3o apagados!\nDeseja Continuar?\n"
                                                             "Terminal 1 \u2014 CX-01, empresa 0"));
    } else {
        fTerminal->grdTerminal->setFocus();
        QTest::keyClick(fTerminal->grdTerminal, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_TRUE(resp.Vistos().empty());
    }
    EXPECT_EQ(resp.Extras(), 0);
    const int esperado = c.remove ? 0 : 1;
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = 1"), esperado);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = 1"), esperado);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = 1"), esperado);
    EXPECT_EQ(amb.db.Count("TERMINAL"), c.remove ? 3 : 4);
    EXPECT_EQ(LinhasDaGrade(), c.remove ? 3 : 4);
}

INSTANTIATE_TEST_SUITE_P(Caminhos, Remove,
                         ::testing::Values(Remocao{"sim", "Yes", true}, Remocao{"nao", "No", false},
                                           Remocao{"esc_nao_remove", "<Esc>", false},
                                           Remocao{"ctrl_delete", nullptr, true}),
                         testsupport::PeloNome());

TEST_F(Janela, AceleradorDoBotaoPergunta) {
    Povoa();
    Abre();
    resp.Plan("No");
    fTerminal->activateWindow();
    QTest::keyClick(fTerminal, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(resp.Vistos().size(), 1u);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 4);
}

TEST_F(Janela, CtrlDeleteNaListaVaziaNaoFazNada) {
    amb.EscreveIniPadrao();
    Abre();
    fTerminal->grdTerminal->setFocus();
    QTest::keyClick(fTerminal->grdTerminal, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ErrosMostrados(), 0);
    EXPECT_TRUE(resp.Vistos().empty());
}

TEST_F(Janela, FecharDescartaAsAlteracoes) {
    Povoa();
    Abre();
    auto& ds = Lista();
    ds.First();
    ds.Edit();
    data::dmTerminal->cdsTerminalTERM_CODIGO.SetAsString("digitado");
    ds.Post();
    vcl::TCloseAction acao = vcl::TCloseAction::caHide;
    fTerminal->FormClose(acao);
    EXPECT_EQ(acao, vcl::TCloseAction::caFree);
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Back to the texts as fetched, enciphered ones included.
    ds.First();
    EXPECT_NE(data::dmTerminal->cdsTerminalTERM_CODIGO.AsString(), "digitado");
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_CODIGO.AsString().size(), 12u);
    // Nothing reached the database.
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_CODIGO = 'digitado'"), 0);
}

TEST_F(Janela, BotaoFecharTerminaOLaco) {
    amb.EscreveIniPadrao();
    Abre();
    QTimer::singleShot(0, [] { fTerminal->btnFechar->Click(); });
    vcl::Application.Run();  // returns once the main window closed
    EXPECT_FALSE(fTerminal && fTerminal->isVisible());
}

TEST_F(Janela, BotoesDaBarraDeTitulo) {
    amb.EscreveIniPadrao();
    Abre();
    const QRect normal = fTerminal->geometry();
    fTerminal->btnMaximizar->Click();
    QApplication::processEvents();
    const QRect tela = fTerminal->screen()->availableGeometry();
    EXPECT_EQ(fTerminal->WindowState(), vcl::TWindowState::wsMaximized);
    EXPECT_EQ(fTerminal->size(), tela.size());
    // Right-anchored controls follow the right edge; the remove button stays.
    const int w = fTerminal->width();
    EXPECT_EQ(w - (fTerminal->btnFechar->x() + fTerminal->btnFechar->width()), 10);
    EXPECT_EQ(w - (fTerminal->btnMaximizar->x() + fTerminal->btnMaximizar->width()), 38);
    EXPECT_EQ(w - (fTerminal->btnMinimizar->x() + fTerminal->btnMinimizar->width()), 64);
    EXPECT_EQ(w - (fTerminal->lblVersao->x() + fTerminal->lblVersao->width()), 8);
    EXPECT_EQ(fTerminal->btnExcluir->x(), 224);
    EXPECT_EQ(fTerminal->grdTerminal->width(), w);

    fTerminal->btnMaximizar->Click();
    QApplication::processEvents();
    EXPECT_EQ(fTerminal->WindowState(), vcl::TWindowState::wsNormal);
    EXPECT_EQ(fTerminal->geometry(), normal);

    fTerminal->btnMinimizar->Click();
    QApplication::processEvents();
    EXPECT_EQ(fTerminal->WindowState(), vcl::TWindowState::wsMinimized);
}

}  // namespace

namespace {

// The row indicator marks the current row, and follows it: the current
// row's section differs from the others, which are all alike.
TEST_F(Janela, IndicadorMarcaALinhaAtual) {
    Povoa();
    Abre();
    QHeaderView* h = fTerminal->grdTerminal->verticalHeader();
    auto diferenca = [&](int a, int b) {
        const QImage img = h->viewport()->grab().toImage();
        const int ya = h->sectionViewportPosition(a), yb = h->sectionViewportPosition(b);
        int n = 0;
        for (int y = 0; y < h->sectionSize(a); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, ya + y) != img.pixelColor(x, yb + y)) ++n;
        return n;
    };
    // The list stands on its last row after opening.
    EXPECT_GT(diferenca(3, 0), 0);
    EXPECT_EQ(diferenca(0, 1), 0);
    Lista().First();
    QApplication::processEvents();
    EXPECT_GT(diferenca(0, 1), 0);
    EXPECT_EQ(diferenca(1, 2), 0);
    Lista().Next();
    QApplication::processEvents();
    EXPECT_EQ(diferenca(0, 2), 0);
    EXPECT_GT(diferenca(1, 2), 0);
}

}  // namespace

namespace {

// After opening, the list stands on its last row: the grid is scrolled to
// it, the indicator marks it, and the remove button removes that terminal.
TEST_F(Janela, NaPartidaAUltimaLinhaEAAtualEAQueSeRemove) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    constexpr int kTerminais = 60;  // more than a screenful
    for (int i = 1; i <= kTerminais; ++i) amb.Terminal(i, 0, "c", "v", "h", "1");
    amb.Conf(1, kTerminais, 0);
    amb.Z(1, kTerminais, 0);
    Abre();
    vcl::TDBGrid* g = fTerminal->grdTerminal;
    ASSERT_EQ(Lista().RecordCount(), kTerminais);
    EXPECT_EQ(Lista().CurrentRow(), kTerminais - 1);
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), kTerminais);
    EXPECT_EQ(g->CurrentRow(), kTerminais - 1);
    EXPECT_GT(g->TopRow(), 0);
    EXPECT_LT(g->CurrentRow() - g->TopRow(), g->VisibleRowCount());
    EXPECT_EQ(g->model()->index(g->CurrentRow() - g->TopRow(), 1).data().toString(), QString::number(kTerminais));

    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = " + std::to_string(kTerminais)), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL"), kTerminais - 1);
}

}  // namespace

namespace {

// What the operator does to the grid between choosing a row and pressing the
// remove button; none of it may move the list's current row.
struct Gesto {
    const char* nome;
    // Moves the list to the row the operator then clicks (from the top of
    // the window when false, from its bottom when true).
    bool noFim;
    std::function<void(vcl::TDBGrid*)> faz;
};
void PrintTo(const Gesto& c, std::ostream* os) { *os << c.nome; }

class LinhaEscolhida : public Janela, public ::testing::WithParamInterface<Gesto> {};

QPoint CentroDoTitulo(QHeaderView* h, int secao) {
    return {h->sectionViewportPosition(secao) + h->sectionSize(secao) / 2, h->height() / 2};
}

// Drags along the header in small steps, the button held.
void Arrasta(QHeaderView* h, QPoint de, QPoint para) {
    QWidget* v = h->viewport();
    QTest::mousePress(v, Qt::LeftButton, {}, de);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(v, de + (para - de) * i / 10);
    QTest::mouseRelease(v, Qt::LeftButton, {}, para);
}

TEST_P(LinhaEscolhida, ARemocaoApagaOTerminalDaLinhaMarcada) {
    const Gesto& c = GetParam();
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    constexpr int kTerminais = 40;
    for (int i = 1; i <= kTerminais; ++i) {
        amb.Terminal(i, 0, ("c" + std::to_string(i)).c_str(), "v", "h", "1");
        amb.Conf(i, i, 0);
        amb.Z(i, i, 0);
    }
    Abre();
    vcl::TDBGrid* g = fTerminal->grdTerminal;
    if (c.noFim) Lista().Last();
    else Lista().First();
    QApplication::processEvents();
    // A click on the code cell of a line in the window.
    const int linha = c.noFim ? g->VisibleRowCount() - 1 : 5;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(linha, 2)).center());
    QApplication::processEvents();
    const int escolhido = data::dmTerminal->cdsTerminalTERM_ID.AsInteger();
    ASSERT_EQ(escolhido, g->TopRow() + linha + 1);

    c.faz(g);
    QApplication::processEvents();
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), escolhido);
    // The indicator's line still shows the chosen terminal.
    ASSERT_GE(g->CurrentRow() - g->TopRow(), 0);
    ASSERT_LT(g->CurrentRow() - g->TopRow(), g->model()->rowCount());
    EXPECT_EQ(g->CurrentRow(), Lista().CurrentRow());

    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Extras(), 0);
    const std::string n = std::to_string(escolhido);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = " + n), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = " + n), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = " + n), 0);
    // And nothing else.
    EXPECT_EQ(amb.db.Count("TERMINAL"), kTerminais - 1);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), kTerminais - 1);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z"), kTerminais - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Gestos, LinhaEscolhida,
    ::testing::Values(
        Gesto{"clique_no_titulo", false,
              [](vcl::TDBGrid* g) {
                  QHeaderView* h = g->horizontalHeader();
                  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, CentroDoTitulo(h, 3));
              }},
        Gesto{"coluna_movida", false,
              [](vcl::TDBGrid* g) {
                  QHeaderView* h = g->horizontalHeader();
                  Arrasta(h, CentroDoTitulo(h, 3), CentroDoTitulo(h, 1));
                  EXPECT_NE(h->visualIndex(3), 3) << "the drag moved no column";
              }},
        Gesto{"coluna_redimensionada", false,
              [](vcl::TDBGrid* g) {
                  QHeaderView* h = g->horizontalHeader();
                  const int antes = h->sectionSize(2);
                  const int borda = h->sectionViewportPosition(2) + antes - 1;
                  Arrasta(h, {borda, h->height() / 2}, {borda + 60, h->height() / 2});
                  EXPECT_NE(h->sectionSize(2), antes) << "the drag resized no column";
              }},
        Gesto{"rolagem_horizontal", false,
              [](vcl::TDBGrid* g) {
                  QScrollBar* b = g->horizontalScrollBar();
                  ASSERT_GT(b->maximum(), 0);
                  b->setValue(b->maximum());
              }},
        Gesto{"janela_menor", true, [](vcl::TDBGrid*) { fTerminal->resize(800, 300); }},
        Gesto{"janela_maximizada", true, [](vcl::TDBGrid*) { fTerminal->btnMaximizar->Click(); }}),
    testsupport::PeloNome());

}  // namespace
