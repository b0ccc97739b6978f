#pragma once
// A desktop layer for tests: a clipboard in memory that another "program" can
// hold or fill, keystrokes counted, and the keyboard, foreground window,
// pointer and caret as the test sets them. Any operation can be made to fail.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/desktop_os.h"

namespace dorva::os {

class FakeDesktopOs : public DesktopOs {
public:
    Outcome<std::unique_ptr<OpenClipboard>> open_clipboard() override;
    Status send_paste_keystroke() override;
    Status send_paste_keystroke_slowly(std::chrono::milliseconds gap) override;
    Status send_terminal_paste_keystroke() override;
    Outcome<HeldKeys> held_keys(std::string_view key) override;
    Outcome<ForegroundWindow> foreground_window() override;
    Outcome<FocusedWindow> focused_window() override;
    bool window_exists(WindowId window) override;
    Status activate_window(WindowId window, std::uint64_t user_time) override;
    Outcome<ScreenPoint> pointer_position() override;
    Outcome<std::uint64_t> monitor_at(ScreenPoint point) override;  // 0x1 left of x = 1920, else 0x2
    Outcome<ScreenPoint> caret_position() override;

    // Makes an operation fail with the error, `times` times from now (-1: until
    // cleared with times 0). Operations: the method names above, and
    // "clipboard.empty", "clipboard.set_text", "clipboard.text" (and
    // "clipboard.set_primary", "clipboard.primary" for the primary selection)
    // for the open clipboard's steps.
    void fail_operation(const std::string& operation, std::string error, int times = -1);
    void fail_paste(std::string error) { fail_operation("send_paste_keystroke", std::move(error)); }

    // The clipboard's content as another program left it (any bytes); none: no text.
    void set_clipboard(std::optional<std::string> bytes);
    std::optional<std::string> clipboard() const;
    std::optional<std::string> primary() const;
    // Another program takes the clipboard over with its own text right after
    // each of our next `times` writes to it (-1: every one).
    void take_over_after_writes(std::string other_text, int times);
    bool clipboard_open() const;  // an OpenClipboard is alive now
    void set_held_modifiers(unsigned modifier_bits);
    void set_held_key(std::string key);  // a shortcut's key name down with them; empty: none
    void set_foreground_window(std::optional<ForegroundWindow> window);  // none: no window has the focus
    // The desktop's top-level windows: open ones (ours or another program's)
    // and which has the focus (none: no window has it). The clock of
    // FocusedWindow::seen_at goes up by one at every look.
    void open_window(WindowId window, bool ours);
    void close_window(WindowId window);
    void set_focused_window(std::optional<WindowId> window);
    // Each activation asked for: the window and the user time it came with.
    std::vector<std::pair<WindowId, std::uint64_t>> activations() const;
    void set_pointer_position(ScreenPoint point);
    void set_caret_position(std::optional<ScreenPoint> point);  // none: the application tells nothing

    int pastes() const;                                          // batches sent
    int terminal_pastes() const;                                 // Shift+Insert batches sent
    std::vector<std::chrono::milliseconds> slow_pastes() const;  // the gap of each one-at-a-time send
    std::vector<std::string> calls() const;                      // "open_clipboard", "clipboard.set_text", ... in order

private:
    class Clipboard;
    // Records the call; the error when it is set to fail now.
    std::optional<std::string> record(const std::string& operation);

    mutable std::mutex mutex_;
    struct Failure {
        std::string error;
        int times;
    };
    std::map<std::string, Failure> failures_;
    std::vector<std::string> calls_;
    std::optional<std::string> clipboard_;
    std::optional<std::string> primary_;
    struct TakeOver {
        std::string text;
        int times = 0;
    } take_over_;
    bool clipboard_open_ = false;
    unsigned held_ = 0;
    std::string held_key_;
    std::optional<ForegroundWindow> foreground_;
    std::map<WindowId, bool> windows_;  // open windows, and whether each is ours
    std::optional<WindowId> focused_;
    std::uint64_t window_clock_ = 0;
    std::vector<std::pair<WindowId, std::uint64_t>> activations_;
    ScreenPoint pointer_;
    std::optional<ScreenPoint> caret_;
    int pastes_ = 0;
    int terminal_pastes_ = 0;
    std::vector<std::chrono::milliseconds> slow_pastes_;
};

}  // namespace dorva::os
