#pragma once
// Catches the X errors that requests on one display cause, instead of Xlib's
// default of printing them and ending the process. Errors arrive
// asynchronously, so finish() syncs with the server before it answers.
#include "os/x11/x11_headers.h"

#include <mutex>

namespace dorva::os::x11 {

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to handle every request so far, then ends the trap;
    // the first error's code (BadAccess, ...) or Success.
    int finish();

private:
    std::unique_lock<std::mutex> lock_;
    Display* display_;
    XErrorHandler previous_;
    bool finished_ = false;
    int result_ = Success;
};

}  // namespace dorva::os::x11
