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

// The persistent worker's last answer with the recording it answered for, kept
// under the transcription lock that run held: a page lost while that answer
// was on its way has its stored recording pasted from it, not transcribed again.
struct PersistentAnswer {
    std::vector<std::uint8_t> audio;
    std::string answer;  // the worker's line
};
Guarded<std::optional<PersistentAnswer>>& LAST_PERSISTENT_ANSWER();

// The top-level window that had the keyboard focus at the last accepted press:
// the window the user dictates into, unless it was one of ours.
struct PressFocus {
    std::uint64_t window = 0;   // the system's window id
    bool ours = false;          // one of this program's own windows
    std::uint64_t seen_at = 0;  // the system's time at the press, to give the focus back with
    bool operator==(const PressFocus&) const = default;
};
// None when no window had the focus at the press (or it could not be read).
Guarded<std::optional<PressFocus>>& PRESS_FOCUS();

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
