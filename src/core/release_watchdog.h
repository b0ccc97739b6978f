#pragma once
// The two plain threads a claimed release hands on to: one watches whether
// the page closes the operation after "stop-and-paste", the other stands in
// when "stop-and-paste" could not be emitted at all.
namespace dorva::core {

// Sleeps 4 s; if the operation is still open, starts the direct trigger as a task.
void watch_stop_and_paste();

// Sleeps 500 ms, then emits "emergency-transcription-trigger".
void send_emergency_trigger();

}  // namespace dorva::core
