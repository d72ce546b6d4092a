#include "platform/vcl/DialogCaption.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <qdrawutil.h>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

namespace {

constexpr int kEdge = 1;       // the line round the dialog
constexpr int kTextInset = 6;  // from the bar's ends to the title
constexpr int kButtonGap = 2;  // between the close box and the bar's end

// The close box: a raised button face with a cross, as a classic caption
// button. It takes no focus, so the dialog's default button keeps it.
class CloseBox : public QAbstractButton {
public:
    explicit CloseBox(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("closeButton"));
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QCoreApplication::translate("QMdiSubWindow", "Close"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        const QBrush face = pal.button();
        qDrawWinButton(&p, rect(), pal, isDown(), &face);
        // The cross, two pixels thick, inside the bevel; one pixel lower
        // and to the right while pressed.
        const int shift = isDown() ? 1 : 0;
        const int side = std::min(width(), height()) - 8;
        if (side < 2) return;
        const QRectF box(QPointF((width() - side) / 2.0 + shift, (height() - side) / 2.0 + shift),
                         QSizeF(side, side));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText), 2,
                      Qt::SolidLine, Qt::FlatCap));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.topRight());
    }
};

int CloseBoxHeight(int bar) { return std::max(bar - 6, 8); }
int CloseBoxWidth(int bar) { return CloseBoxHeight(bar) + 2; }

}  // namespace

DialogCaption::DialogCaption(QWidget* dialog, bool closeButton) : QWidget(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("caption"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The bar moves its window the way the main window's header does.
    WatchWindowGrip();
    if (closeButton) {
        auto* box = new CloseBox(this);
        connect(box, &QAbstractButton::clicked, dialog, &QWidget::close);
        close_ = box;
    }
    const int bar = BarHeight(TitleFont());
    dialog->setContentsMargins(kEdge, kEdge + bar, kEdge, kEdge);
    dialog->installEventFilter(this);
    Place();
}

QFont DialogCaption::TitleFont() const {
    QFont f = QApplication::font();
    f.setBold(true);
    return f;
}

int DialogCaption::BarHeight(const QFont& titleFont) {
    return QFontMetrics(titleFont).height() + 8;
}

int DialogCaption::NeededWidth() const {
    const QFontMetricsF fm(TitleFont());
    const int text = static_cast<int>(std::ceil(fm.horizontalAdvance(dialog_->windowTitle())));
    const int bar = BarHeight(TitleFont());
    const int button = close_ ? CloseBoxWidth(bar) + kButtonGap : 0;
    return 2 * kEdge + kTextInset + text + kTextInset + button;
}

QRect DialogCaption::TitleRect() const {
    const int right = close_ ? close_->x() : width();
    return QRect(kTextInset, 0, std::max(0, right - 2 * kTextInset), height());
}

void DialogCaption::Place() {
    const int bar = BarHeight(TitleFont());
    setGeometry(kEdge, kEdge, std::max(0, dialog_->width() - 2 * kEdge), bar);
    if (close_) {
        const int h = CloseBoxHeight(bar), w = CloseBoxWidth(bar);
        close_->setGeometry(width() - kButtonGap - w, (bar - h) / 2, w, h);
    }
    raise();
}

bool DialogCaption::eventFilter(QObject* watched, QEvent* e) {
    if (watched != dialog_) return false;
    switch (e->type()) {
        case QEvent::Resize: Place(); break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange: update(); break;
        case QEvent::Paint: {
            // The dialog's edge; the dialog itself paints nothing of its own,
            // its contents lie inside the edge.
            QPainter p(dialog_);
            const QColor c = dialog_->palette().color(QPalette::Shadow);
            const int w = dialog_->width(), h = dialog_->height();
            FillDevicePixels(p, QRect(0, 0, w, kEdge), c);
            FillDevicePixels(p, QRect(0, h - kEdge, w, kEdge), c);
            FillDevicePixels(p, QRect(0, 0, kEdge, h), c);
            FillDevicePixels(p, QRect(w - kEdge, 0, kEdge, h), c);
            break;
        }
        default: break;
    }
    return false;
}

void DialogCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // Active: the selection's colours, as a caption in focus; else greyed.
    const bool active = dialog_->isActiveWindow();
    FillDevicePixels(p, rect(), active ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Dark));
    p.setPen(active ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::Light));
    p.setFont(TitleFont());
    p.drawText(TitleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownTitle());
}

QString DialogCaption::ShownTitle() const {
    return QFontMetrics(TitleFont()).elidedText(dialog_->windowTitle(), Qt::ElideRight, TitleRect().width());
}

void DialogCaption::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) StartWindowMove(this);
}

}  // namespace vcl
