// Controls: alignment and anchors on resize, panel bevels, right-aligned
// labels, picture mouse moves, the speed button's accelerator, font sizes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace {

using namespace vcl;

TEST(Fontes, PontosViramPixelsDoProjeto) {
    struct Case {
        int points, pixels;
    } cases[] = {{7, 9}, {8, 11}, {10, 13}, {15, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(PointsToPixels(c.points), c.pixels) << c.points;
        const QFont f = FontPt(QStringLiteral("Tahoma"), c.points, true);
        EXPECT_EQ(f.pixelSize(), c.pixels);
        EXPECT_TRUE(f.bold());
    }
    TForm form;
    form.SetFontSpec(QStringLiteral("Tahoma"), 8);
    EXPECT_EQ(form.FontSize(), 8);
    EXPECT_EQ(form.font().pixelSize(), 11);
}

// The terminal window's layout at its design size, then grown.
struct Disposicao : ::testing::Test {
    TForm form;
    TPanel* top = new TPanel(&form);
    TPanel* bottom = new TPanel(&form);
    QWidget* body = nullptr;
    TImage* picture = nullptr;
    TSpeedButton* close = nullptr;
    TLabel* version = nullptr;
    TLabel* caption = nullptr;
    TImage* footerPicture = nullptr;
    TSpeedButton* remove = nullptr;

    void SetUp() override {
        form.SetClientSize(800, 600);
        top->SetBevels(TBevelCut::bvLowered, TBevelCut::bvSpace, 1);
        top->SetBounds(0, 0, 800, 44);
        top->SetAlign(TAlign::alTop);
        bottom->SetBevels(TBevelCut::bvRaised, TBevelCut::bvNone, 1);
        bottom->SetBounds(0, 555, 800, 45);
        bottom->SetAlign(TAlign::alBottom);
        auto* client = new TPanel(&form);
        client->SetAlign(TAlign::alClient);
        body = client;

        picture = new TImage(top);
        picture->SetBounds(2, 2, 796, 40);
        picture->SetAnchors(akLeft | akTop | akRight | akBottom);
        caption = new TLabel(top);
        caption->SetBounds(8, 11, 10, 10);
        caption->SetCaption("Terminais");
        close = new TSpeedButton(top);
        close->SetBounds(772, 2, 18, 19);
        close->SetAnchors(akTop | akRight);
        version = new TLabel(top);
        version->SetRightAligned(true);
        version->SetBounds(759, 24, 33, 13);
        version->SetAnchors(akTop | akRight);

        footerPicture = new TImage(bottom);
        footerPicture->SetBounds(0, -1, 800, 43);
        footerPicture->SetAnchors(akLeft | akTop | akRight | akBottom);
        remove = new TPngSpeedButton(bottom);
        remove->SetBounds(224, 6, 114, 29);
    }
};

TEST_F(Disposicao, PaineisAlinhadosEAncorasSeguemOTamanhoDaJanela) {
    EXPECT_EQ(top->geometry(), QRect(0, 0, 800, 44));
    EXPECT_EQ(bottom->geometry(), QRect(0, 555, 800, 45));
    EXPECT_EQ(body->geometry(), QRect(0, 44, 800, 511));
    EXPECT_EQ(top->contentsRect(), QRect(2, 2, 796, 40));  // 1 px lowered + 1 px space
    EXPECT_EQ(bottom->contentsRect(), QRect(1, 1, 798, 43));

    form.SetClientSize(1000, 700);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 1000, 44));
    EXPECT_EQ(bottom->geometry(), QRect(0, 655, 1000, 45));
    EXPECT_EQ(body->geometry(), QRect(0, 44, 1000, 611));
    EXPECT_EQ(picture->geometry(), QRect(2, 2, 996, 40));
    EXPECT_EQ(close->geometry(), QRect(972, 2, 18, 19));          // 10 px from the right edge
    EXPECT_EQ(version->geometry().right() + 1, 992);               // 8 px from the right edge
    EXPECT_EQ(caption->geometry().topLeft(), QPoint(8, 11));
    EXPECT_EQ(remove->geometry(), QRect(224, 6, 114, 29));
    EXPECT_EQ(footerPicture->geometry(), QRect(0, -1, 1000, 43));

    form.SetClientSize(800, 600);
    EXPECT_EQ(close->geometry(), QRect(772, 2, 18, 19));
    EXPECT_EQ(picture->geometry(), QRect(2, 2, 796, 40));
}

// Resized from outside, as maximising or dragging the frame does: the
// placement rules follow through the parent's resize events alone.
TEST_F(Disposicao, JanelaVisivelRedimensionadaDeForaRealinha) {
    form.show();
    form.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(top->geometry(), QRect(0, 0, 1000, 44));
    EXPECT_EQ(body->geometry(), QRect(0, 44, 1000, 611));
    EXPECT_EQ(close->geometry(), QRect(972, 2, 18, 19));
    EXPECT_EQ(footerPicture->geometry(), QRect(0, -1, 1000, 43));
}

