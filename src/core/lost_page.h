#pragma once
// What becomes of a main page that lost its render process.
#include <string>

#include "shell/shell.h"

namespace dorva::core {

// While an operation is open, the page stays down until the back end's
// fallbacks (which find it unreachable) have closed the operation, or at most
// fallback_limits().lost_page_reload_wait; then it is loaded again. A page
// loaded again at once would know nothing of the operation and leave it open.
// A recording that had already ended is delivered by the back end meanwhile
// (the stored recording, once the transcription lock is free).
// Other windows, and a main page lost with no operation open, load again at once.
void handle_page_lost(const std::string& label, shell::WindowEvent& event);

}  // namespace dorva::core
