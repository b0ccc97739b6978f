#include "desktop/modifier_release.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "os/desktop_os.h"
#include "state/state.h"

namespace dorva::desktop {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{10};

std::mutex bounds_mutex;
ModifierReleaseBounds bounds_override;
bool overridden = false;

ModifierReleaseBounds current_bounds() {
    std::lock_guard lock(bounds_mutex);
    return overridden ? bounds_override : ModifierReleaseBounds{};
}

// "Ctrl", "Ctrl and Alt", "Ctrl, Alt and Shift".
std::string key_names(unsigned held) {
    std::vector<const char*> names;
    if (held & os::kCtrl) names.push_back("Ctrl");
    if (held & os::kAlt) names.push_back("Alt");
    if (held & os::kShift) names.push_back("Shift");
    if (held & os::kSuper) names.push_back("Super");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::string seconds(std::chrono::milliseconds span) {
    auto whole = span.count() / 1000, tenths = span.count() % 1000 / 100;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

}  // namespace

void set_modifier_release_bounds(std::optional<ModifierReleaseBounds> bounds) {
    std::lock_guard lock(bounds_mutex);
    overridden = bounds.has_value();
    if (bounds) bounds_override = *bounds;
}

Status wait_for_modifier_release() {
    const ModifierReleaseBounds bounds = current_bounds();
    const auto start = Clock::now();
    // The person's bound counts from the moment the hotkey was last seen up.
    auto deadline = start + bounds.after_hotkey;
    bool logged = false;
    for (;;) {
        auto held = os::desktop().held_modifiers();
        if (!held) {
            log::out("⚠️ Could not read the modifier keys (" + held.error() + "), pasting without waiting");
            return Status::ok();
        }
        if (held.value() == 0) {
            if (logged) log::out("✅ Modifier keys released, sending the paste keystroke");
            return Status::ok();
        }
        const auto now = Clock::now();
        if (state::HOTKEY_HELD.load()) {
            if (now - start >= bounds.hotkey_held) {
                auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
                log::out("⚠️ The hotkey was still held after " + std::to_string(waited.count()) +
                         "ms, not sending the paste keystroke");
                return Status::fail("the hotkey was still held after " + seconds(waited));
            }
            deadline = now + bounds.after_hotkey;
        } else if (now >= deadline) {
            log::out("⚠️ Modifier keys still held after " + std::to_string(bounds.after_hotkey.count()) +
                     "ms, not sending the paste keystroke");
            return Status::fail(key_names(held.value()) + " " + (held.value() & (held.value() - 1) ? "were" : "was") +
                                " still held after " + seconds(bounds.after_hotkey));
        }
        if (!logged) {
            log::out("⏳ Waiting for the modifier keys to be released before the paste keystroke");
            logged = true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace dorva::desktop
