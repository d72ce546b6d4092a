// Where a window centred on the desktop goes when the desktop's available
// area cannot hold it centred (the real window under a window manager is
// tests/e2e/lugar.sh).
#include <gtest/gtest.h>

#include "platform/vcl/Placement.h"

namespace {

TEST(CentradaNaAreaTrabalho, OTopoEOsBotoesFicamNaArea) {
    struct Case {
        const char* what;
        QRect desktop, available;
        QSize size;
        QPoint expected;
    } cases[] = {
        {"fits: the centre", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {800, 600}, {112, 84}},
        // 1920 x 1080 at 2x is 960 x 540 logical: centred, y would be -30.
        {"taller than the screen at 2x", {0, 0, 960, 540}, {0, 0, 960, 540}, {800, 600}, {80, 0}},
        {"taller, under a top panel", {0, 0, 960, 540}, {0, 24, 960, 516}, {800, 600}, {80, 24}},
        {"fits the screen but not beside the panel", {0, 0, 1024, 768}, {0, 200, 1024, 568}, {800, 600}, {112, 200}},
        {"a panel at the bottom pushes it up", {0, 0, 1024, 768}, {0, 0, 1024, 640}, {800, 600}, {112, 40}},
        {"a panel at the left pushes it right", {0, 0, 1024, 768}, {300, 0, 724, 768}, {800, 600}, {224, 84}},
        {"wider than the area: the right end stays", {0, 0, 640, 480}, {0, 0, 640, 480}, {800, 600}, {-160, 0}},
        {"a desktop that does not start at 0", {-1024, 0, 2048, 768}, {-1024, 0, 2048, 768}, {800, 600}, {-400, 84}},
        {"no available area known: the centre", {0, 0, 960, 540}, {}, {800, 600}, {80, -30}},
    };
    for (const Case& c : cases) {
        const QPoint p = vcl::CentredOnDesktop(c.desktop, c.available, c.size);
        EXPECT_EQ(p, c.expected) << c.what << ": " << p.x() << "," << p.y();
        if (c.available.isEmpty()) continue;
        // The top edge, both ends of it when the width allows, on the area.
        EXPECT_GE(p.y(), c.available.top()) << c.what;
        EXPECT_LE(p.x() + c.size.width() - 1, c.available.right()) << c.what;
        if (c.size.width() <= c.available.width()) {
            EXPECT_GE(p.x(), c.available.left()) << c.what;
        }
    }
}

}  // namespace
