#pragma once
// The speech client's back-end commands: the persistent worker, model preload,
// one-shot transcription, the runtime health check and the HTTP speech service.
#include "common/command_table.h"

namespace dorva::speech {

// Adds transcribe_audio_persistent, preload_whisper_model, transcribe_audio_direct,
// check_whisper_health_direct, check_whisper_service, start_whisper_service and
// stop_whisper_service to the dispatcher's table.
void add_commands(dorva::CommandTable& table);

}  // namespace dorva::speech
