#pragma once
// The back end's answer to a page that does not close an operation after
// "stop-and-paste": the direct trigger, which calls the page's
// handleDirectTranscriptionTrigger by script under the transcription lock, and
// the emergency clean-up that unblocks the application when the page cannot
// be reached.
#include <asio/awaitable.hpp>
#include <string>

#include "common/async_mutex.h"
#include "common/command_table.h"
#include "common/status.h"

namespace dorva::core {

inline constexpr const char* kEmergencyNotice =
    "The main page's web view did not respond - emergency cleanup performed. This recording was not transcribed.";

// The steps the command and the task share. Answers one of "Transcription
// cancelled", "No operation needed", "Not ready for transcription",
// "Frontend transcription triggered via direct command" or the emergency
// notice; fails with "Main window not found" (or when the transcription lock
// stayed busy past its bound).
asio::awaitable<Outcome<std::string>> trigger_frontend_transcription();

// The task the stop-and-paste watchdog starts: the steps above, reported in
// the log and, when they fail, by "emergency-transcription-needed" and
// "activate-aggressive-polling".
asio::awaitable<void> run_direct_trigger_fallback();

// Removes the popups and closes the operation; nothing is transcribed.
// Always answers the emergency notice. The user, whom the page cannot tell
// any more, is told `told` by a notification.
asio::awaitable<std::string> run_backend_only_emergency_cleanup(std::string told);

// When the page cannot be reached: a stored recording of the operation is
// transcribed and pasted by the back end under the transcription lock the
// caller holds (`held`); without one, or when that run delivers nothing, the
// emergency clean-up unblocks the application. Answers the run's text or the
// emergency notice.
asio::awaitable<std::string> deliver_stored_recording_or_clean_up(const AsyncMutex::Guard& held);

// The command trigger_frontend_transcription.
void add_direct_trigger_commands(CommandTable& table);

}  // namespace dorva::core
