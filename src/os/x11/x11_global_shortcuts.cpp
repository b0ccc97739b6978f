#include "os/x11/x11_global_shortcuts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <thread>
#include <vector>

#include "common/log.h"
#include "os/x11/x11_error_trap.h"
#include "os/x11/x11_grabbed_keys.h"
#include "os/x11/x11_headers.h"
#include "os/x11/x11_keys.h"
#include "os/x11/x11_synthetic_keys.h"

namespace dorva::os {

namespace {

// How long a release waits for the press that would make it an auto-repeat.
// Generous, since a loaded server may write the pair's two halves apart; it
// only delays a real release on servers without detectable auto-repeat.
constexpr int kRepeatPairWaitMs = 100;
constexpr const char* kLoopEnded = "the X11 shortcut thread has stopped";
using Clock = std::chrono::steady_clock;

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    explicit X11GlobalShortcuts(const X11ShortcutOptions& options) : retry_interval_(options.retry_interval) {
        XInitThreads();
        const char* name = std::getenv("DISPLAY");
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            no_display_ = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
            return;
        }
        root_ = DefaultRootWindow(display_);
        masks_ = x11::read_modifier_masks(display_);
        // Holding the keys must give one press and one release, not a stream of both.
        Bool supported = False;
        if (options.detectable_auto_repeat) XkbSetDetectableAutoRepeat(display_, True, &supported);
        detectable_repeat_ = supported;
        // A layout change (setxkbmap) moves the key names to other key codes;
        // the server tells it to those who ask.
        int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(display_, &opcode, &xkb_event_, &error_base, &major, &minor)) {
            const unsigned long notifies = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
            XkbSelectEvents(display_, XkbUseCoreKbd, notifies, notifies);
        } else {
            xkb_event_ = -1;
        }
        wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
        x11::add_grabbed_keys_check(this,
                                    [this] { return on_event_thread([this] { return read_to_present(); }, false); });
    }

    ~X11GlobalShortcuts() override {
        if (!display_) return;
        x11::remove_grabbed_keys_check(this);
        stopping_ = true;
        wake();
        thread_.join();
        ungrab_all();
        x11::drop_grabbed_keycodes(this);
        XCloseDisplay(display_);
        close(wake_fd_);
    }

    Status register_shortcut(const Shortcut& shortcut) override {
        if (!display_) return Status::fail(no_display_);
        return on_event_thread([&] { return add(shortcut, false); }, Status::fail(kLoopEnded));
    }

    Status register_shortcut_or_wait(const Shortcut& shortcut) override {
        if (!display_) return Status::fail(no_display_);
        return on_event_thread([&] { return add(shortcut, true); }, Status::fail(kLoopEnded));
    }

    Status unregister_shortcut(const Shortcut& shortcut) override {
        if (!display_) return Status::fail(no_display_);
        return on_event_thread([&] { return remove(shortcut); }, Status::fail(kLoopEnded));
    }

    Status unregister_all() override {
        if (!display_) return Status::ok();
        return on_event_thread(
            [&] {
                ungrab_all();
                return Status::ok();
            },
            Status::fail(kLoopEnded));
    }

    bool is_registered(const Shortcut& shortcut) override {
        if (!display_) return false;
        return on_event_thread(
            [&] {
                auto it = find(shortcut);
                return it != registrations_.end() && it->grabbed.has_value();
            },
            false);
    }

    void set_handler(ShortcutHandler handler) override {
        std::lock_guard lock(handler_mutex_);
        handler_ = std::move(handler);
    }

