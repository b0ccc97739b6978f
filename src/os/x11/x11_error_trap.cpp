#include "os/x11/x11_error_trap.h"

namespace dorva::os::x11 {

namespace {

// The handler is process-wide in Xlib, so one trap at a time.
std::mutex trap_mutex;
Display* trapped_display = nullptr;
int first_error = Success;
XErrorHandler outer_handler = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    if (display == trapped_display) {
        if (first_error == Success) first_error = event->error_code;
        return 0;
    }
    // Another connection's error is not ours to swallow.
    return outer_handler ? outer_handler(display, event) : 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : lock_(trap_mutex), display_(display) {
    XSync(display_, False);  // earlier requests' errors are not this trap's
    trapped_display = display_;
    first_error = Success;
    previous_ = XSetErrorHandler(on_error);
    outer_handler = previous_;
}

int ErrorTrap::finish() {
    if (!finished_) {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        trapped_display = nullptr;
        finished_ = true;
        result_ = first_error;
        lock_.unlock();  // the next trap may start at once
    }
    return result_;
}

ErrorTrap::~ErrorTrap() { finish(); }

}  // namespace dorva::os::x11
