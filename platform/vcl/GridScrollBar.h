#pragma once
// TDBGrid's vertical scroll bar.
// Private to the grid: only DBGrid.cpp includes it.
#include <functional>

#include <QScrollBar>
#include <QWheelEvent>
#include <QStyleOptionSlider>

#include "platform/vcl/DBGrids.h"

namespace vcl {

// The grid's vertical bar, over the whole data set. It repaints only when
// what it shows changes: on a long list a row more or less seldom moves the
// slider by a pixel, and the style's bar costs as much to paint as a screen
// line of cells.
class TGridScrollBar : public QScrollBar {
public:
    explicit TGridScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}
    // The wheel over the bar works as over the grid's lines.
    std::function<void(QWheelEvent*)> OnWheel;

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (OnWheel) OnWheel(e);
        else QScrollBar::wheelEvent(e);
    }
    void sliderChange(SliderChange change) override {
        if (change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange) {
            if (Current() == shown_) return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override {
        shown_ = Current();
        QScrollBar::paintEvent(e);
    }

private:
    struct Look {
        QRect slider;
        bool atMin = false, atMax = false;
        bool operator==(const Look&) const = default;
    };
    Look Current() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    Look shown_;
};

}  // namespace vcl
