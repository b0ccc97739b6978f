#pragma once
// A shell that records what the back end asked of it, for tests without a display.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/fake_global_shortcuts.h"
#include "shell/shell.h"

namespace dorva::shell {

class FakeShell : public Shell {
public:
    struct FakeWindow {
        WindowSpec spec;
        bool visible = true;
        bool minimized = false;
        bool focused = false;
        int x = 0, y = 0;        // as the spec placed it (in its unit), or physical after set_window_position
        bool page_ready = true;  // false makes eval_script fail
        std::vector<std::function<void(WindowEvent&)>> handlers;
    };
    struct Emitted {
        std::string event;
        ordered_json payload;
    };

    FakeShell();

    bool window_exists(const std::string& label) override;
    std::vector<std::string> window_labels() override;
    Status create_window(const WindowSpec& spec) override;
    Status show_window(const std::string& label) override;
    Status hide_window(const std::string& label) override;
    Status unminimize_window(const std::string& label) override;
    Status minimize_window(const std::string& label) override;
    Status focus_window(const std::string& label) override;
    Status close_window(const std::string& label) override;
    Status destroy_window(const std::string& label) override;
    Status set_window_position(const std::string& label, int x, int y) override;
    Outcome<bool> is_window_visible(const std::string& label) override;
    Outcome<bool> is_window_minimized(const std::string& label) override;
    Outcome<bool> is_window_focused(const std::string& label) override;
    Status add_window_event_handler(const std::string& label, std::function<void(WindowEvent&)> handler) override;
    Outcome<std::vector<Screen>> screens() override;
    Status emit(const std::string& event, const ordered_json& payload) override;
    Status eval_script(const std::string& label, const std::string& script) override;
    Status reload_page(const std::string& label) override;
    Status create_tray(const TraySpec& spec) override;
    bool tray_available() override;
    os::GlobalShortcuts& global_shortcuts() override { return shortcuts_; }
    std::filesystem::path resource_dir() override { return resource_dir_; }
    void exit(int code) override;
    void restart() override;

    // Test controls and records.
    void add_window(const WindowSpec& spec);
    std::optional<FakeWindow> window(const std::string& label) const;
    void set_page_ready(const std::string& label, bool ready);
    // The page's render process ends: the page is not ready, the PageLost
    // handlers run, and the page is loaded again unless one of them deferred it.
    void lose_page(const std::string& label);
    // Makes an operation fail: "focus_window" for every window, "focus_window main" for one.
    void fail_operation(const std::string& operation, std::string error);
    void set_resource_dir(std::filesystem::path dir) { resource_dir_ = std::move(dir); }
    void set_tray_available(bool available);
    // The monitors screens() answers (one 1920 x 1080 primary screen at first); fail it with fail_operation("screens", ...).
    void set_screens(std::vector<Screen> screens);
    // Answers for the next screens() calls, one each, before the list above.
    void queue_screens_answer(Outcome<std::vector<Screen>> answer);
    std::vector<Emitted> emitted() const;
    std::vector<std::string> emitted_names() const;
    std::vector<std::pair<std::string, std::string>> scripts() const;  // (label, script)
    std::vector<std::string> calls() const;                            // "show_window main", ...
    std::optional<TraySpec> tray() const;
    std::optional<int> exit_code() const;
    int restarts() const;
    os::FakeGlobalShortcuts& fake_shortcuts() { return shortcuts_; }
    Hooks hooks;  // a close_window request goes through hooks.window_event

private:
    Status record(const std::string& operation, const std::string& label);

    mutable std::mutex mutex_;
    std::map<std::string, FakeWindow> windows_;
    std::map<std::string, std::string> failures_;
    std::vector<Emitted> emitted_;
    std::vector<std::pair<std::string, std::string>> scripts_;
    std::vector<std::string> calls_;
    std::optional<TraySpec> tray_;
    std::optional<int> exit_code_;
    int restarts_ = 0;
    bool tray_available_ = true;
    std::filesystem::path resource_dir_;
    std::vector<Screen> screens_;
    std::deque<Outcome<std::vector<Screen>>> screens_answers_;
    os::FakeGlobalShortcuts shortcuts_;
};

}  // namespace dorva::shell
