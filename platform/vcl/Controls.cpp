#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "platform/vcl/QtText.h"
#include "platform/vcl/SafeCall.h"

namespace vcl {

// Re-applies the placement rules of a parent's control children whenever the
// parent is resized. One per parent, owned by it.
class TAlignFilter : public QObject {
public:
    explicit TAlignFilter(QWidget* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && watched == parent()) TControl::Realign(static_cast<QWidget*>(watched));
        return false;
    }
};

// TAlignFilter has no meta-object of its own, so findChild<TAlignFilter*>
// would take any child (the control itself) for one.
static bool HasAlignFilter(const QWidget* w) {
    for (QObject* child : w->children())
        if (dynamic_cast<TAlignFilter*>(child)) return true;
    return false;
}

void TControl::Attach() {
    QWidget* parent = self_->parentWidget();
    if (!parent || HasAlignFilter(parent)) return;
    parent->installEventFilter(new TAlignFilter(parent));
}

void TControl::Remember() {
    design_ = self_->geometry();
    parentDesign_ = self_->parentWidget() ? self_->parentWidget()->size() : QSize();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    Attach();
    self_->setGeometry(left, top, width, height);
    Remember();
    if (align_ != TAlign::alNone && self_->parentWidget()) Realign(self_->parentWidget());
}

void TControl::SetAlign(TAlign a) {
    Attach();
    align_ = a;
    if (self_->parentWidget()) Realign(self_->parentWidget());
}

void TControl::SetAnchors(TAnchors a) {
    Attach();
    anchors_ = a;
    Remember();
}

namespace {
// Resize events of hidden widgets wait until they are shown, so a change of
// size is passed down at once.
void Place(QWidget* w, const QRect& r) {
    const QSize old = w->size();
    w->setGeometry(r);
    if (w->size() != old && HasAlignFilter(w))
        TControl::Realign(w);
}
}  // namespace

void TControl::Realign(QWidget* parent) {
    QRect client = parent->contentsRect();
    const QSize ps = parent->size();
    std::vector<TControl*> clients;
    for (QObject* o : parent->children()) {
        auto* c = dynamic_cast<TControl*>(o);
        if (!c) continue;
        QWidget* w = c->self_;
        switch (c->align_) {
            case TAlign::alTop:
                Place(w, QRect(client.left(), client.top(), client.width(), w->height()));
                client.setTop(client.top() + w->height());
                break;
            case TAlign::alBottom:
                Place(w, QRect(client.left(), client.bottom() + 1 - w->height(), client.width(), w->height()));
                client.setBottom(client.bottom() - w->height());
                break;
            case TAlign::alLeft:
                Place(w, QRect(client.left(), client.top(), w->width(), client.height()));
                client.setLeft(client.left() + w->width());
                break;
            case TAlign::alRight:
                Place(w, QRect(client.right() + 1 - w->width(), client.top(), w->width(), client.height()));
                client.setRight(client.right() - w->width());
                break;
            case TAlign::alClient:
                clients.push_back(c);
                break;
            case TAlign::alNone: {
                if (c->parentDesign_.isEmpty() && c->design_.isNull()) break;
                const int dw = ps.width() - c->parentDesign_.width();
                const int dh = ps.height() - c->parentDesign_.height();
                QRect r = c->design_;
                const unsigned a = c->anchors_;
                if ((a & akLeft) && (a & akRight)) r.setWidth(r.width() + dw);
                else if (a & akRight) r.moveLeft(r.left() + dw);
                if ((a & akTop) && (a & akBottom)) r.setHeight(r.height() + dh);
                else if (a & akBottom) r.moveTop(r.top() + dh);
                Place(w, r);
                break;
            }
        }
    }
    for (TControl* c : clients) Place(c->self_, client.normalized());
}

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* parent)
    : QWidget(parent), TControl(this), color_(QGuiApplication::palette().color(QPalette::Button)) {
    UpdateMargins();
}

void TPanel::SetColor(const QColor& c) {
    color_ = c;
    update();
}

void TPanel::SetBevels(TBevelCut outer, TBevelCut inner, int width) {
    outer_ = outer;
    inner_ = inner;
    bevelWidth_ = width;
    UpdateMargins();
    Realign(this);
    update();
}

void TPanel::UpdateMargins() {
    const int m = (outer_ != TBevelCut::bvNone ? bevelWidth_ : 0) + (inner_ != TBevelCut::bvNone ? bevelWidth_ : 0);
    setContentsMargins(m, m, m, m);
}

