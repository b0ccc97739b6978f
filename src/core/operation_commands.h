#pragma once
// The commands through which the page reads, changes and closes the state of
// a transcription operation (from a hotkey press until the page is done).
#include "common/command_table.h"

namespace dorva::core {

void add_operation_commands(CommandTable& table);

// recording_timeout_occurred's answer when the hotkey is still held (else
// "Timeout processed").
inline constexpr const char* kTimeoutWhileHeld = "Timeout processed; the hotkey is still held";

}  // namespace dorva::core
