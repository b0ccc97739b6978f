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
#include <set>
#include <utility>
#include <thread>
#include <vector>

#include "common/log.h"
#include "os/x11/x11_error_trap.h"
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

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    explicit X11GlobalShortcuts(const X11ShortcutOptions& options) {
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
        XCloseDisplay(display_);
        close(wake_fd_);
    }

    Status register_shortcut(const Shortcut& shortcut) override {
        if (!display_) return Status::fail(no_display_);
        return on_event_thread([&] { return grab(shortcut); }, Status::fail(kLoopEnded));
    }

    Status unregister_shortcut(const Shortcut& shortcut) override {
        if (!display_) return Status::fail(no_display_);
        return on_event_thread([&] { return ungrab(shortcut); }, Status::fail(kLoopEnded));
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
        return on_event_thread([&] { return find(shortcut) != grabs_.end(); }, false);
    }

    void set_handler(ShortcutHandler handler) override {
        std::lock_guard lock(handler_mutex_);
        handler_ = std::move(handler);
    }

private:
    struct Grab {
        Shortcut shortcut;
        KeyCode keycode;
        unsigned mask;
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

    std::vector<Grab>::iterator find(const Shortcut& shortcut) {
        return std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
    }

    void ungrab_keys(KeyCode keycode, unsigned mask) {
        x11::ErrorTrap trap(display_);
        for (unsigned variant : masks_.lock_variants()) XUngrabKey(display_, keycode, mask | variant, root_);
        trap.finish();
    }

    Status grab(const Shortcut& shortcut) {
        if (find(shortcut) != grabs_.end()) return Status::fail(shortcut.describe() + " is already registered");
        auto sym = x11::keysym_for_key(shortcut.key);
        KeyCode keycode = sym ? XKeysymToKeycode(display_, *sym) : 0;
        if (!keycode) return Status::fail("no key for " + shortcut.describe() + " on this keyboard");
        const unsigned mask = masks_.mask_for(shortcut.modifiers);

        x11::ErrorTrap trap(display_);
        for (unsigned variant : masks_.lock_variants())
            XGrabKey(display_, keycode, mask | variant, root_, False, GrabModeAsync, GrabModeAsync);
        const int error = trap.finish();
        if (error != Success) {
            ungrab_keys(keycode, mask);  // drops only the variants we did get
            if (error == BadAccess)
                return Status::fail(shortcut.describe() + " is already registered by another program");
            return Status::fail(shortcut.describe() + " could not be grabbed (X error " + std::to_string(error) + ")");
        }
        grabs_.push_back({shortcut, keycode, mask});
        return Status::ok();
    }

    Status ungrab(const Shortcut& shortcut) {
        auto it = find(shortcut);
        if (it == grabs_.end()) return Status::fail(shortcut.describe() + " is not registered");
        ungrab_keys(it->keycode, it->mask);
        grabs_.erase(it);
        return Status::ok();
    }

    void ungrab_all() {
        for (const Grab& g : grabs_) ungrab_keys(g.keycode, g.mask);
        grabs_.clear();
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
            for (const Grab& g : grabs_) {
                if (g.keycode == key.keycode && g.mask == mask) {
                    down_.emplace(key.keycode, g.shortcut);
                    notify(g.shortcut, ShortcutState::Pressed);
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
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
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
    int wake_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    std::mutex queue_mutex_;
    std::deque<std::function<void()>> queue_;
    bool loop_running_ = true;
    std::mutex handler_mutex_;
    ShortcutHandler handler_;

    // Owned by the event thread.
    std::vector<Grab> grabs_;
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
