#pragma once
// Our desktop shell, as the back end sees it: windows by label, the screens
// they go on, the pages' bridge (events out, script evaluation), the tray, the
// global shortcuts it hands out and the process itself. The Qt implementation
// lives in qt/; FakeShell (fake_shell.h) records calls for tests.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/json.h"
#include "common/status.h"
#include "os/global_shortcuts.h"

namespace dorva::shell {

// Pixels on the desktop. Physical pixels are the monitors' own, in the one
// coordinate space that holds every monitor; logical pixels are physical ones
// divided by the device pixel ratio (scale factor) of the screen the point
// lies on, measured from that screen's top-left corner.
enum class PixelUnit { Logical, Physical };

struct WindowPosition {
    int x = 0;
    int y = 0;
    PixelUnit unit = PixelUnit::Physical;
    bool operator==(const WindowPosition&) const = default;
};

struct WindowSpec {
    std::string label;
    std::string page;  // asset path served to the window, e.g. "recording-popup.html"
    std::string title;
    int width = 800;  // logical pixels
    int height = 600;
    std::optional<WindowPosition> position;  // the top-left corner; none lets the system place it
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool resizable = true;
    bool minimizable = true;  // title-bar buttons; a window without decorations has none
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    // Stays over a focused full-screen window too: the shell places it itself,
    // outside the window manager's stacking (which puts such a window above
    // those that are only "on top").
    bool above_fullscreen = false;
    bool skip_taskbar = false;
    bool focus = true;               // the window takes the keyboard focus when shown
    bool webview_focus = true;       // its web view may take the keyboard focus
    bool input_passthrough = false;  // clicks and the pointer go to the window below
    bool visible = true;
    // The page's transparent pixels show what is behind the window. Where no
    // compositing manager blends them the shell cuts the window to what the
    // page draws, and follows a compositor that comes or goes.
    bool transparent = false;
    bool shadow = true;
};

// One monitor as the shell places windows on it.
struct Screen {
    std::string name;
    int x = 0;  // physical pixels: the top-left corner in the desktop's coordinate space
    int y = 0;
    int width = 0;  // physical pixels
    int height = 0;
    double scale_factor = 1.0;  // physical pixels per logical pixel on this screen
    bool primary = false;
    bool operator==(const Screen&) const = default;
};

struct TrayMenuItem {
    std::string id;  // empty for a separator
    std::string text;
    bool separator = false;
};

struct TraySpec {
    std::string id;
    std::vector<TrayMenuItem> menu;
    bool menu_on_left_click = false;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
    std::string debug() const;  // the rendering used in log lines
};

class WindowEvent {
public:
    // PageLost: the window's page lost its render process (it crashed or was
    // killed). The shell loads the page again right after the handlers ran,
    // unless one of them defers that and calls Shell::reload_page later.
    enum class Kind { CloseRequested, Focused, Moved, Resized, Destroyed, PageLost };
    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }
    void defer_reload() { reload_deferred_ = true; }
    bool reload_deferred() const { return reload_deferred_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
    bool reload_deferred_ = false;
};

// What the back end installs into the shell before it runs (the builder's steps).
struct Hooks {
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)> second_instance;
    // Returns false for a name nothing knows; reply is then never called.
    std::function<bool(CommandRequest request, std::function<void(CommandReply)> reply)> command;
    std::function<Status()> setup;
    std::function<void(const std::string& label, WindowEvent& event)> window_event;
    std::function<void(const std::string& item_id)> tray_menu;
    std::function<void(const TrayIconEvent& event)> tray_icon;
    // SIGTERM, SIGINT or SIGHUP arrived (called on the GUI thread); empty: the run ends at once.
    std::function<void(int signal)> termination_signal;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Windows, by label; callable from any thread.
    virtual bool window_exists(const std::string& label) = 0;
    virtual std::vector<std::string> window_labels() = 0;
    virtual Status create_window(const WindowSpec& spec) = 0;
    virtual Status show_window(const std::string& label) = 0;
    virtual Status hide_window(const std::string& label) = 0;
    virtual Status unminimize_window(const std::string& label) = 0;
    virtual Status minimize_window(const std::string& label) = 0;
    virtual Status focus_window(const std::string& label) = 0;
    virtual Status close_window(const std::string& label) = 0;    // a close request: handlers may refuse it
    virtual Status destroy_window(const std::string& label) = 0;  // closes unconditionally
    virtual Status set_window_position(const std::string& label, int x, int y) = 0;  // physical pixels
    virtual Outcome<bool> is_window_visible(const std::string& label) = 0;
    virtual Outcome<bool> is_window_minimized(const std::string& label) = 0;
    virtual Outcome<bool> is_window_focused(const std::string& label) = 0;
    // A handler for one window's events, called before the handler every window
    // has (Hooks::window_event); it goes away with the window.
    virtual Status add_window_event_handler(const std::string& label, std::function<void(WindowEvent&)> handler) = 0;

    // The monitors now, in the system's order; callable from any thread.
    virtual Outcome<std::vector<Screen>> screens() = 0;

    // Pages.
    virtual Status emit(const std::string& event, const ordered_json& payload) = 0;  // to every page with the bridge
    // Fails when the page cannot run it (no window, page not loaded, render process gone).
    virtual Status eval_script(const std::string& label, const std::string& script) = 0;
    // Loads the window's page again from its start (after a deferred PageLost).
    virtual Status reload_page(const std::string& label) = 0;

    virtual Status create_tray(const TraySpec& spec) = 0;
    // Whether a tray host shows the tray icon now; one that starts later shows it then.
    virtual bool tray_available() = 0;
    virtual os::GlobalShortcuts& global_shortcuts() = 0;

    virtual std::filesystem::path resource_dir() = 0;
    // Both end the run in order: pages and their web storage are written out
    // and the single-instance claim is released; restart then starts the
    // program again in this process. Neither waits for that end.
    virtual void exit(int code) = 0;
    virtual void restart() = 0;
};

// The process-wide shell; installed once at start (tests install a FakeShell).
Shell& current();
void install(Shell* shell);

}  // namespace dorva::shell
