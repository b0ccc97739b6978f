#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "os/process/capture.h"
#include "os/x11/x11_desktop_os.h"
#include "os/x11/x11_global_shortcuts.h"
#include "os/x11/x11_grabbed_keys.h"
#include "os/x11/x11_headers.h"
#include "support/eventually.h"
#include "support/xvfb_server.h"

// XTest's declarations need Xlib's Status macro, which x11_headers.h removed.
#define Status int
#include <X11/extensions/XTest.h>
#undef Status

using namespace dorva;
using namespace std::chrono_literals;
using os::Shortcut;
using os::ShortcutState;

namespace dorva::shell {
// Readable failure messages.
void PrintTo(const Shortcut& s, std::ostream* os) { *os << s.describe(); }
void PrintTo(ShortcutState st, std::ostream* os) { *os << (st == ShortcutState::Pressed ? "Pressed" : "Released"); }
}  // namespace dorva::shell

namespace {

const Shortcut kCtrlAltV{os::kCtrl | os::kAlt, "v"};
const Shortcut kCtrlShiftR{os::kCtrl | os::kShift, "r"};
// Pressed after each action: once its release arrives, every earlier event has too.
const Shortcut kMarker{os::kCtrl | os::kShift, "f12"};

using Event = std::pair<Shortcut, ShortcutState>;

class Recorder {
public:
    void add(const Shortcut& s, ShortcutState state) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(s, state);
        changed_.notify_all();
    }
    bool wait_for_marker_release(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return !events_.empty() && events_.back() == Event{kMarker, ShortcutState::Released};
        });
    }
    // Everything but the marker's events, and forget them.
    std::vector<Event> take() {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const Event& e : events_)
            if (!(e.first == kMarker)) out.push_back(e);
        events_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Another X client that types through the XTest extension.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    void down(const std::vector<KeySym>& keys) {
        for (KeySym k : keys) send(k, true);
    }
    void up(const std::vector<KeySym>& keys) {
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) send(*it, false);
    }
    void tap(const std::vector<KeySym>& keys) {
        down(keys);
        up(keys);
    }
    // By key code: after a layout change this connection's own map is stale.
    void tap_codes(const std::vector<KeyCode>& codes) {
        for (KeyCode c : codes) send_code(c, true);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) send_code(*it, false);
    }
    void send_code(KeyCode code, bool press) {
        XTestFakeKeyEvent(display_, code, press, CurrentTime);
        XSync(display_, False);
    }

private:
    void send(KeySym sym, bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
};

const std::vector<KeySym> kCtrlAltVKeys{XK_Control_L, XK_Alt_L, XK_v};
const std::vector<KeySym> kMarkerKeys{XK_Control_L, XK_Shift_L, XK_F12};

class X11GlobalShortcuts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new x11_test::XvfbServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(keyboard_.display());
        use(os::make_x11_global_shortcuts());
    }

    // Replaces the plug-in under test; the old one lets go of its grabs first.
    void use(std::unique_ptr<os::GlobalShortcuts> plugin) {
        plugin_.reset();
        plugin_ = std::move(plugin);
        plugin_->set_handler([rec = recorder_](const Shortcut& s, ShortcutState st) { rec->add(s, st); });
        auto marker = plugin_->register_shortcut(kMarker);
        ASSERT_TRUE(marker) << marker.error();
    }

    // What the plug-in reported for the action, and nothing that came late.
    std::vector<Event> events_of(const std::function<void()>& action) {
        action();
        keyboard_.tap(kMarkerKeys);
        EXPECT_TRUE(recorder_->wait_for_marker_release(5s)) << "the marker never arrived";
        return recorder_->take();
    }

    static std::vector<Event> press_and_release(const Shortcut& s) {
        return {{s, ShortcutState::Pressed}, {s, ShortcutState::Released}};
    }

    static inline x11_test::XvfbServer* server_ = nullptr;
    x11_test::DisplayVariable display_variable_{server_->display().c_str()};
    std::unique_ptr<os::GlobalShortcuts> plugin_;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    Keyboard keyboard_{server_->display()};
};

}  // namespace

