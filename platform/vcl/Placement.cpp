#include "platform/vcl/Placement.h"

#include <algorithm>

namespace vcl {

QPoint CentredOnDesktop(const QRect& desktop, const QRect& available, const QSize& size) {
    int x = desktop.x() + (desktop.width() - size.width()) / 2;
    int y = desktop.y() + (desktop.height() - size.height()) / 2;
    if (available.isEmpty()) return {x, y};
    // Right end first, then left: too wide, the right end (the buttons) wins.
    x = std::max(std::min(x, available.x() + available.width() - size.width()), available.x());
    if (size.width() > available.width()) x = available.x() + available.width() - size.width();
    // Top last: too tall, the top edge stays on the area.
    y = std::max(std::min(y, available.y() + available.height() - size.height()), available.y());
    return {x, y};
}

}  // namespace vcl
