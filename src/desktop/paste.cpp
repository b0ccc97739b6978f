#include "desktop/paste.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/log.h"
#include "common/utf8.h"
#include "desktop/clipboard.h"
#include "desktop/dictated_window.h"
#include "desktop/modifier_release.h"
#include "desktop/pasted_text.h"
#include "desktop/window_kind.h"
#include "feedback/unicode_tables.h"
#include "os/desktop_os.h"

namespace dorva::desktop {

namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kPasteDebounceMs = 1000;
constexpr milliseconds kSlowKeyGap{10};
constexpr milliseconds kWordProcessorPause{50};
constexpr milliseconds kNormalPause{5};
// Another program that takes the clipboard over between our write and the
// keystroke is answered by taking it back this often, this far apart.
constexpr int kTakeBackAttempts = 3;
constexpr milliseconds kTakeBackPause{50};

std::mutex clock_mutex;
PasteClock clock_override;

std::uint64_t now_ms() {
    std::lock_guard lock(clock_mutex);
    return clock_override ? clock_override() : unix_millis_now();
}

// The time the last paste passed the debounce; only paste_text uses it. The
// one rule of one paste a second, for the page's pastes and the back end's own.
std::mutex last_paste_mutex;
std::uint64_t LAST_PASTE_MS = 0;

// The gap since the last paste when it is too short (the paste is dropped);
// otherwise the paste counts from now on, whatever becomes of it.
std::optional<std::uint64_t> debounce(std::uint64_t now) {
    std::lock_guard lock(last_paste_mutex);
    // Unsigned on purpose: a clock set back wraps to a huge gap and passes.
    std::uint64_t gap = now - LAST_PASTE_MS;
    if (gap < kPasteDebounceMs) return gap;
    LAST_PASTE_MS = now;
    return std::nullopt;
}

// The path a paste takes follows what the focused window is; with no window
// focused the ordinary one.
WindowKind paste_path(const Outcome<os::ForegroundWindow>& window) {
    return window ? window_kind(window.value()) : WindowKind::Ordinary;
}

// Terminals paste the primary selection with Shift+Insert, Emacs the
// clipboard: both hold the text.
bool pastes_with_shift_insert(WindowKind path) { return path == WindowKind::Terminal || path == WindowKind::Emacs; }

Status place_text(std::string_view utf8_text, WindowKind path) {
    if (path == WindowKind::WordProcessor) return set_clipboard_text_with_retry(utf8_text);
    if (pastes_with_shift_insert(path)) return set_clipboard_and_primary_text(utf8_text);
    return set_clipboard_text(utf8_text);
}

// Asked of the X server just before the keystroke: what the keys paste from
// serves our text. Another program's text there is taken back a few times;
// then nothing is pasted rather than its text.
Status make_sure_text_is_ours(std::string_view utf8_text, WindowKind path) {
    for (int attempt = 1;; ++attempt) {
        Status served = clipboard_serves(utf8_text, pastes_with_shift_insert(path));
        if (served) return served;
        if (attempt >= kTakeBackAttempts) {
            log::out("❌ The clipboard still does not hold the text after " + std::to_string(attempt) + " attempts (" +
                     served.error() + "), nothing was pasted");
            return Status::fail("Nothing was pasted: another program took over the clipboard (" + served.error() + ")");
        }
        log::out("⚠️ The clipboard does not hold the text to paste (" + served.error() + "), taking it again");
        (void)place_text(utf8_text, path);
        std::this_thread::sleep_for(kTakeBackPause);
    }
}

enum class Keys { CtrlVBatch, CtrlVOneAtATime, ShiftInsert };

constexpr const char* kKeystrokeRefused = "Failed to send paste keystroke";

// One send of the keys: a refusal by the keyboard layer becomes its text;
// keys our own hotkey took keep theirs, so they are sent again.
Status send_keys(Keys keys) {
    Status sent = Status::ok();
    switch (keys) {
        case Keys::CtrlVOneAtATime:
            sent = os::desktop().send_paste_keystroke_slowly(kSlowKeyGap);
            // Applications that need the slow form get it whatever the keyboard
            // layer says, unless our own hotkey took it.
            return !sent && sent.error() == os::kKeystrokeTakenByHotkey ? sent : Status::ok();
        case Keys::ShiftInsert: sent = os::desktop().send_terminal_paste_keystroke(); break;
        case Keys::CtrlVBatch: sent = os::desktop().send_paste_keystroke(); break;
    }
    if (!sent && sent.error() != os::kKeystrokeTakenByHotkey) return Status::fail(kKeystrokeRefused);
    return sent;
}

// Every paste keystroke waits for the modifiers to go up first; `last_check`
// runs after that wait, right before the keys, and stops them when it fails.
// Keys our own hotkey took reached no window, so they go again once the keys are up.
Status send_after_release(Keys keys, const std::function<Status()>& last_check) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (Status released = wait_for_modifier_release(); !released) return released;
        if (last_check) {
            if (Status s = last_check(); !s) return s;
        }
        Status sent = send_keys(keys);
        if (sent || sent.error() != os::kKeystrokeTakenByHotkey) return sent;
        log::out("⚠️ The paste keystroke met a modifier going down and reached no window (attempt " +
                 std::to_string(attempt) + ")");
        if (attempt == kAttempts) return Status::fail("the keys kept being pressed while the paste keystroke was sent");
    }
}