TEST_F(X11GlobalShortcuts, ReportsPressAndReleaseOfExactlyItsCombination) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    EXPECT_TRUE(plugin_->is_registered(kCtrlAltV));
    EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), press_and_release(kCtrlAltV));

    // Other combinations with the same key, and the key alone, are not ours.
    EXPECT_EQ(events_of([&] {
                  keyboard_.tap({XK_v});
                  keyboard_.tap({XK_Control_L, XK_v});
                  keyboard_.tap({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v});
              }),
              std::vector<Event>{});

    // Releasing the modifiers before the key still ends with the key's release.
    EXPECT_EQ(events_of([&] {
                  keyboard_.down(kCtrlAltVKeys);
                  keyboard_.up({XK_Control_L, XK_Alt_L});
                  keyboard_.up({XK_v});
              }),
              press_and_release(kCtrlAltV));
}

TEST_F(X11GlobalShortcuts, WorksWithCapsLockAndNumLockOn) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    for (KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
        SCOPED_TRACE(lock == XK_Caps_Lock ? "Caps Lock" : "Num Lock");
        keyboard_.tap({lock});  // on
        EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), press_and_release(kCtrlAltV));
        keyboard_.tap({lock});  // off again
    }
}

TEST_F(X11GlobalShortcuts, HoldingTheKeysWithXdotoolGivesOnePressAndOneRelease) {
    auto xdotool = [](std::vector<std::string> args) {
        os::process::Spec spec;
        spec.argv = {"xdotool"};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        auto run = os::process::run_captured(spec, 10s);
        ASSERT_TRUE(run) << run.error();
        ASSERT_TRUE(run.value().status.success()) << run.value().err;
    };
    // With the server's detectable auto-repeat, and with our own filter as
    // used where the server lacks it.
    for (bool detectable : {true, false}) {
        SCOPED_TRACE(detectable ? "detectable auto-repeat" : "time-stamp filter");
        use(os::make_x11_global_shortcuts({detectable}));
        ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
        EXPECT_EQ(events_of([&] {
                      xdotool({"keydown", "ctrl+alt+v"});
                      std::this_thread::sleep_for(1500ms);  // long past the server's auto-repeat delay
                      xdotool({"keyup", "ctrl+alt+v"});
                  }),
                  press_and_release(kCtrlAltV));
        // Ctrl and Alt let go of first: V's repeats alone are no new press either.
        EXPECT_EQ(events_of([&] {
                      xdotool({"keydown", "ctrl+alt+v"});
                      xdotool({"keyup", "alt", "ctrl"});
                      std::this_thread::sleep_for(1500ms);
                      xdotool({"keyup", "v"});
                  }),
                  press_and_release(kCtrlAltV));
    }
}

TEST_F(X11GlobalShortcuts, OurOwnPasteKeystrokeIsNeverTakenAsAPressAndItsSenderIsTold) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    auto desktop = os::make_x11_desktop_os(nullptr);
    using Send = std::function<Status()>;
    const std::pair<const char*, Send> senders[] = {
        {"batch", [&] { return desktop->send_paste_keystroke(); }},
        {"one at a time", [&] { return desktop->send_paste_keystroke_slowly(10ms); }},
    };
    for (const auto& [name, send] : senders) {
        SCOPED_TRACE(name);
        // With the keys up, Ctrl+V is no combination of ours.
        Status sent = Status::fail("not sent");
        EXPECT_EQ(events_of([&] { sent = send(); }), std::vector<Event>{});
        EXPECT_TRUE(sent) << sent.error();

        // Alt going down as the keys go out makes them Ctrl+Alt+V: our grab
        // takes them, and that is neither a press nor a paste.
        EXPECT_EQ(events_of([&] {
                      keyboard_.down({XK_Alt_L});
                      sent = send();
                      keyboard_.up({XK_Alt_L});
                  }),
                  std::vector<Event>{});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), os::kKeystrokeTakenByHotkey);

        // The user's own press is still one.
        EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), press_and_release(kCtrlAltV));
    }
}

