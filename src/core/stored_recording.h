#pragma once
// The last recording the main page handed over, kept so the back end can still
// deliver it when the page cannot.
#include <cstdint>
#include <vector>

#include "common/command_table.h"
#include "common/status.h"

namespace dorva::core {

// Each of these also drops the persistent worker's answer kept for the recording.
// Empties the store; fails with "Failed to clear stored audio data: …" when its lock is broken.
Status clear_stored_audio();

// A new operation starts with an empty store, so a fallback never delivers a
// recording of an earlier operation (which the page may have pasted already).
void drop_stored_audio_for_new_operation();

// store_recording_audio_data, clear_stored_audio_data and
// execute_backend_transcription_with_stored_audio.
void add_stored_recording_commands(CommandTable& table);

}  // namespace dorva::core
