#include "os/fake_desktop_os.h"

namespace dorva::os {

// Works on the fake's own state, under its lock.
class FakeDesktopOs::Clipboard : public OpenClipboard {
public:
    explicit Clipboard(FakeDesktopOs& owner) : owner_(owner) {}
    ~Clipboard() override {
        std::lock_guard lock(owner_.mutex_);
        owner_.calls_.push_back("clipboard.close");
        owner_.clipboard_open_ = false;
    }

    Status empty() override {
        std::lock_guard lock(owner_.mutex_);
        if (auto error = owner_.record("clipboard.empty")) return Status::fail(*error);
        owner_.clipboard_.reset();
        return Status::ok();
    }

    Status set_text(std::string_view utf8_text, Selection which) override {
        std::lock_guard lock(owner_.mutex_);
        if (which == Selection::Primary) {
            if (auto error = owner_.record("clipboard.set_primary")) return Status::fail(*error);
            owner_.primary_ = std::string(utf8_text);
            return Status::ok();
        }
        if (auto error = owner_.record("clipboard.set_text")) return Status::fail(*error);
        owner_.clipboard_ = std::string(utf8_text);
        auto& take_over = owner_.take_over_;
        if (take_over.times != 0) {
            owner_.clipboard_ = take_over.text;
            if (take_over.times > 0) --take_over.times;
        }
        return Status::ok();
    }

    Outcome<std::optional<std::string>> text(Selection which) override {
        std::lock_guard lock(owner_.mutex_);
        bool primary = which == Selection::Primary;
        if (auto error = owner_.record(primary ? "clipboard.primary" : "clipboard.text"))
            return Outcome<std::optional<std::string>>::fail(*error);
        return Outcome<std::optional<std::string>>::ok(primary ? owner_.primary_ : owner_.clipboard_);
    }

private:
    FakeDesktopOs& owner_;
};

std::optional<std::string> FakeDesktopOs::record(const std::string& operation) {
    calls_.push_back(operation);
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    std::string error = it->second.error;
    if (it->second.times > 0 && --it->second.times == 0) failures_.erase(it);
    return error;
}

Outcome<std::unique_ptr<OpenClipboard>> FakeDesktopOs::open_clipboard() {
    std::lock_guard lock(mutex_);
    if (auto error = record("open_clipboard")) return Outcome<std::unique_ptr<OpenClipboard>>::fail(*error);
    if (clipboard_open_) return Outcome<std::unique_ptr<OpenClipboard>>::fail("the clipboard is open already");
    clipboard_open_ = true;
    return Outcome<std::unique_ptr<OpenClipboard>>::ok(std::make_unique<Clipboard>(*this));
}

Status FakeDesktopOs::send_paste_keystroke() {
    std::lock_guard lock(mutex_);
    if (auto error = record("send_paste_keystroke")) return Status::fail(*error);
    ++pastes_;
    return Status::ok();
}

Status FakeDesktopOs::send_paste_keystroke_slowly(std::chrono::milliseconds gap) {
    std::lock_guard lock(mutex_);
    if (auto error = record("send_paste_keystroke_slowly")) return Status::fail(*error);
    slow_pastes_.push_back(gap);
    return Status::ok();
}

Status FakeDesktopOs::send_terminal_paste_keystroke() {
    std::lock_guard lock(mutex_);
    if (auto error = record("send_terminal_paste_keystroke")) return Status::fail(*error);
    ++terminal_pastes_;
    return Status::ok();
}

Outcome<HeldKeys> FakeDesktopOs::held_keys(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto error = record("held_keys")) return Outcome<HeldKeys>::fail(*error);
    return Outcome<HeldKeys>::ok({held_, !key.empty() && key == held_key_});
}

Outcome<ForegroundWindow> FakeDesktopOs::foreground_window() {
    std::lock_guard lock(mutex_);
    if (auto error = record("foreground_window")) return Outcome<ForegroundWindow>::fail(*error);
    if (!foreground_) return Outcome<ForegroundWindow>::fail("no window has the focus");
    return Outcome<ForegroundWindow>::ok(*foreground_);
}