// Ctrl and Alt let go of first, V still down: the grab V's press activated
// lasts until V's release and takes every key the server is sent.
TEST_F(X11GlobalShortcuts, KeysSentWhileTheHotkeysKeyIsStillDownAreTakenByItsGrabAndItsSenderIsTold) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    auto desktop = os::make_x11_desktop_os(nullptr);
    auto held = [&](const char* key) {
        auto keys = desktop->held_keys(key);
        EXPECT_TRUE(keys) << keys.error();
        return keys ? keys.value() : os::HeldKeys{};
    };
    using Send = std::function<Status()>;
    const std::pair<const char*, Send> senders[] = {
        {"batch", [&] { return desktop->send_paste_keystroke(); }},
        {"one at a time", [&] { return desktop->send_paste_keystroke_slowly(10ms); }},
        {"terminal", [&] { return desktop->send_terminal_paste_keystroke(); }},
    };
    for (const auto& [name, send] : senders) {
        SCOPED_TRACE(name);
        // The press is in before the keys go out (a press that comes while
        // they are out counts as theirs).
        EXPECT_EQ(events_of([&] {
                      keyboard_.down(kCtrlAltVKeys);
                      EXPECT_EQ(held("v"), (os::HeldKeys{os::kCtrl | os::kAlt, true}));
                      keyboard_.up({XK_Control_L, XK_Alt_L});
                  }),
                  (std::vector<Event>{{kCtrlAltV, ShortcutState::Pressed}}));
        // The keyboard tells the hotkey's key by its name, and no other key.
        EXPECT_EQ(held("v"), (os::HeldKeys{0, true}));
        EXPECT_EQ(held("k"), (os::HeldKeys{0, false}));
        EXPECT_EQ(held(""), (os::HeldKeys{0, false}));
        Status sent = Status::ok();
        EXPECT_EQ(events_of([&] {
                      sent = send();
                      keyboard_.up({XK_v});
                  }),
                  (std::vector<Event>{{kCtrlAltV, ShortcutState::Released}}));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), os::kKeystrokeTakenByHotkey);
        EXPECT_EQ(held("v"), (os::HeldKeys{0, false}));

        // With every key up the keys go where they were sent, and the hotkey still works.
        EXPECT_EQ(events_of([&] { sent = send(); }), std::vector<Event>{});
        EXPECT_TRUE(sent) << sent.error();
        EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), press_and_release(kCtrlAltV));
    }
}

TEST_F(X11GlobalShortcuts, RegistrationRules) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    auto again = plugin_->register_shortcut(kCtrlAltV);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "ctrl+alt+v is already registered");

    ASSERT_TRUE(plugin_->unregister_shortcut(kCtrlAltV));
    EXPECT_FALSE(plugin_->is_registered(kCtrlAltV));
    EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), std::vector<Event>{});
    auto unknown = plugin_->unregister_shortcut(kCtrlAltV);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "ctrl+alt+v is not registered");

    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));  // free again after the unregistration
    ASSERT_TRUE(plugin_->unregister_all());
    EXPECT_FALSE(plugin_->is_registered(kCtrlAltV));
    EXPECT_FALSE(plugin_->is_registered(kMarker));
}