// The text stays on the clipboard when the keys kept the keystroke from going
// out: the answer says so, so the user knows where the dictation is.
Status not_pasted(const Status& why) {
    if (why.error() == kKeystrokeRefused) return why;
    log::out("⚠️ Nothing was pasted (" + why.error() + "); the text is left on the clipboard");
    return Status::fail(why.error() + "; the text is on the clipboard");
}

Keys keys_for(WindowKind path) {
    if (path == WindowKind::WordProcessor) return Keys::CtrlVOneAtATime;
    if (pastes_with_shift_insert(path)) return Keys::ShiftInsert;
    return Keys::CtrlVBatch;
}

void log_path(WindowKind path) {
    switch (path) {
        case WindowKind::WordProcessor: log::out("📝 Microsoft Word detected, using specialized approach"); break;
        case WindowKind::Terminal:
            log::out("🖥️ Terminal detected, pasting the primary selection with Shift+Insert");
            break;
        case WindowKind::Emacs: log::out("📝 Emacs detected, pasting the clipboard with Shift+Insert"); break;
        case WindowKind::Ordinary: break;
    }
}

}  // namespace

void set_paste_clock(PasteClock clock) {
    std::lock_guard lock(clock_mutex);
    clock_override = std::move(clock);
}

Status send_paste_keystroke() { return send_after_release(Keys::CtrlVBatch, nullptr); }

Status send_paste_keystroke_slowly() { return send_after_release(Keys::CtrlVOneAtATime, nullptr); }

Status paste_text(std::string_view asked_text) {
    if (auto gap = debounce(now_ms())) {
        log::out("⚠️ Paste operation debounced! Last paste was " + std::to_string(*gap) + "ms ago");
        return Status::fail(std::string(kPasteDebouncedError) + ": the last paste was " + std::to_string(*gap) + "ms ago");
    }
    // Every paste's text passes here, whoever asked for it.
    const PasteableText pasteable = pasteable_text(asked_text);
    const std::string& utf8_text = pasteable.text;
    if (pasteable.left_out > 0)
        log::out("🧹 Left out " + std::to_string(pasteable.left_out) +
                 (pasteable.left_out == 1 ? " control character" : " control characters") +
                 " from the text to paste: they would act as keys where it is pasted");
    // A transcript is private: the log keeps only its length.
    log::out("📋 Backend: Copying to clipboard and pasting: " + std::to_string(utf8::decode(utf8_text).cp.size()) +
             " characters");

    // A click on our own window (the Record tab's Stop) took the focus from
    // the window the hotkey was pressed in: it gets it back before anything
    // is looked at or pasted.
    const Status focus = return_focus_to_dictated_window();
    const WindowKind path = focus ? paste_path(os::desktop().foreground_window()) : WindowKind::Ordinary;
    log_path(path);
    if (Status s = place_text(utf8_text, path); !s) return s;
    if (!focus) return not_pasted(focus);
    std::this_thread::sleep_for(path == WindowKind::WordProcessor ? kWordProcessorPause : kNormalPause);
    // The wait for the keys may be long (until the hotkey's release): the check
    // after it puts the text back when another program took the clipboard meanwhile.
    // Another program holding it is its own answer; the text is not ours to point to there.
    Status ours = Status::ok();
    // The focus is looked at again after the wait, which a click may have spent in our window.
    Status sent = send_after_release(keys_for(path), [&] {
        if (Status back = return_focus_to_dictated_window(); !back) return back;
        return ours = make_sure_text_is_ours(utf8_text, path);
    });
    if (!sent) return ours ? not_pasted(sent) : sent;
    log::out("✅ Backend: Text copied and pasted successfully");
    return Status::ok();
}

std::string cut_last_sentence(std::string_view text) {
    // Trim Unicode white space from both ends.
    auto decoded = utf8::decode(text);
    std::size_t first = 0, last = decoded.cp.size();
    while (first < last && feedback::is_white_space(decoded.cp[first])) ++first;
    while (last > first && feedback::is_white_space(decoded.cp[last - 1])) --last;
    std::string_view trimmed = text.substr(decoded.offset[first], decoded.offset[last] - decoded.offset[first]);

    // The terminators are ASCII, so bytes can be searched directly.
    auto end = trimmed.find_last_of(".!?");
    if (end == std::string_view::npos) return std::string(trimmed);
    if (end + 1 < trimmed.size()) return std::string(trimmed.substr(0, end + 1));
    if (end == 0) return "";
    auto previous = trimmed.find_last_of(".!?", end - 1);
    if (previous == std::string_view::npos) return "";
    return std::string(trimmed.substr(0, previous + 1));
}

}  // namespace dorva::desktop
