#pragma once
// Visual controls: alignment and anchors, panels, labels, pictures, flat
// speed buttons, and moving a borderless window by one of its controls.
#include <functional>

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/QtText.h"

namespace vcl {

using rtl::AnsiString;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
constexpr TAnchors kDefaultAnchors = akLeft | akTop;

// Placement rules shared by every control. Aligned controls fill the
// parent's client area (its contents rectangle) edge by edge in creation
// order, alClient taking what is left; other controls keep, for each
// anchored side, their distance to that side of the parent as it was when
// their bounds were set. The parent re-applies the rules whenever it is
// resized.
class TControl {
public:
    explicit TControl(QWidget* self) : self_(self) {}
    virtual ~TControl() = default;

    void SetBounds(int left, int top, int width, int height);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a);

    QWidget* Widget() const { return self_; }

    // Applies the rules to every control child of `parent`.
    static void Realign(QWidget* parent);

private:
    void Remember();
    void Attach();
    friend class TAlignFilter;
    QWidget* self_;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_ = kDefaultAnchors;
    QRect design_;
    QSize parentDesign_;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: fill colour, an outer and an inner bevel of BevelWidth pixels
// each (a "space" bevel is a flat frame in the panel's colour), and a
// client area inset by them.
class TPanel : public QWidget, public TControl {
public:
    explicit TPanel(QWidget* parent);
    void SetColor(const QColor& c);
    QColor Color() const { return color_; }
    void SetBevels(TBevelCut outer, TBevelCut inner, int width = 1);
    TBevelCut BevelOuter() const { return outer_; }
    TBevelCut BevelInner() const { return inner_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void UpdateMargins();
    QColor color_;
    TBevelCut outer_ = TBevelCut::bvRaised;
    TBevelCut inner_ = TBevelCut::bvNone;
    int bevelWidth_ = 1;
};

// A control that shows a caption in a font and colour of its own, the
// colour in the palette's role: the common part of labels and speed
// buttons. QtBase is the Qt widget that holds the text.
template <class QtBase, QPalette::ColorRole role>
class TCaptionControl : public QtBase, public TControl {
public:
    explicit TCaptionControl(QWidget* parent) : QtBase(parent), TControl(this) {}
    AnsiString Caption() const { return FromQ(this->text()); }
    void SetCaption(const AnsiString& caption) {
        this->setText(ToQ(caption));
        CaptionChanged();
    }
    void SetFontSpec(const QFont& font, const QColor& color) {
        this->setFont(font);
        QPalette pal = this->palette();
        pal.setColor(role, color);
        this->setPalette(pal);
        CaptionChanged();
    }

protected:
    // After the caption or its font changed.
    virtual void CaptionChanged() {}
};

// A label with a transparent background, sized to its text (AutoSize); a
// right-aligned label keeps its right edge when its text changes.
class TLabel : public TCaptionControl<QLabel, QPalette::WindowText> {
public:
    explicit TLabel(QWidget* parent);
    void SetRightAligned(bool right);
    bool AutoSize = true;

private:
    void CaptionChanged() override { AdjustBounds(); }
    void AdjustBounds();
    bool right_ = false;
};

// A picture, stretched to the control's size when Stretch is set.
class TImage : public QWidget, public TControl {
public:
    explicit TImage(QWidget* parent);
    // A file path or a Qt resource path (":/..."); false when it cannot be
    // read.
    bool LoadPicture(const QString& path);
    void SetPicture(const QPixmap& p);
    const QPixmap& Picture() const { return picture_; }
    bool Stretch = true;
    // Every mouse movement over the picture, with or without a button held:
    // the buttons and modifiers at that moment, and the position.
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    // A mouse button pressed over the picture: that button, the modifiers
    // and the position.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPixmap picture_;
};

// A flat speed button: no focus of its own, a caption in its own font, a
// click handler run inside the exception boundary. An "&" in the caption
// marks the accelerator: Alt and that letter click it.
class TSpeedButton : public TCaptionControl<QToolButton, QPalette::ButtonText> {
public:
    explicit TSpeedButton(QWidget* parent);
    void SetFlat(bool flat) { setAutoRaise(flat); }
    std::function<void()> OnClick;
    // Runs the click as a press of the button would.
    void Click();

protected:
    bool event(QEvent* e) override;
};

// A speed button with a PNG glyph to the left of its caption.
class TPngSpeedButton : public TSpeedButton {
public:
    explicit TPngSpeedButton(QWidget* parent);
    bool LoadGlyph(const QString& path);
    void SetGlyph(const QPixmap& png);
};

// A window's frame on the screen: the window manager's frame round it where
// there is one. Qt learns that frame from the window manager after the fact,
// and while the frame is still being made may report nonsense (openbox's new
// frames are 1 x 1 at first); a frameless window has none, whatever Qt says,
// and a frame that does not hold the window is not taken.
QRect WindowFrame(const QWidget* window);

// Hands the move of the window of `w` to the window system, as a drag of
// its caption would (QWindow::startSystemMove: _NET_WM_MOVERESIZE on X11,
// the compositor's move on Wayland, WM_SYSCOMMAND SC_MOVE on Windows), so
// that its snapping, edge resistance and keyboard moves apply. Only while
// the left button is held, and meant to be called at its press: a move begun
// without a held button would follow the pointer until the next click, and
// one begun later would leave the window behind the pointer by the travel
// since the press. Returns whether the window system took it.
bool StartWindowMove(QWidget* w);

}  // namespace vcl