TEST_F(X11GlobalShortcuts, EveryKeyNameReachesItsKey) {
    struct Case {
        Shortcut shortcut;
        std::vector<KeySym> keys;
    };
    const Case cases[] = {
        {{os::kCtrl, "a"}, {XK_Control_L, XK_a}},
        {{os::kAlt, "z"}, {XK_Alt_L, XK_z}},
        {{os::kCtrl | os::kAlt, "0"}, {XK_Control_L, XK_Alt_L, XK_0}},
        {{os::kCtrl, "9"}, {XK_Control_L, XK_9}},
        {{os::kSuper, "f1"}, {XK_Super_L, XK_F1}},
        {{os::kShift, "f10"}, {XK_Shift_L, XK_F10}},
        {{os::kCtrl, "space"}, {XK_Control_L, XK_space}},
        {{os::kAlt | os::kShift, "up"}, {XK_Alt_L, XK_Shift_L, XK_Up}},
        {{os::kCtrl, "down"}, {XK_Control_L, XK_Down}},
        {{os::kSuper | os::kCtrl, "left"}, {XK_Super_L, XK_Control_L, XK_Left}},
        {{0, "right"}, {XK_Right}},  // a bare key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut.describe());
        ASSERT_TRUE(plugin_->register_shortcut(c.shortcut));
        EXPECT_EQ(events_of([&] { keyboard_.tap(c.keys); }), press_and_release(c.shortcut));
        ASSERT_TRUE(plugin_->unregister_shortcut(c.shortcut));
    }
    auto odd = plugin_->register_shortcut({os::kCtrl, "f13"});
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "no key for ctrl+f13 on this keyboard");
}

TEST_F(X11GlobalShortcuts, AGrabHeldByAnotherClientIsRefusedWithoutLeavingPartsBehind) {
    Keyboard other(server_->display());
    Display* d = other.display();
    const KeyCode r = XKeysymToKeycode(d, XK_r);
    // The other client holds only the Caps Lock variant: our grab fails part-way.
    XGrabKey(d, r, ControlMask | ShiftMask | LockMask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);

    auto refused = plugin_->register_shortcut(kCtrlShiftR);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "ctrl+shift+r is already registered by another program");
    EXPECT_FALSE(plugin_->is_registered(kCtrlShiftR));

    // The variants we did get were given back: a third client can take them.
    Keyboard third(server_->display());
    int error = Success;
    {
        static int seen;
        seen = Success;
        auto handler = +[](Display*, XErrorEvent* e) {
            seen = e->error_code;
            return 0;
        };
        XErrorHandler before = XSetErrorHandler(handler);
        XGrabKey(third.display(), XKeysymToKeycode(third.display(), XK_r), ControlMask | ShiftMask,
                 DefaultRootWindow(third.display()), False, GrabModeAsync, GrabModeAsync);
        XSync(third.display(), False);
        XSetErrorHandler(before);
        error = seen;
    }
    EXPECT_EQ(error, Success);
    XUngrabKey(third.display(), XKeysymToKeycode(third.display(), XK_r), ControlMask | ShiftMask,
               DefaultRootWindow(third.display()));
    XSync(third.display(), False);

    // Once the other client lets go, the combination is ours and works.
    XUngrabKey(d, r, ControlMask | ShiftMask | LockMask, DefaultRootWindow(d));
    XSync(d, False);
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlShiftR));
    EXPECT_EQ(events_of([&] { keyboard_.tap({XK_Control_L, XK_Shift_L, XK_r}); }), press_and_release(kCtrlShiftR));
}

TEST_F(X11GlobalShortcuts, TheHandlerMayCallThePlugInFromItsThread) {
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    auto* plugin = plugin_.get();
    std::shared_ptr<Recorder> rec = recorder_;
    std::atomic<int> registered_seen{0};
    plugin_->set_handler([plugin, rec, &registered_seen](const Shortcut& s, ShortcutState st) {
        if (s == kCtrlAltV && plugin->is_registered(kCtrlAltV)) ++registered_seen;
        rec->add(s, st);
    });
    EXPECT_EQ(events_of([&] { keyboard_.tap(kCtrlAltVKeys); }), press_and_release(kCtrlAltV));
    EXPECT_EQ(registered_seen.load(), 2);
}

TEST(X11GlobalShortcutsWithoutDisplay, EveryRegistrationFailsWithAClearText) {
    x11_test::DisplayVariable none(nullptr);
    auto plugin = os::make_x11_global_shortcuts();
    auto refused = plugin->register_shortcut(kCtrlAltV);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "cannot open the X display \"\"");
    EXPECT_FALSE(plugin->is_registered(kCtrlAltV));
    EXPECT_FALSE(plugin->unregister_shortcut(kCtrlAltV));
}

