/*
 * Holds the process-wide shell pointer and renders tray events as text. The pointer is atomic, so
 * threads can fetch it while it is set, but it is not owned: the installed object must outlive its
 * users.
 */
#include "shell/shell.h"

#include <atomic>
#include <stdexcept>

namespace dorva::shell {

namespace {
std::atomic<Shell*> installed{nullptr};

const char* button_name(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return "Left";
        case MouseButton::Right: return "Right";
        case MouseButton::Middle: return "Middle";
    }
    return "?";
}
}  // namespace

// Throws before install() or after install(nullptr), so callers need no null check.
Shell& current() {
    Shell* s = installed.load();
    if (!s) throw std::logic_error("no shell installed");
    return *s;
}

void install(Shell* shell) { installed.store(shell); }

std::string TrayIconEvent::debug() const {
    switch (kind) {
        case Kind::Click:
            return std::string("Click { button: ") + button_name(button) +
                   ", button_state: " + (state == ButtonState::Up ? "Up" : "Down") + " }";
        case Kind::DoubleClick: return std::string("DoubleClick { button: ") + button_name(button) + " }";
        case Kind::Enter: return "Enter";
        case Kind::Move: return "Move";
        case Kind::Leave: return "Leave";
    }
    return "?";
}

}  // namespace dorva::shell
