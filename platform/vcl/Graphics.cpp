#include "platform/vcl/Graphics.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <unordered_map>
#include <vector>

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

void FillDevicePixels(QPainter& p, const QRect& logical, const QColor& color) {
    if (logical.isEmpty()) return;
    // The painter's whole transform: world, the widget's place in the
    // window's backing store, and the scale.
    const QTransform toDevice = p.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || !toDevice.isInvertible()) {
        p.fillRect(logical, color);
        return;
    }
    const QRectF d = toDevice.mapRect(QRectF(logical));
    const auto edge = [](qreal v) { return std::floor(v + 0.5); };
    const qreal x0 = edge(d.left()), y0 = edge(d.top());
    const qreal x1 = std::max(edge(d.right()), x0 + 1), y1 = std::max(edge(d.bottom()), y0 + 1);
    // Filled in device pixels, with a transform that maps them one to one,
    // so that nothing rounds them a second time.
    p.save();
    p.setWorldTransform(toDevice.inverted() * p.worldTransform());
    p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), color);
    p.restore();
}

const TTextCache::Entry& TTextCache::Get(const QFont& font, const QString& text) {
    // The fonts by number: a grid paints in two or three, and an entry
    // keeps the number instead of the font's description.
    static std::vector<QString> fonts;
    const QString fontKey = font.key();
    size_t fontId = 0;
    while (fontId < fonts.size() && fonts[fontId] != fontKey) ++fontId;
    if (fontId == fonts.size()) fonts.push_back(fontKey);
    struct Key {
        size_t font;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const { return qHash(k.text) ^ (k.font * 0x9E3779B97F4A7C15u); }
    };
    static std::unordered_map<Key, Entry, Hash> cache;
    // A few screenfuls (a screen shows some 40 rows of 5 cells): a removal
    // or a scroll of a row or two finds nearly all it paints here, and
    // texts scrolled far past do not pile up, a few hundred bytes each,
    // with every removal further down the list.
    constexpr size_t kLimit = 1024;
    Key key{fontId, text};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() >= kLimit) cache.clear();
    Entry e;
    e.text.setText(text);
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    e.text.prepare(QTransform(), font);
    e.width = QFontMetrics(font).horizontalAdvance(text);
    return cache.emplace(std::move(key), std::move(e)).first->second;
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
    if (painter_) FillDevicePixels(*painter_, r, Brush.Color);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (!painter_) return;
    const TTextCache::Entry& e = TTextCache::Get(Font.Font, ToQ(text));
    FillDevicePixels(*painter_, QRect(x, y, e.width, QFontMetrics(Font.Font).height()), Brush.Color);
    painter_->setFont(Font.Font);
    painter_->setPen(Font.Color);
    painter_->drawStaticText(QPoint(x, y), e.text);
}

int TCanvas::TextWidth(const AnsiString& text) const {
    return QFontMetrics(Font.Font).horizontalAdvance(ToQ(text));
}

int TCanvas::TextHeight(const AnsiString& text) const {
    return QFontMetrics(Font.Font).height();
}

}  // namespace vcl