namespace {

void run_program(std::vector<std::string> argv) {
    os::process::Spec spec;
    spec.argv = std::move(argv);
    auto run = os::process::run_captured(spec, 10s);
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(run.value().status.success()) << spec.argv[0] << ": " << run.value().err;
}

void set_layout(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"setxkbmap"};
    argv.insert(argv.end(), args.begin(), args.end());
    run_program(argv);
}

// The key code that carries the symbol now, as a fresh connection sees it.
KeyCode code_now(const std::string& display, KeySym sym) {
    Display* d = XOpenDisplay(display.c_str());
    KeyCode code = XKeysymToKeycode(d, sym);
    XCloseDisplay(d);
    return code;
}

// Puts the layout back for the next test, whatever became of this one.
struct LayoutRestorer {
    ~LayoutRestorer() { set_layout({"us"}); }
};

// Another client's grab of a key code with Ctrl+Alt (and its lock variants).
struct OtherGrab {
    OtherGrab(Display* d, KeyCode code) : d_(d), code_(code) {
        for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(d_, code_, ControlMask | Mod1Mask | lock, DefaultRootWindow(d_), False, GrabModeAsync,
                     GrabModeAsync);
        XSync(d_, False);
    }
    void release() {
        if (!d_) return;
        XUngrabKey(d_, code_, AnyModifier, DefaultRootWindow(d_));
        XSync(d_, False);
        d_ = nullptr;
    }
    ~OtherGrab() { release(); }
    Display* d_;
    KeyCode code_;
};

}  // namespace

// A layout change moves the letters to other keys: the grab goes with the
// letter, the key that carried it before is left to the focused program, and
// the held-key query looks at the key the grab is on now.
TEST_F(X11GlobalShortcuts, TheGrabFollowsItsLetterThroughLayoutChanges) {
    LayoutRestorer restore;
    ASSERT_TRUE(plugin_->register_shortcut(kCtrlAltV));
    const std::string& display = server_->display();
    const KeyCode ctrl = code_now(display, XK_Control_L), alt = code_now(display, XK_Alt_L);
    const KeyCode us_v = code_now(display, XK_v);
    auto desktop = os::make_x11_desktop_os(nullptr);
    // Whether the held-key query before a paste takes the key of that code for V.
    auto v_held_at = [&](KeyCode code) {
        keyboard_.send_code(code, true);
        auto held = desktop->held_keys("v");
        keyboard_.send_code(code, false);
        EXPECT_TRUE(held) << held.error();
        return held && held.value().key;
    };
    EXPECT_TRUE(v_held_at(us_v));  // its connection has read the keyboard before the changes

    struct Step {
        const char* what;
        std::vector<std::string> layout;
    };
    for (const Step& step : {Step{"us to dvorak", {"us", "-variant", "dvorak"}}, Step{"dvorak to us", {"us"}}}) {
        SCOPED_TRACE(step.what);
        const KeyCode before = code_now(display, XK_v);
        set_layout(step.layout);
        const KeyCode v = code_now(display, XK_v);
        ASSERT_NE(v, before);
        ASSERT_TRUE(dorva::testing::eventually([&] { return os::x11::grabbed_keycodes("v") == std::vector<KeyCode>{v}; }));
        EXPECT_TRUE(plugin_->is_registered(kCtrlAltV));
        EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, v}); }), press_and_release(kCtrlAltV));
        EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, before}); }), std::vector<Event>{});
        EXPECT_TRUE(v_held_at(v));
        EXPECT_FALSE(v_held_at(before));
    }
    EXPECT_EQ(code_now(display, XK_v), us_v);

    // A layout with no V at all leaves the grab on the key that had it.
    const unsigned changes = os::x11::keyboard_changes();
    set_layout({"ru"});
    ASSERT_EQ(code_now(display, XK_v), 0);
    ASSERT_TRUE(dorva::testing::eventually([&] { return os::x11::keyboard_changes() != changes; }));
    EXPECT_EQ(os::x11::grabbed_keycodes("v"), std::vector<KeyCode>{us_v});
    EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, us_v}); }), press_and_release(kCtrlAltV));
    EXPECT_TRUE(v_held_at(us_v));  // the key the grab is on, though no key carries V

    // Two groups: switching between them keeps every key where it is.
    set_layout({"us,ru"});
    ASSERT_TRUE(dorva::testing::eventually([&] { return os::x11::grabbed_keycodes("v") == std::vector<KeyCode>{us_v}; }));
    for (unsigned group : {1u, 0u}) {
        SCOPED_TRACE("group " + std::to_string(group));
        ASSERT_TRUE(XkbLockGroup(keyboard_.display(), XkbUseCoreKbd, group));
        XSync(keyboard_.display(), False);
        EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, us_v}); }), press_and_release(kCtrlAltV));
    }
}

