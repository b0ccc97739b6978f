/*
 * Locates the text caret, or the mouse pointer in its place. The caret lookup falls back to the
 * pointer when there is no foreground window, when the caret query fails and when the reported
 * position is unusable, and it logs which of these happened. The pointer lookup has no further
 * fallback, so its failure is what callers get.
 */
#include "desktop/cursor_position.h"

#include <cstdio>
#include <string>

#include "common/log.h"

namespace dorva::desktop {

namespace {

std::string point_text(os::ScreenPoint p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

std::string hex(std::uint64_t value) {
    char buffer[32];
    // %llx needs exactly an unsigned long long, which std::uint64_t is not on every platform,
    // hence the cast.
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace

Outcome<os::ScreenPoint> get_mouse_cursor_position() {
    auto pointer = os::desktop().pointer_position();
    if (!pointer) return Outcome<os::ScreenPoint>::fail("Failed to get cursor position");
    // The monitor only goes into the log line.
    auto monitor = os::desktop().monitor_at(pointer.value());
    // A failed monitor lookup is logged as 0x0 and does not fail the call.
    log::out("🖱️ Cursor position: " + point_text(pointer.value()) +
             ", Monitor: " + hex(monitor ? monitor.value() : 0));
    return pointer;
}

Outcome<os::ScreenPoint> get_text_caret_position() {
    if (!os::desktop().foreground_window()) {
        log::out("⚠️ No foreground window found, falling back to mouse cursor");
        return get_mouse_cursor_position();
    }
    auto caret = os::desktop().caret_position();
    if (!caret) {
        log::out("⚠️ Text cursor detection failed, falling back to mouse cursor");
        return get_mouse_cursor_position();
    }
    log::out("🎯 Text cursor position: " + point_text(caret.value()) + " via the accessibility bus");
    // A caret at or above the top edge is what applications without one report.
    if (caret.value().y <= 0) {
        // Only y is tested: a caret at (300, 0) ends here, one at (0, 300) is returned.
        log::out("⚠️ Invalid cursor position detected: " + point_text(caret.value()) +
                 ", falling back to mouse cursor");
        return get_mouse_cursor_position();
    }
    return caret;
}

}  // namespace dorva::desktop
