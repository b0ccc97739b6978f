/*
 * Reads, writes, checks and empties the desktop's text selections. Each routine gets its own open
 * clipboard from open_clipboard, does its work through that one object and lets it go on return,
 * so no state is kept between calls. Routines that can afford to wait pass kOpenAttempts, the
 * others try once; the caller's thread sleeps during the pauses.
 */
#include "desktop/clipboard.h"

#include <chrono>
#include <memory>
#include <thread>

#include "common/log.h"
#include "common/utf8.h"
#include "os/desktop_os.h"

namespace dorva::desktop {

namespace {

constexpr int kOpenAttempts = 5;
constexpr std::chrono::milliseconds kRetryPause{10};

// Another user of the clipboard keeps it open only briefly: the retrying forms
// pause after every failed attempt, the last one too.
std::unique_ptr<os::OpenClipboard> open_clipboard(int attempts) {
    // With one attempt there is no sleep at all. With five failed attempts the caller is held for
    // five pauses of 10 ms, about 50 ms, before it gets null.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto opened = os::desktop().open_clipboard();
        // The caller becomes the owner; the clipboard stays open for as long as it keeps this
        // pointer.
        if (opened) return std::move(opened.value());
        if (attempts > 1) std::this_thread::sleep_for(kRetryPause);
    }
    return nullptr;
}

// No emptying first: on X11 the empty moment is seen by every other client.
Status write_text(os::OpenClipboard& clipboard, std::string_view utf8_text) {
    if (!clipboard.set_text(utf8_text, os::Selection::Clipboard)) return Status::fail("Failed to set clipboard data");
    return Status::ok();
}

// Compares one selection with the expected text byte for byte. Its error tells apart a failed
// read, a selection without text and a different text, and names the selection.
Status serves(os::OpenClipboard& clipboard, os::Selection which, std::string_view utf8_text) {
    const char* name = which == os::Selection::Primary ? "the primary selection" : "the clipboard";
    auto text = clipboard.text(which);
    if (!text) return Status::fail(std::string(name) + " could not be read: " + text.error());
    // The result has two layers: the outer one says whether the read worked, the inner one whether
    // there was any text.
    if (!text.value()) {
        // Nothing to paste is nothing on the clipboard too.
        if (utf8_text.empty()) return Status::ok();
        return Status::fail(std::string(name) + " holds no text");
    }
    if (*text.value() != utf8_text) return Status::fail("another program's text is on " + std::string(name));
    return Status::ok();
}

}  // namespace

Status set_clipboard_text(std::string_view utf8_text) {
    auto clipboard = open_clipboard(1);
    if (!clipboard) return Status::fail("Failed to open clipboard");
    return write_text(*clipboard, utf8_text);
}

Status set_clipboard_text_with_retry(std::string_view utf8_text) {
    auto clipboard = open_clipboard(kOpenAttempts);
    if (!clipboard)
        return Status::fail("Failed to open clipboard after " + std::to_string(kOpenAttempts) + " attempts");
    return write_text(*clipboard, utf8_text);
}

Status set_clipboard_and_primary_text(std::string_view utf8_text) {
    auto clipboard = open_clipboard(1);
    if (!clipboard) return Status::fail("Failed to open clipboard");
    // The clipboard goes first. When the primary selection then fails, the clipboard already holds
    // the new text and is not put back.
    if (Status s = write_text(*clipboard, utf8_text); !s) return s;
    if (!clipboard->set_text(utf8_text, os::Selection::Primary))
        return Status::fail("Failed to set the primary selection");
    return Status::ok();
}

Status clipboard_serves(std::string_view utf8_text, bool primary_too) {
    auto clipboard = open_clipboard(kOpenAttempts);
    if (!clipboard) return Status::fail("the clipboard could not be opened");
    // Both selections are checked under the same opening, and the first mismatch decides the
    // answer.
    if (Status s = serves(*clipboard, os::Selection::Clipboard, utf8_text); !s) return s;
    if (primary_too) return serves(*clipboard, os::Selection::Primary, utf8_text);
    return Status::ok();
}

Status clear_clipboard_with_retry() {
    auto clipboard = open_clipboard(kOpenAttempts);
    if (!clipboard) return Status::fail("Failed to open clipboard for clearing");
    if (!clipboard->empty()) return Status::fail("Failed to empty clipboard");
    return Status::ok();
}

Outcome<std::string> clipboard_text() {
    auto clipboard = open_clipboard(kOpenAttempts);
    if (!clipboard) return Outcome<std::string>::fail("Failed to open clipboard for reading");
    auto text = clipboard->text(os::Selection::Clipboard);
    if (!text) return Outcome<std::string>::fail("Failed to lock clipboard data");
    // A clipboard without text is an ordinary empty result, not an error.
    if (!text.value()) return Outcome<std::string>::ok("");
    // The text ends at its first zero, as the clipboard's text format does.
    std::string bytes = std::move(*text.value());
    // The cut comes before the UTF-8 check, so bytes behind the first zero cannot make the read
    // fail: "ab", a zero, then broken bytes gives "ab".
    if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    if (!utf8::is_valid(bytes)) return Outcome<std::string>::fail("Failed to convert clipboard data to UTF-8");
    return Outcome<std::string>::ok(std::move(bytes));
}

void clear_clipboard_before_recording() {
    log::out("🧹 Clearing clipboard before recording starts...");
    // A single attempt, so that a busy clipboard does not delay the recording with retry pauses.
    auto clipboard = open_clipboard(1);
    if (!clipboard) {
        log::out("⚠️ Failed to open clipboard for clearing (non-critical)");
        return;
    }
    if (clipboard->empty()) {
        log::out("✅ Clipboard cleared successfully before recording");
    } else {
        log::out("⚠️ Failed to empty clipboard (non-critical)");
    }
}

}  // namespace dorva::desktop
