#include "os/x11/x11_desktop_os.h"

#include <mutex>

// XTest needs Xlib's own Status macro while it is read; ours comes back after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace dorva::os {

namespace {

class X11DesktopOs : public DesktopOs {
public:
    ~X11DesktopOs() override {
        if (display_) XCloseDisplay(display_);
    }

    dorva::Status send_paste_keystroke() override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Status::fail("Failed to send paste keystroke");
        KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
        KeyCode v = XKeysymToKeycode(display_, XK_v);
        if (!ctrl || !v) return dorva::Status::fail("Failed to send paste keystroke");
        bool sent = XTestFakeKeyEvent(display_, ctrl, True, CurrentTime) &&
                    XTestFakeKeyEvent(display_, v, True, CurrentTime) &&
                    XTestFakeKeyEvent(display_, v, False, CurrentTime) &&
                    XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
        XFlush(display_);
        return sent ? dorva::Status::ok() : dorva::Status::fail("Failed to send paste keystroke");
    }

private:
    // Opened on first use, so the program starts without a display too.
    bool open() {
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            int event_base, error_base, major, minor;
            if (display_ && !XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
                XCloseDisplay(display_);
                display_ = nullptr;
            }
        }
        return display_ != nullptr;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<DesktopOs> make_x11_desktop_os() { return std::make_unique<X11DesktopOs>(); }

}  // namespace dorva::os
