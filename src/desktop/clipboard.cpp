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
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto opened = os::desktop().open_clipboard();
        if (opened) return std::move(opened.value());
        if (attempts > 1) std::this_thread::sleep_for(kRetryPause);
    }
    return nullptr;
}

Status write_text(os::OpenClipboard& clipboard, std::string_view utf8_text) {
    if (!clipboard.empty()) return Status::fail("Failed to empty clipboard");
    if (!clipboard.set_text(utf8_text)) return Status::fail("Failed to set clipboard data");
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
    if (!clipboard) return Status::fail("Failed to open clipboard after " + std::to_string(kOpenAttempts) + " attempts");
    return write_text(*clipboard, utf8_text);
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
    auto text = clipboard->text();
    if (!text) return Outcome<std::string>::fail("Failed to lock clipboard data");
    if (!text.value()) return Outcome<std::string>::ok("");
    // The text ends at its first zero, as the clipboard's text format does.
    std::string bytes = std::move(*text.value());
    if (auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    if (!utf8::is_valid(bytes)) return Outcome<std::string>::fail("Failed to convert clipboard data to UTF-8");
    return Outcome<std::string>::ok(std::move(bytes));
}

void clear_clipboard_before_recording() {
    log::out("🧹 Clearing clipboard before recording starts...");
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