TEST_F(Disposicao, RotuloADireitaGuardaABordaDireitaEMedeSeuTexto) {
    const int right = version->geometry().left() + version->geometry().width();
    version->SetCaption("1.0.0.0");
    EXPECT_EQ(version->geometry().left() + version->geometry().width(), right);
    const int w = version->width();
    version->SetCaption("10.20.30.40");
    EXPECT_GT(version->width(), w);
    EXPECT_EQ(version->geometry().left() + version->geometry().width(), right);
    EXPECT_EQ(caption->width(), caption->fontMetrics().horizontalAdvance(QStringLiteral("Terminais")));
    EXPECT_EQ(version->Caption(), "10.20.30.40");
}

TEST_F(Disposicao, ChanfrosECorDoPainelSaoPintados) {
    top->SetColor(QColor(128, 128, 128));
    QImage img = top->grab().toImage();
    const QPalette pal = QApplication::palette();
    auto rgb = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(rgb(0, 20), pal.color(QPalette::Dark).rgb() & 0xFFFFFFu);     // lowered: dark at left
    EXPECT_EQ(rgb(799, 20), pal.color(QPalette::Light).rgb() & 0xFFFFFFu);  // light at right
    EXPECT_EQ(rgb(1, 20), 0x808080u);                                         // the flat space
}

TEST(Imagem, EsticaEInformaCadaMovimentoEPressaoDoMouse) {
    TForm form;
    form.SetClientSize(300, 100);
    auto* image = new TImage(&form);
    image->SetBounds(0, 0, 300, 100);
    QImage src(2, 2, QImage::Format_RGB32);
    src.fill(QColor(204, 204, 204));
    image->SetPicture(QPixmap::fromImage(src));
    EXPECT_FALSE(image->LoadPicture(QStringLiteral("/nonexistent/picture.jpg")));
    int moves = 0;
    Qt::MouseButtons buttons = Qt::LeftButton;
    image->OnMouseMove = [&](Qt::MouseButtons b, Qt::KeyboardModifiers, int, int) {
        ++moves;
        buttons = b;
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shot = image->grab().toImage();
    EXPECT_EQ(shot.pixelColor(299, 99), QColor(204, 204, 204));
    QTest::mouseMove(image, QPoint(50, 50));
    QTest::mouseMove(image, QPoint(60, 50));
    EXPECT_GE(moves, 1);
    EXPECT_EQ(buttons, Qt::NoButton);
    // No button held: the window system is not asked to move it.
    EXPECT_FALSE(StartWindowMove(image));
    // A press: the button that went down and where.
    std::vector<std::pair<Qt::MouseButton, QPoint>> presses;
    image->OnMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { presses.push_back({b, {x, y}}); };
    QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mouseRelease(image, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].first, Qt::RightButton);
    EXPECT_EQ(presses[0].second, QPoint(20, 30));
    EXPECT_EQ(presses[1].first, Qt::LeftButton);
    EXPECT_EQ(presses[1].second, QPoint(70, 40));
}

TEST(SpeedButton, AceleradorClicaNaHoraEOGlifoFicaAEsquerdaDoTexto) {
    TForm form;
    form.SetClientSize(300, 100);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(0, 50, 100, 20);
    auto* button = new TPngSpeedButton(&form);
    button->SetBounds(10, 10, 114, 29);
    button->SetCaption("E&xcluir Terminal");
    QImage glyph(24, 24, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    button->SetGlyph(QPixmap::fromImage(glyph));
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->iconSize(), QSize(24, 24));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(edit, Qt::Key_Y, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
}

TEST(Canvas, TextOutPreencheOFundoComOPincel) {
    QImage img(60, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        TCanvas canvas(&p);
        canvas.Brush.Color = QColor(255, 0, 0);
        canvas.Font.Font = FontPt(QStringLiteral("Tahoma"), 8);
        canvas.Font.SetStyle(fsBold);
        EXPECT_EQ(canvas.Font.Style(), static_cast<unsigned>(fsBold));
        canvas.Font.Color = Qt::black;
        canvas.TextOut(4, 2, "Inativo");
        const int w = canvas.TextWidth("Inativo");
        EXPECT_GT(w, 10);
        EXPECT_LT(4 + w, 60);
        p.end();
        EXPECT_EQ(img.pixelColor(4, 2), QColor(255, 0, 0));   // brush behind the text
        EXPECT_EQ(img.pixelColor(3, 2), QColor(Qt::white));   // nothing left of it
        int dark = 0;
        for (int x = 4; x < 4 + w; ++x)
            for (int y = 2; y < 2 + canvas.TextHeight("Inativo"); ++y)
                if (img.pixelColor(x, y).red() < 100) ++dark;
        EXPECT_GT(dark, 10);
    }
}

}  // namespace
