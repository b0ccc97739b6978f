#include "desktop/modifier_release.h"

#include <thread>

#include "common/log.h"
#include "os/desktop_os.h"

namespace dorva::desktop {

namespace {
constexpr std::chrono::milliseconds kPollInterval{10};
}

void wait_for_modifier_release() {
    auto deadline = std::chrono::steady_clock::now() + kModifierReleaseWait;
    for (;;) {
        auto held = os::desktop().held_modifiers();
        if (!held) {
            log::out("⚠️ Could not read the modifier keys (" + held.error() + "), pasting without waiting");
            return;
        }
        if (held.value() == 0) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            log::out("⚠️ Modifier keys still held after " + std::to_string(kModifierReleaseWait.count()) +
                     "ms, sending the paste keystroke anyway");
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace dorva::desktop
