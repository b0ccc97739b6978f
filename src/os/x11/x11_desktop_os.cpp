#include "os/x11/x11_desktop_os.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// XTest and XRandR need Xlib's own Status macro while they are read.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Status

#include "os/x11/x11_caret.h"
#include "os/x11/x11_focus.h"
#include "os/x11/x11_grabbed_keys.h"
#include "os/x11/x11_headers.h"
#include "os/x11/x11_keys.h"
#include "os/x11/x11_selection.h"
#include "os/x11/x11_synthetic_keys.h"

namespace dorva::os {

namespace {

// How long the clipboard's owner may take to hand over its text.
constexpr std::chrono::milliseconds kSelectionAnswerBound{1000};
// How long a window may take to come back to the focus when asked.
constexpr std::chrono::milliseconds kActivationBound{1000};
// How long the server may take to tell its time.
constexpr std::chrono::milliseconds kServerTimeBound{500};
// How long the focused application may take to tell its caret.
constexpr std::chrono::milliseconds kCaretBound{500};

class X11DesktopOs;

// The clipboard while one caller has it open: writes go to the owner that
// serves them, reads come from the selection.
class X11OpenClipboard : public OpenClipboard {
public:
    X11OpenClipboard(X11DesktopOs& layer) : layer_(layer) {}
    ~X11OpenClipboard() override;
    dorva::Status empty() override;
    dorva::Status set_text(std::string_view utf8_text, Selection which) override;
    dorva::Outcome<std::optional<std::string>> text(Selection which) override;

private:
    X11DesktopOs& layer_;
};

class X11DesktopOs : public DesktopOs {
public:
    explicit X11DesktopOs(std::unique_ptr<ClipboardOwner> owner) : owner_(std::move(owner)) {}
    ~X11DesktopOs() override {
        if (display_) XCloseDisplay(display_);
    }

    dorva::Outcome<std::unique_ptr<OpenClipboard>> open_clipboard() override {
        using Result = dorva::Outcome<std::unique_ptr<OpenClipboard>>;
        if (!owner_) return Result::fail("the clipboard cannot be served here");
        // One caller at a time, as an exclusive opening: a second one fails at once.
        if (clipboard_open_.exchange(true)) return Result::fail("the clipboard is open elsewhere");
        return Result::ok(std::make_unique<X11OpenClipboard>(*this));
    }

    dorva::Status send_paste_keystroke() override { return send_chord(XK_Control_L, XK_v); }

    dorva::Status send_paste_keystroke_slowly(std::chrono::milliseconds gap) override {
        std::lock_guard lock(mutex_);
        auto keys = chord_keys(XK_Control_L, XK_v);
        if (!keys) return dorva::Status::fail("Failed to send paste keystroke");
        const std::pair<KeyCode, bool> events[] = {
            {keys->modifier, true}, {keys->key, true}, {keys->key, false}, {keys->modifier, false}};
        bool taken = x11::send_marked_keys(display_, [&] {
            bool first = true;
            for (auto [code, press] : events) {
                if (!first) std::this_thread::sleep_for(gap);
                first = false;
                XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
                XFlush(display_);
            }
        });
        if (taken) return dorva::Status::fail(kKeystrokeTakenByHotkey);
        return dorva::Status::ok();
    }

    dorva::Status send_terminal_paste_keystroke() override { return send_chord(XK_Shift_L, XK_Insert); }