Outcome<FocusedWindow> FakeDesktopOs::focused_window() {
    std::lock_guard lock(mutex_);
    if (auto error = record("focused_window")) return Outcome<FocusedWindow>::fail(*error);
    if (!focused_ || !windows_.contains(*focused_)) return Outcome<FocusedWindow>::fail("no window has the focus");
    return Outcome<FocusedWindow>::ok({*focused_, windows_.at(*focused_), ++window_clock_});
}

bool FakeDesktopOs::window_exists(WindowId window) {
    std::lock_guard lock(mutex_);
    (void)record("window_exists");
    return windows_.contains(window);
}

Status FakeDesktopOs::activate_window(WindowId window, std::uint64_t user_time) {
    std::lock_guard lock(mutex_);
    if (auto error = record("activate_window")) return Status::fail(*error);
    activations_.emplace_back(window, user_time);
    if (!windows_.contains(window)) return Status::fail("the window is gone");
    focused_ = window;
    return Status::ok();
}

Outcome<ScreenPoint> FakeDesktopOs::pointer_position() {
    std::lock_guard lock(mutex_);
    if (auto error = record("pointer_position")) return Outcome<ScreenPoint>::fail(*error);
    return Outcome<ScreenPoint>::ok(pointer_);
}

Outcome<std::uint64_t> FakeDesktopOs::monitor_at(ScreenPoint point) {
    std::lock_guard lock(mutex_);
    if (auto error = record("monitor_at")) return Outcome<std::uint64_t>::fail(*error);
    return Outcome<std::uint64_t>::ok(point.x < 1920 ? 1 : 2);
}

Outcome<ScreenPoint> FakeDesktopOs::caret_position() {
    std::lock_guard lock(mutex_);
    if (auto error = record("caret_position")) return Outcome<ScreenPoint>::fail(*error);
    if (!caret_) return Outcome<ScreenPoint>::fail("the focused application tells no caret position");
    return Outcome<ScreenPoint>::ok(*caret_);
}

void FakeDesktopOs::fail_operation(const std::string& operation, std::string error, int times) {
    std::lock_guard lock(mutex_);
    if (times == 0)
        failures_.erase(operation);
    else
        failures_[operation] = {std::move(error), times};
}

void FakeDesktopOs::set_clipboard(std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(bytes);
}

std::optional<std::string> FakeDesktopOs::clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

std::optional<std::string> FakeDesktopOs::primary() const {
    std::lock_guard lock(mutex_);
    return primary_;
}

void FakeDesktopOs::take_over_after_writes(std::string other_text, int times) {
    std::lock_guard lock(mutex_);
    take_over_ = {std::move(other_text), times};
}

bool FakeDesktopOs::clipboard_open() const {
    std::lock_guard lock(mutex_);
    return clipboard_open_;
}

void FakeDesktopOs::set_held_modifiers(unsigned modifier_bits) {
    std::lock_guard lock(mutex_);
    held_ = modifier_bits;
}

void FakeDesktopOs::set_held_key(std::string key) {
    std::lock_guard lock(mutex_);
    held_key_ = std::move(key);
}

void FakeDesktopOs::set_foreground_window(std::optional<ForegroundWindow> window) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(window);
}

void FakeDesktopOs::open_window(WindowId window, bool ours) {
    std::lock_guard lock(mutex_);
    windows_[window] = ours;
}

void FakeDesktopOs::close_window(WindowId window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
    if (focused_ == window) focused_.reset();
}

void FakeDesktopOs::set_focused_window(std::optional<WindowId> window) {
    std::lock_guard lock(mutex_);
    focused_ = window;
}

std::vector<std::pair<WindowId, std::uint64_t>> FakeDesktopOs::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

void FakeDesktopOs::set_pointer_position(ScreenPoint point) {
    std::lock_guard lock(mutex_);
    pointer_ = point;
}

void FakeDesktopOs::set_caret_position(std::optional<ScreenPoint> point) {
    std::lock_guard lock(mutex_);
    caret_ = point;
}

int FakeDesktopOs::pastes() const {
    std::lock_guard lock(mutex_);
    return pastes_;
}

int FakeDesktopOs::terminal_pastes() const {
    std::lock_guard lock(mutex_);
    return terminal_pastes_;
}

std::vector<std::chrono::milliseconds> FakeDesktopOs::slow_pastes() const {
    std::lock_guard lock(mutex_);
    return slow_pastes_;
}

std::vector<std::string> FakeDesktopOs::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace dorva::os