// A shortcut another client holds waits and is tried again, quietly, until the
// other client lets go; one whose new key after a layout change is held waits
// the same way.
TEST_F(X11GlobalShortcuts, AShortcutTheServerRefusesWaitsUntilItsKeysAreFree) {
    LayoutRestorer restore;
    use(os::make_x11_global_shortcuts({.retry_interval = 100ms}));
    const std::string& display = server_->display();
    Keyboard other(display);
    const KeyCode ctrl = code_now(display, XK_Control_L), alt = code_now(display, XK_Alt_L);

    // Held at the registration.
    {
        const KeyCode v = code_now(display, XK_v);
        OtherGrab held(other.display(), v);
        EXPECT_FALSE(plugin_->register_shortcut(kCtrlAltV));  // the plain kind keeps nothing
        auto first = plugin_->register_shortcut_or_wait(kCtrlAltV);
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), "ctrl+alt+v is already registered by another program");
        EXPECT_FALSE(plugin_->is_registered(kCtrlAltV));
        EXPECT_EQ(plugin_->register_shortcut(kCtrlAltV).error(), "ctrl+alt+v is already registered");
        std::this_thread::sleep_for(300ms);  // a few retries, all refused
        EXPECT_FALSE(plugin_->is_registered(kCtrlAltV));
        held.release();
        ASSERT_TRUE(dorva::testing::eventually([&] { return plugin_->is_registered(kCtrlAltV); }, 5s));
        EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, v}); }), press_and_release(kCtrlAltV));
    }

    // Held on the key a layout change moves it to.
    {
        OtherGrab held(other.display(), 60);  // where dvorak puts V
        set_layout({"us", "-variant", "dvorak"});
        ASSERT_EQ(code_now(display, XK_v), 60);
        ASSERT_TRUE(dorva::testing::eventually([&] { return !plugin_->is_registered(kCtrlAltV); }));
        EXPECT_EQ(os::x11::grabbed_keycodes("v"), std::vector<KeyCode>{});
        held.release();
        ASSERT_TRUE(dorva::testing::eventually([&] { return plugin_->is_registered(kCtrlAltV); }, 5s));
        EXPECT_EQ(events_of([&] { keyboard_.tap_codes({ctrl, alt, 60}); }), press_and_release(kCtrlAltV));
    }

    // A waiting shortcut can be unregistered like any other.
    {
        OtherGrab held(other.display(), code_now(display, XK_r));
        ASSERT_FALSE(plugin_->register_shortcut_or_wait({os::kCtrl | os::kAlt, "r"}));
        EXPECT_TRUE(plugin_->unregister_shortcut({os::kCtrl | os::kAlt, "r"}));
        held.release();
        std::this_thread::sleep_for(300ms);  // retries would have taken it by now
        EXPECT_FALSE(plugin_->is_registered({os::kCtrl | os::kAlt, "r"}));
    }
}
