#pragma once
// The process-wide flags and stores that several subsystems read and write.
// Flags are plain sequentially consistent atomics, used by name; stores sit
// behind locks. This leaf includes nothing but common, so any subsystem may use it.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/async_mutex.h"
#include "common/guarded.h"

namespace dorva::state {

inline std::atomic<bool> RECORDING{false};
inline std::atomic<bool> WAITING_FOR_RELEASE{false};
inline std::atomic<bool> POPUP_VISIBLE{false};
inline std::atomic<bool> OPERATION_IN_PROGRESS{false};
inline std::atomic<bool> FALLBACK_TIMERS_CANCELLED{false};
inline std::atomic<bool> EXTENDED_RECORDING_MODE{false};
inline std::atomic<bool> TRANSCRIPTION_CANCELLED{false};
// The hotkey is physically down: its press was reported and its release not
// yet (whatever the handler made of either). A paste waits for its release.
inline std::atomic<bool> HOTKEY_HELD{false};

struct HotkeyConfig {
    std::vector<std::string> modifiers;
    std::string key;
    std::string display_name;
    bool operator==(const HotkeyConfig&) const = default;
};

HotkeyConfig default_hotkey_config();  // ctrl+alt+v, "Ctrl+Alt+V"

// Milliseconds since the Unix epoch of the last accepted press or claimed release.
Guarded<std::uint64_t>& LAST_HOTKEY_EVENT_MS();
Guarded<HotkeyConfig>& HOTKEY_CONFIG();
AsyncMutex& TRANSCRIPTION_MUTEX();
Guarded<std::optional<std::vector<std::uint8_t>>>& STORED_AUDIO();

// Who pasted the open operation's recording. The page and the back end's own
// fallbacks may both hold it (a slow page, a lost page); each claims the
// paste before it pastes, and the page's completion closes the operation under
// the same lock, so one recording is pasted once.
enum class OperationPaste { None, ByPage, ByBackend };
Guarded<OperationPaste>& OPERATION_PASTE();

// A press opened a new operation: nobody has pasted for it yet.
void reset_operation_paste();
// The page is about to paste: false when the back end already pasted this operation's recording.
bool claim_paste_for_page();
// The back end is about to paste: false when no operation is open any more or
// the page already pasted for it.
bool claim_paste_for_backend();
// The back end's paste failed: the page may still paste the recording.
void give_up_backend_paste();
// The page's completion: OPERATION_IN_PROGRESS cleared under the paste's lock.
void close_operation_after_page();

}  // namespace dorva::state