private:
    // Where a grab sits: the key code that carried the key name when it was
    // placed, and the modifier masks of that keyboard map.
    struct Placement {
        KeyCode keycode = 0;
        unsigned mask = 0;
        std::vector<unsigned> variants;  // the Lock and NumLock masks grabbed besides
        bool operator==(const Placement&) const = default;
    };

    struct Registration {
        Shortcut shortcut;
        // The grab in place; none while the server refuses it (another client
        // holds it, or no key carries the name): tried again every few seconds
        // and at every keyboard change.
        std::optional<Placement> grabbed;
    };

    // Only the event thread talks to the display; other threads hand it work
    // and wait. The handler may call us back on that thread, so run such calls
    // directly. Once the thread has ended, work answers `gone` at once.
    template <class R, class F>
    R on_event_thread(F&& work, R gone) {
        if (std::this_thread::get_id() == thread_.get_id()) return work();
        std::promise<R> answer;
        std::future<R> result = answer.get_future();
        {
            std::lock_guard lock(queue_mutex_);
            if (!loop_running_) return gone;
            queue_.emplace_back([&] {
                try {
                    answer.set_value(work());
                } catch (...) {
                    answer.set_exception(std::current_exception());
                }
            });
        }
        wake();
        return result.get();
    }

    void wake() {
        std::uint64_t one = 1;
        (void)!write(wake_fd_, &one, sizeof one);
    }

    std::vector<Registration>::iterator find(const Shortcut& shortcut) {
        return std::find_if(registrations_.begin(), registrations_.end(),
                            [&](const Registration& r) { return r.shortcut == shortcut; });
    }

    bool any_waiting() const {
        return std::any_of(registrations_.begin(), registrations_.end(),
                           [](const Registration& r) { return !r.grabbed; });
    }

    // The key the keyboard map gives the name now; none when no key carries it.
    std::optional<Placement> placement_for(const Shortcut& shortcut) {
        auto sym = x11::keysym_for_key(shortcut.key);
        KeyCode keycode = sym ? XKeysymToKeycode(display_, *sym) : 0;
        if (!keycode) return std::nullopt;
        return Placement{keycode, masks_.mask_for(shortcut.modifiers), masks_.lock_variants()};
    }

    void let_go(const Placement& at) {
        x11::ErrorTrap trap(display_);
        for (unsigned variant : at.variants) XUngrabKey(display_, at.keycode, at.mask | variant, root_);
        trap.finish();
    }

    // Grabs the registration's keys where the keyboard map has them now.
    Status place(Registration& registration) {
        const Shortcut& shortcut = registration.shortcut;
        auto at = placement_for(shortcut);
        if (!at) return Status::fail("no key for " + shortcut.describe() + " on this keyboard");

        x11::ErrorTrap trap(display_);
        for (unsigned variant : at->variants)
            XGrabKey(display_, at->keycode, at->mask | variant, root_, False, GrabModeAsync, GrabModeAsync);
        const int error = trap.finish();
        if (error != Success) {
            let_go(*at);  // drops only the variants we did get
            if (error == BadAccess)
                return Status::fail(shortcut.describe() + " is already registered by another program");
            return Status::fail(shortcut.describe() + " could not be grabbed (X error " + std::to_string(error) + ")");
        }
        registration.grabbed = std::move(at);
        return Status::ok();
    }

    // A refused registration is kept only when it is to wait.
    Status add(const Shortcut& shortcut, bool wait_when_refused) {
        if (find(shortcut) != registrations_.end()) return Status::fail(shortcut.describe() + " is already registered");
        Registration registration{shortcut, std::nullopt};
        Status placed = place(registration);
        if (placed || wait_when_refused) {
            if (!placed && !any_waiting()) next_retry_ = Clock::now() + retry_interval_;
            registrations_.push_back(std::move(registration));
            publish_keycodes();
        }
        return placed;
    }

    Status remove(const Shortcut& shortcut) {
        auto it = find(shortcut);
        if (it == registrations_.end()) return Status::fail(shortcut.describe() + " is not registered");
        if (it->grabbed) let_go(*it->grabbed);
        registrations_.erase(it);
        publish_keycodes();
        return Status::ok();
    }

    void ungrab_all() {
        for (const Registration& r : registrations_)
            if (r.grabbed) let_go(*r.grabbed);
        registrations_.clear();
        publish_keycodes();
    }

    void publish_keycodes() {
        std::map<std::string, std::vector<KeyCode>> codes;
        for (const Registration& r : registrations_)
            if (r.grabbed) codes[r.shortcut.key].push_back(r.grabbed->keycode);
        x11::set_grabbed_keycodes(this, std::move(codes));
    }

    // After a keyboard change every grab goes where the map has its key now;
    // one that the server refuses there waits. A layout without the name at
    // all (a Cyrillic one alone) leaves the grab on the key that had it, which
    // the user still finds there.
    void follow_keyboard() {
        x11::note_keyboard_change();
        masks_ = x11::read_modifier_masks(display_);
        const bool was_waiting = any_waiting();
        for (Registration& r : registrations_) {
            const auto now = placement_for(r.shortcut);
            if (r.grabbed && (!now || r.grabbed == now)) continue;
            const bool had_grab = r.grabbed.has_value();
            if (had_grab) let_go(*r.grabbed);
            r.grabbed.reset();
            Status placed = place(r);
            if (placed && had_grab) {
                log::out("⌨️ Keyboard changed: " + r.shortcut.describe() + " now on key code " +
                         std::to_string(r.grabbed->keycode));
            } else if (!placed && had_grab) {
                log::out("⚠️ Keyboard changed: " + placed.error() + "; trying again every " +
                         std::to_string(retry_interval_.count()) + " ms");
            }
        }
        if (!was_waiting && any_waiting()) next_retry_ = Clock::now() + retry_interval_;
        publish_keycodes();
    }

    // Quiet while refused: the first refusal was told already.
    void retry_waiting() {
        if (!any_waiting() || Clock::now() < next_retry_) return;
        for (Registration& r : registrations_) {
            if (r.grabbed || !place(r)) continue;
            log::out("✅ Global shortcut " + r.shortcut.describe() + " registered: its keys are free now");
        }
        next_retry_ = Clock::now() + retry_interval_;
        publish_keycodes();
    }

    // How long the event loop may sleep: until the next retry while one waits.
    int poll_timeout() const {
        if (!any_waiting()) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_retry_ - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, left)) + 1;
    }

    void notify(const Shortcut& shortcut, ShortcutState state) {
        ShortcutHandler handler;
        {
            std::lock_guard lock(handler_mutex_);
            handler = handler_;
        }
        if (handler) handler(shortcut, state);
    }

    // Without detectable auto-repeat a held key sends release+press pairs with
    // one time stamp; such a release is no release.
    bool is_repeat_release(const XKeyEvent& release) {
        if (detectable_repeat_) return false;
        if (!XEventsQueued(display_, QueuedAfterReading)) {
            // The pair's press may still be on its way: give it a moment.
            pollfd x{ConnectionNumber(display_), POLLIN, 0};
            if (poll(&x, 1, kRepeatPairWaitMs) <= 0 || !XEventsQueued(display_, QueuedAfterReading)) return false;
        }
        XEvent next;
        XPeekEvent(display_, &next);
        return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
    }

    // Every event up to a round trip from now, then whether a grab took one of
    // our own synthetic keys since the last time asked.
    bool read_to_present() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        return std::exchange(synthetic_taken_, false);
    }

    // A press reaches this connection only through one of its grabs: one our
    // keys set off (a modifier went down as they were sent), or the one a held
    // hotkey keeps active (its key still down after its modifiers went up),
    // which takes every key. While our keys are out such a press is theirs,
    // not the user's: its sender is told, and its release goes too, except the
    // held hotkey's own key, whose release still ends the hotkey.
    void take_synthetic_press(const XKeyEvent& key) {
        const bool hotkey_held = !down_.empty();
        log::out(std::string("⌨️ Our own paste keystroke met our grab (") +
                 (hotkey_held ? "the hotkey's key was still down" : "a modifier was down") + "); not taken as a press");
        if (!down_.count(key.keycode)) synthetic_down_.insert(key.keycode);
        synthetic_taken_ = true;
    }

    void handle(XEvent& event) {
        if (event.type == KeyPress) {
            const XKeyEvent& key = event.xkey;
            if (x11::synthetic_keys_out()) {
                take_synthetic_press(key);
                return;
            }
            // A key still down repeats; its press was reported already.
            if (down_.count(key.keycode)) return;
            const unsigned mask = key.state & masks_.significant();
            for (const Registration& r : registrations_) {
                if (r.grabbed && r.grabbed->keycode == key.keycode && r.grabbed->mask == mask) {
                    down_.emplace(key.keycode, r.shortcut);
                    notify(r.shortcut, ShortcutState::Pressed);
                    return;
                }
            }
        } else if (event.type == KeyRelease) {
            const XKeyEvent& key = event.xkey;
            if (synthetic_down_.erase(key.keycode)) return;
            auto it = down_.find(key.keycode);
            // Releases of the modifiers reach us too while the grab is active.
            if (it == down_.end() || is_repeat_release(key)) return;
            Shortcut shortcut = it->second;
            down_.erase(it);
            notify(shortcut, ShortcutState::Released);
        } else if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) follow_keyboard();
        } else if (xkb_event_ >= 0 && event.type == xkb_event_) {
            auto& xkb = reinterpret_cast<XkbEvent&>(event);
            if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
                XkbRefreshKeyboardMapping(&xkb.map);
                follow_keyboard();
            }
        }
    }

    void run_queued() {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(queue_mutex_);
            work.swap(queue_);
        }
        for (auto& w : work) w();
    }

    void run() {
        const int x_fd = ConnectionNumber(display_);
        while (!stopping_) {
            run_queued();
            retry_waiting();
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            if (poll(fds, 2, poll_timeout()) < 0 && errno != EINTR) {
                log::err("❌ X11 shortcut thread: poll failed");
                break;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                (void)!read(wake_fd_, &count, sizeof count);
            }
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                log::err("❌ X11 shortcut thread: the display connection was closed");
                break;
            }
        }
        {
            std::lock_guard lock(queue_mutex_);
            loop_running_ = false;
        }
        run_queued();  // nobody may be left waiting for an answer
    }

    Display* display_ = nullptr;
    std::string no_display_;
    Window root_ = 0;
    x11::ModifierMasks masks_;
    bool detectable_repeat_ = false;
    int xkb_event_ = -1;  // the XKB extension's event code
    std::chrono::milliseconds retry_interval_;
    int wake_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    bool loop_running_ = true;
    std::mutex handler_mutex_;
    ShortcutHandler handler_;

    // Owned by the event thread.
    std::vector<Registration> registrations_;
    Clock::time_point next_retry_{};
    std::map<KeyCode, Shortcut> down_;
    std::set<KeyCode> synthetic_down_;  // our own keys a grab took, until their release
    bool synthetic_taken_ = false;
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(const X11ShortcutOptions& options) {
    return std::make_unique<X11GlobalShortcuts>(options);
}

std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts() { return make_x11_global_shortcuts({}); }

}  // namespace dorva::os
