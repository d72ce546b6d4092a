/*
 * Dialog frames are requested in two layers: Qt window flags, which work on every platform, and
 * X11 properties written and read directly over the application's own xcb connection. The X11
 * functions first obtain that connection, and a null one makes them return without effect or with
 * zero margins. Atoms are then looked up by name, with a server round trip for each. Asking for
 * the frame's size is a message to the window manager followed by polling, so that call can block
 * its thread for about a quarter of a second.
 */
#include "platform/vcl/DialogFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace vcl {

// CustomizeWindowHint switches off Qt's default title bar hints, so the window gets just the ones
// listed here.
Qt::WindowFlags DialogFlags(bool closeButton) {
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return f;
}

// The allowance scales with the font: at a line height of 16, a 200 pixel title gives 200 + 64 =
// 264.
int TitleBarWidth(const QWidget* dialog) {
    QFont f = QApplication::font();
    f.setBold(true);
    const QFontMetrics fm(f);
    // The frame's icon and close button are about a line high each, with
    // the bar's ends beside them.
    return fm.horizontalAdvance(dialog->windowTitle()) + 4 * fm.height();
}

#if QT_CONFIG(xcb)
namespace {

// xcb hands out replies allocated with malloc, so the unique_ptrs holding them need free rather
// than delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// The 0 passed for only_if_exists makes the server create an unknown name, so XCB_ATOM_NONE comes
// back just when the request itself fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, Free> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Whether the window manager running on root says it answers the request.
bool Supported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t what) {
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    std::unique_ptr<xcb_get_property_reply_t, Free> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    // A property that is not set comes back as a reply with format 0, which counts as unsupported.
    if (!r || r->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes, and each atom takes four.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    return std::find(atoms, atoms + n, what) != atoms + n;
}

xcb_connection_t* Connection(const QWidget* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t kHintsFunctions = 1u << 0, kHintsDecorations = 1u << 1;
constexpr uint32_t kFuncMove = 1u << 2, kFuncClose = 1u << 5;
constexpr uint32_t kDecorBorder = 1u << 1, kDecorTitle = 1u << 3, kDecorMenu = 1u << 4;

}  // namespace
#endif

void AskDialogFrame(QWidget* dialog, bool closeButton) {
#if QT_CONFIG(xcb)
    xcb_connection_t* c = Connection(dialog);
    if (!c) return;
    const xcb_atom_t hints = Atom(c, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) return;
    // With a close button the functions field is 4 | 32 = 36, without one 4; the decorations field
    // is 2 | 8 | 16 = 26 either way.
    const uint32_t value[5] = {kHintsFunctions | kHintsDecorations, kFuncMove | (closeButton ? kFuncClose : 0u),
                               kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(dialog->winId()), hints, hints, 32, 5,
                        value);
    // No reply is awaited here, so the buffered request has to be pushed out explicitly.
    xcb_flush(c);
#else
    (void)dialog;
    (void)closeButton;
#endif
}

QMargins FrameExtentsBeforeMap(QWidget* window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* c = Connection(window);
    if (!c) return {};
    const auto win = static_cast<xcb_window_t>(window->winId());
    // The tree is queried only to learn the root window of the screen this window is on.
    std::unique_ptr<xcb_query_tree_reply_t, Free> tree(xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr));
    if (!tree) return {};
    const xcb_window_t root = tree->root;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    // Without this check, a window manager that never answers would cost the full wait below.
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !Supported(c, root, request)) return {};

    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = request;
    // The event goes to the root with the substructure masks because that is where a window
    // manager listens for client requests.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    // The window manager sets the property on the window in answer; it
    // usually has within a round trip or two.
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(250);
    do {
        std::unique_ptr<xcb_get_property_reply_t, Free> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, win, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // Four 32-bit values make 16 bytes; until the answer arrives the property is normally
        // absent and the loop goes on.
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
            // left, right, top, bottom, in device pixels.
            const double s = window->devicePixelRatioF();
            // At a scale of 1.5, a 36 pixel title bar becomes 24 logical pixels.
            auto px = [s](uint32_t d) { return static_cast<int>(std::lround(d / s)); };
            // QMargins takes left, top, right, bottom, hence the index order 0, 2, 1, 3.
            return QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));
        }
        std::this_thread::sleep_for(milliseconds(2));
    } while (steady_clock::now() < until);
#else
    (void)window;
#endif
    return {};
}

}  // namespace vcl
