#include "os/x11/x11_desktop_os.h"

#include <mutex>
#include <string>

// XTest needs Xlib's own Status macro while it is read; ours comes back after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace dorva::os {

namespace {

// Said by the parts of the layer that are not built yet.
std::string not_yet(const char* what) { return std::string(what) + " is not available yet on X11"; }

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

    dorva::Outcome<std::unique_ptr<OpenClipboard>> open_clipboard() override {
        return dorva::Outcome<std::unique_ptr<OpenClipboard>>::fail(not_yet("the clipboard"));
    }
    dorva::Status send_paste_keystroke_slowly(std::chrono::milliseconds) override {
        return dorva::Status::fail(not_yet("the one-at-a-time paste keystroke"));
    }
    dorva::Outcome<unsigned> held_modifiers() override {
        return dorva::Outcome<unsigned>::fail(not_yet("the keyboard's modifier state"));
    }
    dorva::Outcome<ForegroundWindow> foreground_window() override {
        return dorva::Outcome<ForegroundWindow>::fail(not_yet("the foreground window"));
    }
    dorva::Outcome<ScreenPoint> pointer_position() override {
        return dorva::Outcome<ScreenPoint>::fail(not_yet("the pointer position"));
    }
    dorva::Outcome<ScreenPoint> caret_position() override {
        return dorva::Outcome<ScreenPoint>::fail(not_yet("the text caret"));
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
