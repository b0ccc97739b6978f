/*
 * Reads and writes window manager properties directly on a widget's X11 window, over the
 * connection Qt already holds. Both entry points fetch that connection, then look up property
 * names as atoms, and give up without an error when either is unavailable.
 */
#include "shell/qt/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dorva::shell::qt {

namespace {
// Waits for a server round trip. The 0 lets the server create an unknown name, so XCB_ATOM_NONE
// means the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

// Null when Qt runs on another platform. Qt owns the connection, so it must not be closed here.
xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
}  // namespace

void keep_out_of_taskbar(QWidget& window) {
    xcb_connection_t* connection = x11_connection();
    if (!connection) return;
    // On a window not yet mapped the client writes the state itself; Qt adds
    // its own states to what it finds there when it maps the window.
    const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
    // Appending keeps states already in the list; replacing would drop them.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
    // xcb buffers requests, so this one might otherwise wait unsent.
    xcb_flush(connection);
}

std::optional<QMargins> frame_extents(const QWidget& window) {
    xcb_connection_t* connection = x11_connection();
    // Unlike winId(), internalWinId() does not create a native window as a side effect.
    if (!connection || !window.internalWinId()) return std::nullopt;
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (!reply) return std::nullopt;
    std::optional<QMargins> margins;
    // Four 32-bit values; an absent property has format 0 and yields none.
    if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        // Left, right, top, bottom, in the server's pixels.
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const qreal ratio = window.devicePixelRatioF();
        const auto logical = [ratio](std::uint32_t px) { return qRound(px / ratio); };
        // QMargins takes left, top, right, bottom, hence the swapped indexes: 2, 2, 60, 4 at ratio
        // 2 becomes 1, 30, 1, 2.
        margins = QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
    }
    std::free(reply);
    return margins;
}

}  // namespace dorva::shell::qt
