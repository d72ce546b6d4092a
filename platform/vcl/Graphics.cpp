#include "platform/vcl/Graphics.h"

#include <QFontMetrics>
#include <QPainter>

#include <unordered_map>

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

const TTextCache::Entry& TTextCache::Get(const QFont& font, const QString& text) {
    struct Key {
        QString font, text;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const { return qHash(k.font) ^ (qHash(k.text) * 31u); }
    };
    static std::unordered_map<Key, Entry, Hash> cache;
    constexpr size_t kLimit = 8192;
    Key key{font.key(), text};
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
    if (painter_) painter_->fillRect(r, Brush.Color);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (!painter_) return;
    const TTextCache::Entry& e = TTextCache::Get(Font.Font, ToQ(text));
    painter_->fillRect(QRect(x, y, e.width, QFontMetrics(Font.Font).height()), Brush.Color);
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
