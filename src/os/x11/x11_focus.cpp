// Xutil needs Xlib's own Status macro while it is read.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include "os/x11/x11_focus.h"

#include <string>
#include <utility>

#include "common/utf8.h"
#include "os/x11/x11_error_trap.h"

namespace dorva::os::x11 {

namespace {

// A property's bytes when it has the given type (AnyPropertyType: any), else none.
std::optional<std::string> property_bytes(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::string> bytes;
    if (data && actual_type != None && format == 8) bytes.emplace(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return bytes;
}

std::optional<Window> active_window(Display* display, Window root) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_WINDOW, &actual_type, &format, &count, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<Window> window;
    if (data && actual_type == XA_WINDOW && format == 32 && count == 1) {
        Window w = *reinterpret_cast<Window*>(data);
        if (w != None) window = w;
    }
    if (data) XFree(data);
    return window;
}

bool has_class(Display* display, Window window) {
    return property_bytes(display, window, XA_WM_CLASS, XA_STRING).has_value();
}

// From the focused widget up to the first window that names its class (a
// top-level of the application), or the child of the root on the way.
std::optional<Window> top_level_of(Display* display, Window window, Window root) {
    Window top = window;
    while (window != None && window != root) {
        if (has_class(display, window)) return window;
        top = window;
        Window root_return = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) break;
        if (children) XFree(children);
        window = parent;
    }
    if (top == root || top == None) return std::nullopt;
    return top;
}

std::string title_of(Display* display, Window window) {
    if (auto name = property_bytes(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                   XInternAtom(display, "UTF8_STRING", False)))
        return utf8::lossy(*name);
    XTextProperty property{};
    std::string title;
    if (XGetWMName(display, window, &property) && property.value) {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list) {
            if (count > 0 && list[0]) title = list[0];
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    return utf8::lossy(title);
}

// The window's class proper ("libreoffice-writer", else its instance name)
// and its instance name ("st-256color", "emacs-gtk").
std::pair<std::string, std::string> class_and_instance_of(Display* display, Window window) {
    XClassHint hint{};
    std::string class_name, instance;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_name) instance = hint.res_name;
        class_name = hint.res_class && hint.res_class[0] ? hint.res_class : instance;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return {utf8::lossy(class_name), utf8::lossy(instance)};
}

}  // namespace

std::optional<Window> focused_top_level(Display* display) {
    // The window may go away while we look: its errors are caught, not fatal.
    ErrorTrap trap(display);
    Window root = DefaultRootWindow(display);
    std::optional<Window> found = active_window(display, root);
    if (!found) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus != None && focus != PointerRoot) found = top_level_of(display, focus, root);
    }
    if (trap.finish() != Success) return std::nullopt;
    return found;
}

ForegroundWindow describe_window(Display* display, Window window) {
    ErrorTrap trap(display);
    auto [class_name, instance] = class_and_instance_of(display, window);
    ForegroundWindow described{title_of(display, window), std::move(class_name), std::move(instance)};
    if (trap.finish() != Success) return {};
    return described;
}

}  // namespace dorva::os::x11
