#pragma once
// TDBGrid's row indicator: the vertical header with the current row's marker.
// Private to the grid: only DBGrid.cpp includes it.
#include <QHeaderView>
#include <QPainter>

#include "platform/vcl/DBGrids.h"

namespace vcl {

using datasnap::TClientDataSet;
using datasnap::TDataSetState;

class TIndicatorHeader : public QHeaderView {
public:
    explicit TIndicatorHeader(TDBGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}

    // The indicator has a fixed width and every row the same height: Qt's
    // own hint measures the sections' contents, row by row, at every change
    // of the row count.
    QSize sizeHint() const override { return QSize(width(), defaultSectionSize()); }

    // Repaints the line the marker was on and the cursor's line now: the
    // rest of the indicator is plain sections, which the cursor's moves and
    // the state's changes leave as they are.
    void UpdateMarker() {
        TClientDataSet* ds = grid_->DataSet();
        const int v = ds && ds->Active() ? ds->CurrentRow() - grid_->TopRow() : -1;
        if (markedLine_ >= 0 && markedLine_ < count()) viewport()->update(LineRect(markedLine_));
        if (v >= 0 && v < count() && v != markedLine_) viewport()->update(LineRect(v));
        markedLine_ = v;
    }

protected:
    // The marker is drawn over the finished sections: the style's section
    // painting leaves nothing drawn after it in paintSection on this Qt.
    void paintEvent(QPaintEvent* e) override {
        QHeaderView::paintEvent(e);
        TClientDataSet* ds = grid_->DataSet();
        if (!ds || !ds->Active()) return;
        const int row = ds->CurrentRow();
        const int v = row - grid_->TopRow();   // the cursor's line in the window
        if (row < 0 || v < 0 || v >= count()) return;
        const TRowIndicator marker = grid_->IndicatorFor(row);
        if (marker == riNone) return;
        const QRect rect = LineRect(v);
        QPainter painter(viewport());
        QPainter* p = &painter;
        p->setRenderHint(QPainter::Antialiasing, false);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPoint c = rect.center();
        if (marker == riCurrent) {
            // The current-row arrow.
            const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)};
            p->setPen(ink);
            p->setBrush(ink);
            p->drawPolygon(tri, 3);
        } else if (marker == riEdit) {
            // The I-beam of a row being edited.
            p->setPen(ink);
            p->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            p->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            p->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        } else {
            p->setPen(ink);
            p->setFont(grid_->font());
            p->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        }
    }

private:
    QRect LineRect(int v) const {
        return QRect(0, sectionViewportPosition(v), viewport()->width(), sectionSize(v));
    }
    TDBGrid* grid_;
    int markedLine_ = -1;   // the view line the marker was last asked on
};

}  // namespace vcl
