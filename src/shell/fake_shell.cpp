/*
 * Plays the shell in memory: windows are entries in a map, and operations change their flags
 * instead of a display. Operations such as show_window() go through record(), which logs the call,
 * applies failures set by fail_operation() and checks that the window exists; only on success does
 * the state change. One mutex guards the windows and the records, and window handlers and the hook
 * run with it released, so they can call back into the shell. Tests read copies through window(),
 * calls(), emitted() and similar getters.
 */
#include "shell/fake_shell.h"

#include <algorithm>

namespace dorva::shell {

// The main window is added without a log entry, so calls() starts empty.
FakeShell::FakeShell() : screens_{{"Screen 1", 0, 0, 1920, 1080, 1.0, true}} {
    WindowSpec main;
    main.label = "main";
    main.page = "index.html";
    add_window(main);
}

// The caller must hold mutex_, which is not recursive. The call is logged before any check, so
// calls() also lists calls that failed. A failure for one window is looked up before the one for
// the whole operation: with both "focus_window main" and "focus_window" set, main gets the first
// error and other windows the second.
Status FakeShell::record(const std::string& operation, const std::string& label) {
    calls_.push_back(operation + " " + label);
    if (auto it = failures_.find(operation + " " + label); it != failures_.end()) return Status::fail(it->second);
    if (auto it = failures_.find(operation); it != failures_.end()) return Status::fail(it->second);
    // Checked last, so an injected failure also reaches a label with no window.
    if (!windows_.count(label)) return Status::fail("window not found: " + label);
    return Status::ok();
}

bool FakeShell::window_exists(const std::string& label) {
    std::lock_guard lock(mutex_);
    return windows_.count(label) > 0;
}

std::vector<std::string> FakeShell::window_labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is ordered by label, so the result is sorted, not in creation order.
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
}

Status FakeShell::create_window(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    calls_.push_back("create_window " + spec.label);
    // record() does not fit here, since it demands that the window exists. Only the bare key is
    // looked up, so a failure set for "create_window main" has no effect.
    if (auto it = failures_.find("create_window"); it != failures_.end()) return Status::fail(it->second);
    if (windows_.count(spec.label)) return Status::fail("a window with the label `" + spec.label + "` already exists");
    FakeWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    if (spec.position) {
        w.x = spec.position->x;
        w.y = spec.position->y;
    }
    windows_[spec.label] = w;
    return Status::ok();
}

Status FakeShell::show_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("show_window", label);
    // record() has confirmed the label, so the index finds an existing entry and does not insert
    // one; the similar operations below rely on the same.
    if (s) windows_[label].visible = true;
    return s;
}

Status FakeShell::hide_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("hide_window", label);
    if (s) windows_[label].visible = false;
    return s;
}

Status FakeShell::unminimize_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("unminimize_window", label);
    if (s) windows_[label].minimized = false;
    return s;
}

Status FakeShell::minimize_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("minimize_window", label);
    if (s) windows_[label].minimized = true;
    return s;
}

bool FakeShell::tray_available() {
    std::lock_guard lock(mutex_);
    return tray_available_;
}

void FakeShell::set_tray_available(bool available) {
    std::lock_guard lock(mutex_);
    tray_available_ = available;
}

Status FakeShell::focus_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("focus_window", label);
    if (s) windows_[label].focused = true;
    return s;
}

// Works in steps so that no callback runs under the lock: record the request, copy the handlers
// and run them, then erase the window unless the event was prevented. A prevented close still
// returns ok, since the request itself was delivered.
Status FakeShell::close_window(const std::string& label) {
    {
        std::lock_guard lock(mutex_);
        Status s = record("close_window", label);
        if (!s) return s;
    }
    WindowEvent event(WindowEvent::Kind::CloseRequested);
    std::vector<std::function<void(WindowEvent&)>> handlers;
    {
        std::lock_guard lock(mutex_);
        // The lock was released after record(), so the window may be gone by now; then no window
        // handler runs, but the hook still does.
        if (auto it = windows_.find(label); it != windows_.end()) handlers = it->second.handlers;
    }
    for (const auto& handler : handlers) handler(event);
    // The hook gets the same event after the window's handlers, so either can prevent the close.
    if (hooks.window_event) hooks.window_event(label, event);
    if (!event.close_prevented()) {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    }
    return Status::ok();
}

Status FakeShell::destroy_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("destroy_window", label);
    // No CloseRequested event is raised, so no handler can keep the window open.
    if (s) windows_.erase(label);
    return s;
}

Status FakeShell::set_window_position(const std::string& label, int x, int y) {
    std::lock_guard lock(mutex_);
    Status s = record("set_window_position", label);
    if (s) {
        windows_[label].x = x;
        windows_[label].y = y;
    }
    return s;
}

Outcome<bool> FakeShell::is_window_visible(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("is_window_visible", label);
    if (!s) return Outcome<bool>::fail(s.error());
    return Outcome<bool>::ok(windows_[label].visible);
}

