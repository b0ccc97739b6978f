#pragma once
// A termination signal (a logout, a kill, Ctrl+C) during a dictation.

namespace dorva::core {

// Ends the run at once, unless a dictation's transcription is under way: that
// dictation is first finished (pasted, or its notice given), for at most
// fallback_limits().termination_transcription_wait, and the user is told when
// it was not. Signals meanwhile change nothing. Called on the GUI thread.
void handle_termination_signal(int signal);

}  // namespace dorva::core
