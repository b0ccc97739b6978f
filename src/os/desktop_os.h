#pragma once
// Our layer in place of the desktop calls the subsystems make of the system:
// the clipboard's text, synthetic keys and the keyboard's modifier state, the
// focused window (and giving it the focus back), the pointer and the text
// caret. Monitors and windows are the shell's (shell/shell.h). The X11
// implementation is in x11/; FakeDesktopOs (fake_desktop_os.h) is the test
// double.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"
#include "os/modifiers.h"

namespace dorva::os {

// A point in physical pixels of the desktop: the one coordinate space that
// holds every monitor (negative left of or above the primary one).
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The application window that has the keyboard focus.
struct ForegroundWindow {
    std::string title;          // UTF-8, invalid bytes replaced; empty when it has none
    std::string class_name;     // its window class; empty when it names none
    std::string instance_name;  // the instance name of its class hint; empty when it names none
    bool operator==(const ForegroundWindow&) const = default;
};

// A top-level window by the system's own id (an X window id).
using WindowId = std::uint64_t;

// The top-level window with the keyboard focus, as a paste needs it: which
// one, whether this program made it, and the system's clock when it was seen.
struct FocusedWindow {
    WindowId id = 0;
    bool ours = false;
    std::uint64_t seen_at = 0;  // the system's own time (X server ms), for activating it later
    bool operator==(const FocusedWindow&) const = default;
};

// Where pasted text is taken from: the clipboard (Ctrl+V) or the primary
// selection (what terminals paste with Shift+Insert).
enum class Selection { Clipboard, Primary };

// The clipboard while it is open. Only the thread that opened it uses it, and
// destroying it closes the clipboard. Text crosses it as UTF-8 only.
class OpenClipboard {
public:
    virtual ~OpenClipboard() = default;
    // Drops whatever the clipboard holds.
    virtual Status empty() = 0;
    // Makes the text the selection's only content in one step (no other
    // program ever sees it empty in between); we own it until another program
    // takes it. Fails when the system did not make us its owner.
    virtual Status set_text(std::string_view utf8_text, Selection which) = 0;
    // The selection's text as its owner serves it now: the bytes may be
    // invalid UTF-8 (the caller checks). None when it holds no text.
    virtual Outcome<std::optional<std::string>> text(Selection which) = 0;
};

// The keys physically held down at one moment.
struct HeldKeys {
    unsigned modifiers = 0;  // Modifier bits
    bool key = false;        // the key asked about
    bool operator==(const HeldKeys&) const = default;
};

inline constexpr const char* kKeystrokeTakenByHotkey = "the paste keystroke was taken by our own hotkey";

class DesktopOs {
public:
    virtual ~DesktopOs() = default;

    // One attempt to open the clipboard; fails when another holds it or it
    // cannot be reached. Retrying is the caller's rule.
    virtual Outcome<std::unique_ptr<OpenClipboard>> open_clipboard() = 0;

    // One Ctrl+V to the window with the keyboard focus, as one batch of four
    // key events. Both senders fail with kKeystrokeTakenByHotkey when one of
    // our own global shortcuts took the keys instead (a modifier went down as
    // they were sent): nothing reached the window then.
    virtual Status send_paste_keystroke() = 0;
    // The same four events (Ctrl down, V down, V up, Ctrl up) one at a time,
    // `gap` apart, for applications that miss a batch.
    virtual Status send_paste_keystroke_slowly(std::chrono::milliseconds gap) = 0;
    // Shift+Insert as one batch: terminals paste with it (Ctrl+V reaches them
    // as the control character ^V).
    virtual Status send_terminal_paste_keystroke() = 0;
    // The modifier keys physically held down now, and whether `key` (a
    // shortcut's lower-case key name, see Shortcut::key; empty: none) is down
    // with them.
    virtual Outcome<HeldKeys> held_keys(std::string_view key) = 0;

    // Fails when no window has the focus or it cannot be read.
    virtual Outcome<ForegroundWindow> foreground_window() = 0;
    // Fails when no window has the focus or it cannot be read.
    virtual Outcome<FocusedWindow> focused_window() = 0;
    // False once the window is gone (closed).
    virtual bool window_exists(WindowId window) = 0;
    // Gives the window the keyboard focus again: asks the window manager, as
    // the user's action at `user_time` (a FocusedWindow::seen_at), and sets
    // the input focus itself where no window manager does it. Succeeds once
    // the window has the focus; fails when it does not take it within a short
    // time.
    virtual Status activate_window(WindowId window, std::uint64_t user_time) = 0;
    virtual Outcome<ScreenPoint> pointer_position() = 0;
    // The system's id of the monitor nearest the point (for log lines).
    virtual Outcome<std::uint64_t> monitor_at(ScreenPoint point) = 0;
    // The focused application's text caret; fails when that application does
    // not tell where it is within a short time.
    virtual Outcome<ScreenPoint> caret_position() = 0;
};

// The process-wide layer; installed once at start (tests install a fake).
DesktopOs& desktop();
void install_desktop(DesktopOs* layer);

}  // namespace dorva::os
