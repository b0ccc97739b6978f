#pragma once
// Our synthetic keys must never count as the user's hotkey. A Ctrl+V sent
// while a modifier goes down is, to the server, that modifier plus Ctrl+V:
// with Alt it is Ctrl+Alt+V, and our own passive grab takes it instead of the
// focused window. The keystroke senders mark the time their keys are out; the
// global shortcuts swallow a grabbed press that comes then and say so.
#include <functional>

#include "os/x11/x11_headers.h"

namespace dorva::os::x11 {

// A shortcut connection's check: reads that connection up to the present (a
// round trip, so every event the sent keys caused is in) and answers whether
// one of its grabs took a marked key since its last check.
using GrabbedKeysCheck = std::function<bool()>;
// Each connection adds its check while it is up; the removal waits for a
// check under way to end.
void add_grabbed_keys_check(const void* owner, GrabbedKeysCheck check);
void remove_grabbed_keys_check(const void* owner);

// True while synthetic keys are out; read by the shortcut connections' threads.
bool synthetic_keys_out();

// Runs `send` (synthetic key events on `display`) with the keys marked, waits
// until the server has processed them, and answers whether one of our own
// grabs took any. One sender at a time.
bool send_marked_keys(Display* display, const std::function<void()>& send);

}  // namespace dorva::os::x11
