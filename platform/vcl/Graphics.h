#pragma once
// Colours, fonts and the drawing surface that cell-drawing handlers get.
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStaticText>
#include <QString>

#include "platform/rtl/SysUtils.h"

class QPainter;

namespace vcl {

using rtl::AnsiString;

// A colour value as the component library stores it: 0x00BBGGRR, red in the
// low byte.
using TColor = std::uint32_t;
constexpr TColor RGBToColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Font heights: the design density is 96 pixels per inch, so a point size
// becomes round(points * 96 / 72) device-independent pixels (8 pt -> 11 px).
// Qt scales those on screens of another density.
int PointsToPixels(int pointSize);
QFont FontPt(const QString& family, int pointSize, bool bold = false);

// Lines and fills on device pixels, by one rule at every scale: an edge at
// logical x (in the window's coordinates) lands on device pixel round(x * s),
// s the device pixel ratio, and a rectangle covers the device pixels between
// its two rounded edges, never less than one. Lines drawn as 1-pixel logical
// rectangles this way meet the fills beside them without gap or overlap, at
// 1.25 as at 2.
void FillDevicePixels(QPainter& p, const QRect& logical, const QColor& color);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Shaped texts for painting, by font and text. A grid repaints the same few
// hundred texts over and over (a removal shifts them by one row); shaping
// each again is most of a cell's cost. Bounded: it starts afresh when full.
class TTextCache {
public:
    struct Entry {
        QStaticText text;
        int width = 0;
    };
    static const Entry& Get(const QFont& font, const QString& text);
};

// A drawing surface over a QPainter, with the brush and font that the next
// FillRect / TextOut use.
class TCanvas {
public:
    explicit TCanvas(QPainter* painter = nullptr) : painter_(painter) {}

    struct TBrush {
        QColor Color = Qt::white;
    } Brush;
    struct TCanvasFont {
        QFont Font;
        QColor Color = Qt::black;
        // Replaces the whole style set (bold, italic, underline, strike-out).
        void SetStyle(unsigned styles);
        unsigned Style() const;
    } Font;

    QPainter* Painter() const { return painter_; }
    void SetPainter(QPainter* p) { painter_ = p; }

    void FillRect(const QRect& r);
    // Text with its top-left corner at (x, y), its background filled with
    // the brush colour.
    void TextOut(int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) const;
    int TextHeight(const AnsiString& text) const;

private:
    QPainter* painter_;
};

}  // namespace vcl
