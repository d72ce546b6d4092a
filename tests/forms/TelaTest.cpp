// The terminal window on an offscreen screen of 2560 x 2048 device pixels at
// the scale the run is given (QT_SCALE_FACTOR 1, 1.25 or 2, or a 144 dpi
// screen): every bevel and grid line on the device pixels the design's
// numbers, scaled, give. (The header's drag is the window manager's move:
// tests/e2e/janela.sh drives it under metacity and openbox.)
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"

namespace {

using forms::fTerminal;

class Tela : public ::testing::Test {
protected:
    void SetUp() override {
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        amb.Terminal(1, 0, "CX-01", "VAL-1", "HW-1", "1");
        amb.Terminal(2, 0, "CX-02", "VAL-2", "HW-2", "0");
        vcl::Application.CreateForm(fTerminal);
        ASSERT_NE(fTerminal, nullptr);
        fTerminal->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fTerminal));
    }
    void TearDown() override { vcl::Application.FreeForms(); }

    ambiente::Ambiente amb;
    respondedor::Respondedor resp;
};

// --- lines on device pixels ---

// Device pixel of a logical coordinate of the window.
int D(double logical, double s) { return static_cast<int>(std::floor(logical * s + 0.5)); }

class Linhas : public Tela {
protected:
    QImage Tira() {
        QApplication::processEvents();
        s = fTerminal->devicePixelRatioF();
        // The window rendered at the screen's scale (the offscreen screen's
        // own grab crops its scaled store to the logical size).
        const QImage img = fTerminal->grab().toImage();
        EXPECT_EQ(img.size(), (QSizeF(fTerminal->size()) * s).toSize());
        return img;
    }
    // The device rows [from, to) of column x all have colour c.
    static void Linha(const QImage& img, int x, int from, int to, const QColor& c, const char* what) {
        for (int y = from; y < to; ++y)
            EXPECT_EQ(img.pixelColor(x, y).name().toStdString(), c.name().toStdString()) << what << " at " << x << "," << y;
    }
    static void Coluna(const QImage& img, int y, int from, int to, const QColor& c, const char* what) {
        for (int x = from; x < to; ++x)
            EXPECT_EQ(img.pixelColor(x, y).name().toStdString(), c.name().toStdString()) << what << " at " << x << "," << y;
    }
    double s = 1.0;  // the device pixel ratio, set by Tira
};

TEST_F(Linhas, ChanfrosDoCabecalhoEDoRodape) {
    const QImage img = Tira();
    const QPalette pal = QGuiApplication::palette();
    const QColor escuro = pal.color(QPalette::Dark), claro = pal.color(QPalette::Light);
    const QColor cinza(128, 128, 128), face = fTerminal->pnl10->Color();
    const int W = fTerminal->width(), H = fTerminal->height();
    const int meio = D(W / 2, s);

    // Header: a lowered 1-pixel frame, then a 1-pixel space in its grey,
    // then the picture (from 2 on).
    Linha(img, meio, 0, D(1, s), escuro, "header top");
    Linha(img, meio, D(1, s), D(2, s), cinza, "header top space");
    Linha(img, meio, D(42, s), D(43, s), cinza, "header bottom space");
    Linha(img, meio, D(43, s), D(44, s), claro, "header bottom");
    Coluna(img, D(20, s), 0, D(1, s), escuro, "header left");
    Coluna(img, D(20, s), D(1, s), D(2, s), cinza, "header left space");
    Coluna(img, D(20, s), D(W - 2, s), D(W - 1, s), cinza, "header right space");
    Coluna(img, D(20, s), D(W - 1, s), D(W, s), claro, "header right");
    EXPECT_NE(img.pixelColor(meio, D(2, s)).name().toStdString(), cinza.name().toStdString()) << "the picture starts at 2";

    // Footer: the picture covers it down to its last 3 rows: two of the
    // face colour, then the raised bevel's dark bottom; its left column is
    // light and its right column dark there.
    Linha(img, meio, D(H - 3, s), D(H - 1, s), face, "footer face");
    Linha(img, meio, D(H - 1, s), D(H, s), escuro, "footer bottom");
    Coluna(img, D(H - 2, s), 0, D(1, s), claro, "footer left");
    Coluna(img, D(H - 2, s), D(1, s), D(W - 1, s), face, "footer face row");
    Coluna(img, D(H - 2, s), D(W - 1, s), D(W, s), escuro, "footer right");
}

TEST_F(Linhas, LinhaDaColunaNaoCobreOStatus) {
    vcl::TDBGrid* g = fTerminal->grdTerminal;
    g->SetCurrentColumn(2);  // the status cells unhighlighted
    const QImage img = Tira();
    const QPoint vp = g->viewport()->mapTo(fTerminal, QPoint(0, 0));
    const QColor linha = g->palette().color(QPalette::Mid);
    struct Caso { int linha; QColor fundo; } casos[] = {{0, QColor(34, 133, 253)}, {1, QColor(255, 0, 0)}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha);
        const QRect r = g->visualRect(g->model()->index(c.linha, 0)).translated(vp);
        const int y = D(r.top(), s);  // above the texts
        // The cell is its section less the 1-pixel line at the right.
        Coluna(img, y, D(r.left(), s), D(r.right(), s), c.fundo, "status fill");
        Coluna(img, y, D(r.right(), s), D(r.right() + 1, s), linha, "column line");
        // Top and bottom device rows of the row are fill too (no row lines).
        Linha(img, D(r.left(), s) + 1, D(r.top(), s), D(r.bottom() + 1, s), c.fundo, "status fill, rows");
    }
}

}  // namespace