    dorva::Outcome<HeldKeys> held_keys(std::string_view key) override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<HeldKeys>::fail(no_display());
        // The keys our grabs of the name sit on, when there are any: the grab is
        // what takes the keys we send, and it follows layout changes. Otherwise
        // any key that carries the symbol counts, as a keyboard may have two.
        const std::vector<KeyCode> grabbed =
            key.empty() ? std::vector<KeyCode>{} : x11::grabbed_keycodes(std::string(key));
        const std::optional<KeySym> key_sym = key.empty() ? std::nullopt : x11::keysym_for_key(std::string(key));
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        HeldKeys held;
        for (int code = 8; code < 256; ++code) {
            if (!(keys[code / 8] & (1 << (code % 8)))) continue;
            const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0);
            if (grabbed.empty() ? key_sym && sym == *key_sym
                                : std::find(grabbed.begin(), grabbed.end(), code) != grabbed.end())
                held.key = true;
            switch (sym) {
                case XK_Control_L:
                case XK_Control_R: held.modifiers |= kCtrl; break;
                case XK_Alt_L:
                case XK_Alt_R:
                case XK_Meta_L:
                case XK_Meta_R: held.modifiers |= kAlt; break;
                case XK_Shift_L:
                case XK_Shift_R: held.modifiers |= kShift; break;
                case XK_Super_L:
                case XK_Super_R: held.modifiers |= kSuper; break;
                default: break;
            }
        }
        return dorva::Outcome<HeldKeys>::ok(held);
    }

    dorva::Outcome<ForegroundWindow> foreground_window() override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<ForegroundWindow>::fail(no_display());
        auto window = x11::focused_top_level(display_);
        if (!window) return dorva::Outcome<ForegroundWindow>::fail("no window has the focus");
        return dorva::Outcome<ForegroundWindow>::ok(x11::describe_window(display_, *window));
    }

    dorva::Outcome<FocusedWindow> focused_window() override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<FocusedWindow>::fail(no_display());
        auto window = x11::focused_top_level(display_);
        if (!window) return dorva::Outcome<FocusedWindow>::fail("no window has the focus");
        auto now = x11::server_time_now(display_, requestor(), kServerTimeBound);
        if (!now) return dorva::Outcome<FocusedWindow>::fail("the X server did not tell its time");
        return dorva::Outcome<FocusedWindow>::ok({*window, x11::made_by_this_process(display_, *window), *now});
    }

    bool window_exists(WindowId window) override {
        std::lock_guard lock(mutex_);
        return open() && x11::window_exists(display_, static_cast<Window>(window));
    }

    dorva::Status activate_window(WindowId window, std::uint64_t user_time) override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Status::fail(no_display());
        return x11::activate_window(display_, static_cast<Window>(window), static_cast<Time>(user_time),
                                    kActivationBound);
    }

    dorva::Outcome<ScreenPoint> pointer_position() override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<ScreenPoint>::fail(no_display());
        Window root = None, child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask))
            return dorva::Outcome<ScreenPoint>::fail("the pointer is on another screen");
        return dorva::Outcome<ScreenPoint>::ok({x, y});
    }

    dorva::Outcome<std::uint64_t> monitor_at(ScreenPoint point) override {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<std::uint64_t>::fail(no_display());
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display_, DefaultRootWindow(display_), True, &count);
        if (!monitors || count == 0) {
            if (monitors) XRRFreeMonitors(monitors);
            return dorva::Outcome<std::uint64_t>::fail("no monitor is known");
        }
        // The monitor holding the point, else the nearest one.
        std::uint64_t best = monitors[0].name;
        long best_distance = -1;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            long dx = point.x < m.x ? m.x - point.x : point.x >= m.x + m.width ? point.x - (m.x + m.width - 1) : 0;
            long dy = point.y < m.y ? m.y - point.y : point.y >= m.y + m.height ? point.y - (m.y + m.height - 1) : 0;
            long distance = dx * dx + dy * dy;
            if (best_distance < 0 || distance < best_distance) {
                best_distance = distance;
                best = m.name;
            }
        }
        XRRFreeMonitors(monitors);
        return dorva::Outcome<std::uint64_t>::ok(best);
    }

    dorva::Outcome<ScreenPoint> caret_position() override { return x11::caret_from_accessibility_bus(kCaretBound); }

    // For the open clipboard.
    ClipboardOwner& owner() { return *owner_; }
    void close_clipboard() { clipboard_open_.store(false); }
    dorva::Outcome<std::optional<std::string>> read_selection(Selection which) {
        std::lock_guard lock(mutex_);
        if (!open()) return dorva::Outcome<std::optional<std::string>>::fail(no_display());
        Atom selection = which == Selection::Primary ? XA_PRIMARY : XInternAtom(display_, "CLIPBOARD", False);
        return x11::read_selection_text(display_, requestor(), selection, kSelectionAnswerBound);
    }

