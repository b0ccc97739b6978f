#pragma once
// The clipboard's text as the paste, the back-end-only transcription and the
// pages' clipboard commands use it. Each routine opens the clipboard, works on
// the calling thread and closes it again before it returns; nothing else locks
// around it. Errors are returned, never logged here (the callers log).
#include <string>
#include <string_view>

#include "common/status.h"

namespace dorva::desktop {

// One open attempt, then the clipboard holds exactly the text. The text
// replaces the old content in one step: the clipboard is never seen empty in
// between (a clipboard manager would fill an empty one with its old text).
Status set_clipboard_text(std::string_view utf8_text);
// The same with up to 5 open attempts, 10 ms apart.
Status set_clipboard_text_with_retry(std::string_view utf8_text);
// As set_clipboard_text, and the primary selection holds the same text (what
// terminals paste with Shift+Insert).
Status set_clipboard_and_primary_text(std::string_view utf8_text);
// Succeeds when the clipboard (and, with `primary_too`, the primary
// selection) serves exactly this text now, whoever owns it; otherwise says why not.
Status clipboard_serves(std::string_view utf8_text, bool primary_too);
// Up to 5 open attempts, then the clipboard is emptied.
Status clear_clipboard_with_retry();
// The clipboard's text (empty when it holds none), with up to 5 open attempts.
Outcome<std::string> clipboard_text();
// Empties the clipboard when it can be opened at once; only logs, never fails.
void clear_clipboard_before_recording();

}  // namespace dorva::desktop
