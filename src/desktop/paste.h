#pragma once
// Text reaches the focused application through the clipboard and a synthetic
// Ctrl+V (Shift+Insert, with the primary selection holding the text as well,
// for terminals and Emacs).
// Everything here blocks the calling thread (short pauses, and the wait for
// the user to let go of the modifier keys, see modifier_release.h): call it
// from a blocking-pool thread or a plain thread, never from the GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/status.h"

namespace dorva::desktop {

// Puts the text on the clipboard and pastes it into the focused window. Every
// paste takes this way, and the text goes as pasteable_text makes it (no
// control characters but tabs and line breaks, see pasted_text.h). A
// paste less than 1000 ms after the last one is dropped and fails with a text
// that starts with kPasteDebouncedError: nothing was pasted, so no caller may
// count it as delivered. Right before the keystroke the clipboard must serve
// this text; when another program keeps its own there, nothing is pasted and
// the paste fails with a text that starts with "Nothing was pasted".
Status paste_text(std::string_view utf8_text);
inline constexpr std::string_view kPasteDebouncedError = "Paste operation debounced";

// Ctrl+V alone, as one batch, once the modifier keys are up; fails with
// "Failed to send paste keystroke" when no event went out, and with the
// wait's text when the keys stayed held (nothing sent). Keys our own hotkey
// took are sent again once the keys are up. A paste whose keystroke did not go
// out fails with that text and "; the text is on the clipboard".
Status send_paste_keystroke();
// Ctrl+V as four single events 10 ms apart, once the modifier keys are up;
// fails only when the keys stayed held.
Status send_paste_keystroke_slowly();

// The text without its last sentence (see paste.cpp for the rule).
std::string cut_last_sentence(std::string_view text);

// The wall clock the debounce reads, in ms since the Unix epoch. Tests replace
// it with a fake; nullptr restores the system clock.
using PasteClock = std::function<std::uint64_t()>;
void set_paste_clock(PasteClock clock);

}  // namespace dorva::desktop
