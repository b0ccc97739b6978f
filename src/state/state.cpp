#include "state/state.h"

namespace dorva::state {

HotkeyConfig default_hotkey_config() { return {{"ctrl", "alt"}, "v", "Ctrl+Alt+V"}; }

// Function-local statics: created exactly once by whichever thread comes first.
Guarded<std::uint64_t>& LAST_HOTKEY_EVENT_MS() {
    static Guarded<std::uint64_t> store(0);
    return store;
}

Guarded<HotkeyConfig>& HOTKEY_CONFIG() {
    static Guarded<HotkeyConfig> store(default_hotkey_config());
    return store;
}

AsyncMutex& TRANSCRIPTION_MUTEX() {
    static AsyncMutex lock;
    return lock;
}

Guarded<std::optional<std::vector<std::uint8_t>>>& STORED_AUDIO() {
    static Guarded<std::optional<std::vector<std::uint8_t>>> store;
    return store;
}

}  // namespace dorva::state
