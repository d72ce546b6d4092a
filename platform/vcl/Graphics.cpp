#include "platform/vcl/Graphics.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/vcl/QtText.h"

namespace vcl {

int PointsToPixels(int pointSize) {
    // MulDiv rounding, as the design-time font heights were computed.
    const int n = pointSize * 96;
    return n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72);
}

QFont FontPt(const QString& family, int pointSize, bool bold) {
    QFont f(family);
    f.setPixelSize(PointsToPixels(pointSize));
    f.setBold(bold);
    return f;
}

void TCanvas::TCanvasFont::SetStyle(unsigned styles) {
    Font.setBold(styles & fsBold);
    Font.setItalic(styles & fsItalic);
    Font.setUnderline(styles & fsUnderline);
    Font.setStrikeOut(styles & fsStrikeOut);
}

unsigned TCanvas::TCanvasFont::Style() const {
    return (Font.bold() ? fsBold : 0u) | (Font.italic() ? fsItalic : 0u) |
           (Font.underline() ? fsUnderline : 0u) | (Font.strikeOut() ? fsStrikeOut : 0u);
}

void TCanvas::FillRect(const QRect& r) {
    if (painter_) painter_->fillRect(r, Brush.Color);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (!painter_) return;
    const QString s = ToQ(text);
    const QFontMetrics fm(Font.Font);
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), Brush.Color);
    painter_->setFont(Font.Font);
    painter_->setPen(Font.Color);
    painter_->drawText(x, y + fm.ascent(), s);
}

int TCanvas::TextWidth(const AnsiString& text) const {
    return QFontMetrics(Font.Font).horizontalAdvance(ToQ(text));
}

int TCanvas::TextHeight(const AnsiString& text) const {
    return QFontMetrics(Font.Font).height();
}

}  // namespace vcl
