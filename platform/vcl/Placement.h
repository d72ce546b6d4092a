#pragma once
// Where a window centred on the desktop goes: the centre of the whole
// desktop, moved as little as it takes to keep the top edge (a borderless
// window's title bar, its only handle, and its buttons at the right end) on
// the screen's available area. A window taller than that area keeps its top
// on it and loses its bottom; one wider keeps its right end (the buttons).
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vcl {

QPoint CentredOnDesktop(const QRect& desktop, const QRect& available, const QSize& size);

}  // namespace vcl
