/*
 * Creates the shared stores on first use and settles who may paste an operation's recording. Each
 * claim checks and changes OPERATION_PASTE under one hold of its lock, so the page and the back
 * end cannot both find it unclaimed.
 */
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

Guarded<std::optional<PersistentAnswer>>& LAST_PERSISTENT_ANSWER() {
    static Guarded<std::optional<PersistentAnswer>> store;
    return store;
}

Guarded<std::optional<PressFocus>>& PRESS_FOCUS() {
    static Guarded<std::optional<PressFocus>> store;
    return store;
}

Guarded<OperationPaste>& OPERATION_PASTE() {
    static Guarded<OperationPaste> store(OperationPaste::None);
    return store;
}

void reset_operation_paste() { *OPERATION_PASTE().lock() = OperationPaste::None; }

bool claim_paste_for_page() {
    auto paste = OPERATION_PASTE().lock();
    // Only ByBackend refuses. A page that has already claimed gets true again.
    if (*paste == OperationPaste::ByBackend) return false;
    *paste = OperationPaste::ByPage;
    return true;
}

bool claim_paste_for_backend() {
    auto paste = OPERATION_PASTE().lock();
    // The flag is read under the lock that close_operation_after_page holds to clear it, so a
    // back-end claim falls either wholly before the page's completion or after it, where it is
    // refused.
    if (!OPERATION_IN_PROGRESS.load() || *paste != OperationPaste::None) return false;
    *paste = OperationPaste::ByBackend;
    return true;
}

void give_up_backend_paste() {
    auto paste = OPERATION_PASTE().lock();
    // A ByPage claim must survive this call, so only the back end's own claim is undone.
    if (*paste == OperationPaste::ByBackend) *paste = OperationPaste::None;
}

void close_operation_after_page() {
    auto paste = OPERATION_PASTE().lock();
    OPERATION_IN_PROGRESS.exchange(false);
}

}  // namespace dorva::state
