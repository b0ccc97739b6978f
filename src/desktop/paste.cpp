#include "desktop/paste.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/log.h"
#include "common/utf8.h"
#include "desktop/clipboard.h"
#include "desktop/modifier_release.h"
#include "feedback/unicode_tables.h"
#include "os/desktop_os.h"

namespace dorva::desktop {

namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kPasteDebounceMs = 1000;
constexpr milliseconds kSlowKeyGap{10};
constexpr milliseconds kWordProcessorPause{50};
constexpr milliseconds kNormalPause{5};
// Window texts take part in the word-processor test only this far.
constexpr std::size_t kWindowTextLimit = 511;

std::mutex clock_mutex;
PasteClock clock_override;

std::uint64_t now_ms() {
    std::lock_guard lock(clock_mutex);
    return clock_override ? clock_override() : unix_millis_now();
}

// The time the last paste passed the debounce; only paste_text uses it.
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

std::string leading_characters(const std::string& text, std::size_t count) {
    auto decoded = utf8::decode(text);
    if (decoded.cp.size() <= count) return text;
    return text.substr(0, decoded.offset[count]);
}

bool is_word_processor(const os::ForegroundWindow& window) {
    std::string title = leading_characters(window.title, kWindowTextLimit);
    std::string class_name = leading_characters(window.class_name, kWindowTextLimit);
    auto has = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };
    return has(title, "Word") || has(title, "Microsoft") || has(class_name, "Word") || has(class_name, "OpusApp") ||
           has(class_name, "libreoffice-writer");
}

// Best effort: a clipboard that cannot be emptied now is overwritten below anyway.
void clean_clipboard() {
    log::out("🧹 CLIPBOARD CLEAN: Clearing clipboard before pasting new transcription");
    auto clipboard = os::desktop().open_clipboard();
    if (!clipboard) {
        log::out("⚠️ CLIPBOARD CLEAN: Failed to clear clipboard (non-critical)");
        return;
    }
    (void)clipboard.value()->empty();
    clipboard.value().reset();
    log::out("✅ CLIPBOARD CLEAN: Clipboard cleared successfully");
}

}  // namespace

void set_paste_clock(PasteClock clock) {
    std::lock_guard lock(clock_mutex);
    clock_override = std::move(clock);
}

namespace {

// Each send waits for the modifiers first. Keys our own hotkey took reached no
// window, so they are sent again once the keys are up.
template <class Send>
Status send_when_released(Send send) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (Status released = wait_for_modifier_release(); !released) return released;
        Status sent = send();
        if (sent || sent.error() != os::kKeystrokeTakenByHotkey) return sent;
        log::out("⚠️ The paste keystroke met a modifier going down and reached no window (attempt " +
                 std::to_string(attempt) + ")");
        if (attempt == kAttempts) return Status::fail("the keys kept being pressed while the paste keystroke was sent");
    }
}

constexpr const char* kKeystrokeRefused = "Failed to send paste keystroke";

// The text stays on the clipboard when the keys kept the keystroke from going
// out: the answer says so, so the user knows where the dictation is.
Status not_pasted(const Status& why) {
    if (why.error() == kKeystrokeRefused) return why;
    log::out("⚠️ Nothing was pasted (" + why.error() + "); the text is left on the clipboard");
    return Status::fail(why.error() + "; the text is on the clipboard");
}

}  // namespace

Status send_paste_keystroke() {
    return send_when_released([] {
        Status sent = os::desktop().send_paste_keystroke();
        if (!sent && sent.error() != os::kKeystrokeTakenByHotkey) return Status::fail(kKeystrokeRefused);
        return sent;
    });
}

Status send_paste_keystroke_slowly() {
    // Applications that need the slow form get it whatever the keyboard layer
    // says, unless our own hotkey took it.
    return send_when_released([] {
        Status sent = os::desktop().send_paste_keystroke_slowly(kSlowKeyGap);
        return !sent && sent.error() == os::kKeystrokeTakenByHotkey ? sent : Status::ok();
    });
}

Status paste_text(std::string_view utf8_text) {
    if (auto gap = debounce(now_ms())) {
        log::out("⚠️ Paste operation debounced! Last paste was " + std::to_string(*gap) + "ms ago");
        return Status::fail(std::string(kPasteDebouncedError) + ": the last paste was " + std::to_string(*gap) +
                            "ms ago");
    }
    clean_clipboard();
    // A transcript is private: the log keeps only its length.
    log::out("📋 Backend: Copying to clipboard and pasting: " + std::to_string(utf8::decode(utf8_text).cp.size()) +
             " characters");

    // The keys first, so that the text set below is fresh when the keystroke
    // goes out (the wait may be long); the senders look again just before it.
    Status released = wait_for_modifier_release();
    auto window = os::desktop().foreground_window();
    if (window && is_word_processor(window.value())) {
        log::out("📝 Microsoft Word detected, using specialized approach");
        if (Status s = set_clipboard_text_with_retry(utf8_text); !s) return s;
        if (!released) return not_pasted(released);
        std::this_thread::sleep_for(kWordProcessorPause);
        if (Status s = send_paste_keystroke_slowly(); !s) return not_pasted(s);
    } else {
        if (Status s = set_clipboard_text(utf8_text); !s) return s;
        if (!released) return not_pasted(released);
        std::this_thread::sleep_for(kNormalPause);
        if (Status s = send_paste_keystroke(); !s) return not_pasted(s);
    }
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