private:
    // A window of ours that only takes property changes: the selection's
    // answers and the server's time come through it.
    Window requestor() {
        if (!requestor_) {
            requestor_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput(display_, requestor_, PropertyChangeMask);
        }
        return requestor_;
    }

    struct ChordKeys {
        KeyCode modifier;
        KeyCode key;
    };

    std::optional<ChordKeys> chord_keys(KeySym modifier, KeySym key) {
        if (!open()) return std::nullopt;
        KeyCode modifier_code = XKeysymToKeycode(display_, modifier);
        KeyCode key_code = XKeysymToKeycode(display_, key);
        if (!modifier_code || !key_code) return std::nullopt;
        return ChordKeys{modifier_code, key_code};
    }

    // Modifier down, key down, key up, modifier up, as one batch; "sent" is
    // what XTest accepted.
    dorva::Status send_chord(KeySym modifier, KeySym key) {
        std::lock_guard lock(mutex_);
        auto keys = chord_keys(modifier, key);
        if (!keys) return dorva::Status::fail("Failed to send paste keystroke");
        int sent = 0;
        bool taken = x11::send_marked_keys(display_, [&] {
            sent += XTestFakeKeyEvent(display_, keys->modifier, True, CurrentTime) != 0;
            sent += XTestFakeKeyEvent(display_, keys->key, True, CurrentTime) != 0;
            sent += XTestFakeKeyEvent(display_, keys->key, False, CurrentTime) != 0;
            // The modifier goes up whatever became of the rest: a key left down
            // would change every key the user types next.
            sent += XTestFakeKeyEvent(display_, keys->modifier, False, CurrentTime) != 0;
        });
        if (taken) return dorva::Status::fail(kKeystrokeTakenByHotkey);
        return sent > 0 ? dorva::Status::ok() : dorva::Status::fail("Failed to send paste keystroke");
    }

    static std::string no_display() { return "the X display cannot be reached"; }

    // Opened on first use, so the program starts without a display too. Xlib
    // loads a connection's keyboard map once and this one reads no events to
    // hear of a layout change: after one, the connection is opened anew, or
    // the paste would send the key that carried V before.
    bool open() {
        const unsigned changes = x11::keyboard_changes();
        if (display_ && changes != keyboard_changes_seen_) {
            XCloseDisplay(display_);  // its requestor window goes with it
            display_ = nullptr;
            requestor_ = None;
        }
        keyboard_changes_seen_ = changes;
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

    std::unique_ptr<ClipboardOwner> owner_;
    std::atomic<bool> clipboard_open_{false};
    std::mutex mutex_;
    Display* display_ = nullptr;
    Window requestor_ = None;
    unsigned keyboard_changes_seen_ = 0;
};

X11OpenClipboard::~X11OpenClipboard() { layer_.close_clipboard(); }
dorva::Status X11OpenClipboard::empty() { return layer_.owner().clear(); }
dorva::Status X11OpenClipboard::set_text(std::string_view utf8_text, Selection which) {
    return layer_.owner().set_text(utf8_text, which);
}
dorva::Outcome<std::optional<std::string>> X11OpenClipboard::text(Selection which) {
    return layer_.read_selection(which);
}

}  // namespace

std::unique_ptr<DesktopOs> make_x11_desktop_os(std::unique_ptr<ClipboardOwner> owner) {
    return std::make_unique<X11DesktopOs>(std::move(owner));
}

}  // namespace dorva::os