Outcome<bool> FakeShell::is_window_minimized(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("is_window_minimized", label);
    if (!s) return Outcome<bool>::fail(s.error());
    return Outcome<bool>::ok(windows_[label].minimized);
}

Outcome<bool> FakeShell::is_window_focused(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("is_window_focused", label);
    if (!s) return Outcome<bool>::fail(s.error());
    return Outcome<bool>::ok(windows_[label].focused);
}

Status FakeShell::add_window_event_handler(const std::string& label, std::function<void(WindowEvent&)> handler) {
    std::lock_guard lock(mutex_);
    Status s = record("add_window_event_handler", label);
    if (s) windows_[label].handlers.push_back(std::move(handler));
    return s;
}

Outcome<std::vector<Screen>> FakeShell::screens() {
    std::lock_guard lock(mutex_);
    calls_.push_back("screens");
    // A queued answer is used once and beats both a failure set for "screens" and the list. With
    // one answer queued, the first call gets it and the second falls through to the failure or the
    // list.
    if (!screens_answers_.empty()) {
        Outcome<std::vector<Screen>> answer = std::move(screens_answers_.front());
        screens_answers_.pop_front();
        return answer;
    }
    if (auto it = failures_.find("screens"); it != failures_.end())
        return Outcome<std::vector<Screen>>::fail(it->second);
    return Outcome<std::vector<Screen>>::ok(screens_);
}

void FakeShell::queue_screens_answer(Outcome<std::vector<Screen>> answer) {
    std::lock_guard lock(mutex_);
    screens_answers_.push_back(std::move(answer));
}

void FakeShell::set_screens(std::vector<Screen> screens) {
    std::lock_guard lock(mutex_);
    screens_ = std::move(screens);
}

Status FakeShell::emit(const std::string& event, const ordered_json& payload) {
    std::lock_guard lock(mutex_);
    calls_.push_back("emit " + event);
    if (auto it = failures_.find("emit"); it != failures_.end()) return Status::fail(it->second);
    emitted_.push_back({event, payload});
    return Status::ok();
}

Status FakeShell::eval_script(const std::string& label, const std::string& script) {
    std::lock_guard lock(mutex_);
    Status s = record("eval_script", label);
    if (!s) return s;
    // The call is already in calls() at this point, but the script joins scripts() only when the
    // page is ready.
    if (!windows_[label].page_ready) return Status::fail("the page of window " + label + " is not ready");
    scripts_.emplace_back(label, script);
    return Status::ok();
}

Status FakeShell::create_tray(const TraySpec& spec) {
    std::lock_guard lock(mutex_);
    calls_.push_back("create_tray " + spec.id);
    if (auto it = failures_.find("create_tray"); it != failures_.end()) return Status::fail(it->second);
    tray_ = spec;
    return Status::ok();
}

void FakeShell::exit(int code) {
    std::lock_guard lock(mutex_);
    calls_.push_back("exit " + std::to_string(code));
    // The process keeps running; the last code given is kept for exit_code().
    exit_code_ = code;
}

void FakeShell::restart() {
    std::lock_guard lock(mutex_);
    calls_.push_back("restart");
    ++restarts_;
}

void FakeShell::add_window(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    FakeWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    // An entry with the same label is replaced, its handlers included, where create_window() would
    // fail.
    windows_[spec.label] = w;
}

std::optional<FakeShell::FakeWindow> FakeShell::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

Status FakeShell::reload_page(const std::string& label) {
    std::lock_guard lock(mutex_);
    Status s = record("reload_page", label);
    if (s) windows_[label].page_ready = true;
    return s;
}

// The handlers are copied under the lock and run without it, because they may call the shell and
// reload_page() takes the lock itself. An unknown label raises no event.
void FakeShell::lose_page(const std::string& label) {
    std::vector<std::function<void(WindowEvent&)>> handlers;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        it->second.page_ready = false;
        handlers = it->second.handlers;
    }
    WindowEvent event(WindowEvent::Kind::PageLost);
    for (const auto& handler : handlers) handler(event);
    if (hooks.window_event) hooks.window_event(label, event);
    // The reload goes through record(), so it is logged and can be made to fail, which leaves the
    // page not ready.
    if (!event.reload_deferred()) (void)reload_page(label);
}

void FakeShell::set_page_ready(const std::string& label, bool ready) {
    std::lock_guard lock(mutex_);
    windows_[label].page_ready = ready;
}

void FakeShell::fail_operation(const std::string& operation, std::string error) {
    std::lock_guard lock(mutex_);
    // An entry stays for the rest of the object's life; setting the same key again replaces the
    // error text.
    failures_[operation] = std::move(error);
}

std::vector<FakeShell::Emitted> FakeShell::emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
}

std::vector<std::string> FakeShell::emitted_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : emitted_) out.push_back(e.event);
    return out;
}

std::vector<std::pair<std::string, std::string>> FakeShell::scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
}

std::vector<std::string> FakeShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<TraySpec> FakeShell::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

std::optional<int> FakeShell::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

int FakeShell::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

}  // namespace dorva::shell
