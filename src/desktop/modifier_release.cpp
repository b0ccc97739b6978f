/*
 * Holds back a paste keystroke until the user's fingers are off the keys. The wait polls the
 * keyboard on the calling thread and ends when no watched key is down, when the keyboard cannot be
 * read, or when one of two time limits runs out. Which limit applies at a given poll depends on
 * state::HOTKEY_HELD. The limits can be replaced under a mutex.
 */
#include "desktop/modifier_release.h"

#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/text.h"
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
    // Hands out a copy, so a wait that has begun keeps its limits even if they are replaced
    // meanwhile.
    std::lock_guard lock(bounds_mutex);
    return overridden ? bounds_override : ModifierReleaseBounds{};
}

// The configured hotkey's own key by its shortcut name ("v"); empty when
// the configuration cannot be read.
std::string hotkey_key() {
    auto config = state::HOTKEY_CONFIG().read();
    return config.poisoned() ? std::string() : fold_lower(config->key);
}

// "Ctrl was", "Ctrl and Alt were", "Ctrl, Alt and V were".
std::string key_names(const os::HeldKeys& held, const std::string& key) {
    std::vector<std::string> names;
    if (held.modifiers & os::kCtrl) names.push_back("Ctrl");
    if (held.modifiers & os::kAlt) names.push_back("Alt");
    if (held.modifiers & os::kShift) names.push_back("Shift");
    if (held.modifiers & os::kSuper) names.push_back("Super");
    // The key is named only when it is both held and known. Its first letter is raised: "v"
    // becomes "V", "f5" becomes "F5".
    if (held.key && !key.empty())
        names.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))) + key.substr(1));
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With Ctrl, Alt and V, i = 1 adds ", " since 2 is not 3, and i = 2 adds " and ", which
        // gives "Ctrl, Alt and V were".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text + (names.size() > 1 ? " were" : " was");
}

std::string seconds(std::chrono::milliseconds span) {
    // Tenths are cut off, not rounded, and a zero tenth is left out: 15000 ms gives "15 s", 1250
    // ms gives "1.2 s".
    auto whole = span.count() / 1000, tenths = span.count() % 1000 / 100;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

}  // namespace

void set_modifier_release_bounds(std::optional<ModifierReleaseBounds> bounds) {
    std::lock_guard lock(bounds_mutex);
    // After nullopt the old override stays stored, but this flag keeps it from being used.
    overridden = bounds.has_value();
    if (bounds) bounds_override = *bounds;
}

Status wait_for_modifier_release() {
    const ModifierReleaseBounds bounds = current_bounds();
    // The hotkey's own key counts as much as its modifiers: while it is down
    // our grab of it is active and takes every key the server is sent.
    const std::string key = hotkey_key();
    const auto start = Clock::now();
    // The person's bound counts from the moment the hotkey was last seen up.
    auto deadline = start + bounds.after_hotkey;
    bool logged = false;
    for (;;) {
        auto held = os::desktop().held_keys(key);
        if (!held) {
            // Without a reading there is nothing to wait for, so the paste is allowed rather than
            // blocked.
            log::out("⚠️ Could not read the keyboard (" + held.error() + "), pasting without waiting");
            return Status::ok();
        }
        // A default HeldKeys means no modifier and no hotkey key is down.
        if (held.value() == os::HeldKeys{}) {
            if (logged) log::out("✅ Keys released, sending the paste keystroke");
            return Status::ok();
        }
        const auto now = Clock::now();
        if (state::HOTKEY_HELD.load()) {
            // Measured from `start`, which never moves, so this limit covers the whole wait and
            // not just the latest press.
            if (now - start >= bounds.hotkey_held) {
                auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
                log::out("⚠️ The hotkey was still held after " + std::to_string(waited.count()) +
                         "ms, not sending the paste keystroke");
                return Status::fail("the hotkey was still held after " + seconds(waited));
            }
            // Each poll that finds the hotkey down pushes the other limit ahead. With the default
            // 15 s, a hotkey last seen down 40 s into the wait leaves the remaining keys until
            // about 55 s.
            deadline = now + bounds.after_hotkey;
        } else if (now >= deadline) {
            const std::string names = key_names(held.value(), key);
            log::out("⚠️ " + names + " still held after " + std::to_string(bounds.after_hotkey.count()) +
                     "ms, not sending the paste keystroke");
            return Status::fail(names + " still held after " + seconds(bounds.after_hotkey));
        }
        if (!logged) {
            // Logged once per wait, not at every 10 ms poll; the flag also keeps the "released"
            // line out when no key was held at the start.
            log::out("⏳ Waiting for the keys to be released before the paste keystroke");
            logged = true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace dorva::desktop
