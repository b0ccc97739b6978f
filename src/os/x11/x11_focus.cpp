// Xutil needs Xlib's own Status macro while it is read.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include "os/x11/x11_focus.h"

#include <unistd.h>

#include <string>
#include <thread>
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

// A property that holds one 32-bit item of the type (a window, a cardinal).
std::optional<unsigned long> property_item(Display* display, Window window, const char* name, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format, &count, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<unsigned long> item;
    // Xlib hands 32-bit items over as longs.
    if (data && actual_type == type && format == 32 && count == 1) item = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return item;
}

std::optional<Window> active_window(Display* display, Window root) {
    auto window = property_item(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!window || *window == None) return std::nullopt;
    return static_cast<Window>(*window);
}

// A window manager that keeps the EWMH promises: its check window names itself.
bool window_manager_runs(Display* display, Window root) {
    ErrorTrap trap(display);
    auto check = property_item(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    bool runs = check && property_item(display, static_cast<Window>(*check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return trap.finish() == Success && runs;
}

// Waits, at most until the deadline, for the window to hold the focus; each
// look takes its own error trap, as the trap is one for the whole process.
bool focus_arrives(Display* display, Window window, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (focused_top_level(display) == window) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

bool made_by_this_process(Display* display, Window window) {
    ErrorTrap trap(display);
    auto pid = property_item(display, window, "_NET_WM_PID", XA_CARDINAL);
    return trap.finish() == Success && pid && *pid == static_cast<unsigned long>(::getpid());
}

bool window_exists(Display* display, Window window) {
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    bool found = XGetWindowAttributes(display, window, &attributes) != 0;
    return trap.finish() == Success && found;
}

dorva::Status activate_window(Display* display, Window window, Time user_time, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    Window root = DefaultRootWindow(display);
    if (window_manager_runs(display, root)) {
        // Source 2: the request stands for the user's own action (the press
        // into that window), so a window manager that guards against focus
        // stealing still honours it.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = static_cast<long>(user_time);
        event.xclient.data.l[2] = static_cast<long>(active_window(display, root).value_or(None));
        ErrorTrap trap(display);
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        if (trap.finish() == Success && focus_arrives(display, window, Clock::now() + bound))
            return dorva::Status::ok();
    }
    {
        ErrorTrap trap(display);
        // The press's time would be older than the click that moved the focus
        // since, and the server ignores a focus change older than the last one.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        if (trap.finish() != Success) return dorva::Status::fail("the window cannot take the focus");
    }
    if (focus_arrives(display, window, Clock::now() + bound)) return dorva::Status::ok();
    return dorva::Status::fail("the window did not take the focus");
}

}  // namespace dorva::os::x11