namespace {
void DrawBevel(QPainter& p, QRect& r, TBevelCut cut, int width, const QColor& face) {
    if (cut == TBevelCut::bvNone) return;
    const QPalette pal = QGuiApplication::palette();
    QColor topLeft = face, bottomRight = face;
    if (cut == TBevelCut::bvLowered) {
        topLeft = pal.color(QPalette::Dark);
        bottomRight = pal.color(QPalette::Light);
    } else if (cut == TBevelCut::bvRaised) {
        topLeft = pal.color(QPalette::Light);
        bottomRight = pal.color(QPalette::Dark);
    }
    // Top and left in the first colour, then right and bottom in the second
    // over the two corners they share, each line on device pixels.
    for (int i = 0; i < width; ++i) {
        FillDevicePixels(p, QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        FillDevicePixels(p, QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        FillDevicePixels(p, QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        FillDevicePixels(p, QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}
}  // namespace

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    FillDevicePixels(p, rect(), color_);
    QRect r = rect();
    DrawBevel(p, r, outer_, bevelWidth_, color_);
    DrawBevel(p, r, inner_, bevelWidth_, color_);
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget* parent) : TCaptionControl(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetRightAligned(bool right) {
    right_ = right;
    setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
}

void TLabel::AdjustBounds() {
    if (!AutoSize) return;
    const QFontMetrics fm(font());
    const QSize s(fm.horizontalAdvance(text()), fm.height());
    const QRect g = geometry();
    // A right-aligned label grows and shrinks to the left.
    const int left = right_ ? g.left() + g.width() - s.width() : g.left();
    SetBounds(left, g.top(), s.width(), s.height());
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent) : QWidget(parent), TControl(this) { setMouseTracking(true); }

namespace {
// Reads a picture file or resource and hands it to use; false when it
// cannot be read.
template <class Use>
bool LoadPixmap(const QString& path, Use use) {
    QPixmap p;
    if (!p.load(path)) return false;
    use(p);
    return true;
}
}  // namespace

bool TImage::LoadPicture(const QString& path) {
    return LoadPixmap(path, [this](const QPixmap& p) { SetPicture(p); });
}

void TImage::SetPicture(const QPixmap& p) {
    picture_ = p;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (Stretch) p.drawPixmap(rect(), picture_);
    else p.drawPixmap(0, 0, picture_);
}

void TImage::mousePressEvent(QMouseEvent* e) {
    const Qt::MouseButton button = e->button();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const QPoint pos = e->position().toPoint();
    SafeCall([&] {
        if (OnMouseDown) OnMouseDown(button, mods, pos.x(), pos.y());
    });
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const QPoint pos = e->position().toPoint();
    SafeCall([&] {
        if (OnMouseMove) OnMouseMove(buttons, mods, pos.x(), pos.y());
    });
}

// ---------------------------------------------------------- TSpeedButton

TSpeedButton::TSpeedButton(QWidget* parent) : TCaptionControl(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(this, &QToolButton::clicked, [this] {
        SafeCall([this] {
            if (OnClick) OnClick();
        });
    });
}

void TSpeedButton::Click() { click(); }

bool TSpeedButton::event(QEvent* e) {
    // The accelerator clicks at once (Qt's own animates the press first and
    // clicks a tenth of a second later).
    if (e->type() == QEvent::Shortcut && isEnabled()) {
        click();
        return true;
    }
    return QToolButton::event(e);
}

// ------------------------------------------------------- TPngSpeedButton

TPngSpeedButton::TPngSpeedButton(QWidget* parent) : TSpeedButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

bool TPngSpeedButton::LoadGlyph(const QString& path) {
    return LoadPixmap(path, [this](const QPixmap& p) { SetGlyph(p); });
}

void TPngSpeedButton::SetGlyph(const QPixmap& png) {
    setIcon(QIcon(png));
    setIconSize(png.deviceIndependentSize().toSize());
}

// ------------------------------------------------------------ window move

QRect WindowFrame(const QWidget* window) {
    const QRect inner = window->geometry();
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return inner;
    const QRect frame = window->frameGeometry();
    return frame.contains(inner) ? frame : inner;
}

#if QT_CONFIG(xcb)
namespace {

// X11: a release of the button that reaches the window after its move was
// asked for came before the window manager took the pointer (a click): the
// EWMH has the client cancel the move then (_NET_WM_MOVERESIZE_CANCEL), or
// the window would follow the pointer with no button held until the next
// click. Qt sends that cancel only for a release it reads from the server
// after the move was asked for, and misses a click's release that came in
// with the press. One per window, for the latest move; it goes at the next
// press or release.
class MoveCanceller : public QObject {
public:
    explicit MoveCanceller(QWindow* window) : QObject(window) {
        setObjectName(QStringLiteral("vcl_move_canceller"));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Cancel(static_cast<QWindow*>(watched));
            deleteLater();
        } else if (e->type() == QEvent::MouseButtonPress) {
            deleteLater();
        }
        return false;
    }

private:
    static void Cancel(QWindow* window) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        const auto win = static_cast<xcb_window_t>(window->winId());
        static constexpr char kName[] = "_NET_WM_MOVERESIZE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
        if (atom && tree) {
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = win;
            ev.type = atom->atom;
            ev.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
            ev.data.data32[4] = 1;   // from an application
            xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
            xcb_flush(c);
        }
        std::free(atom);
        std::free(tree);
    }
};

}  // namespace
#endif

bool StartWindowMove(QWidget* w) {
    if (!w || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
    QWindow* handle = w->window()->windowHandle();
    if (!handle || !handle->startSystemMove()) return false;
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        delete handle->findChild<QObject*>(QStringLiteral("vcl_move_canceller"), Qt::FindDirectChildrenOnly);
        new MoveCanceller(handle);
    }
#endif
    return true;
}

}  // namespace vcl
