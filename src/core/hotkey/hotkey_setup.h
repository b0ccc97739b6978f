#pragma once
// Start-up: load the configured hotkey into HOTKEY_CONFIG and register it with
// the shell's global-shortcut plug-in. Problems are only logged.
#include "common/status.h"

namespace dorva::core {

// A hotkey the system refuses (another program holds it) is kept and tried
// again every few seconds, quietly, until it is granted or changed. Answers
// the first try: its failure text while the hotkey is not registered, for
// whoever tells the user once.
Status load_and_register_hotkey();

// Whether the configured hotkey holds its keys now; false while it waits for
// them, or when its configuration converts to no shortcut.
bool hotkey_registered();

}  // namespace dorva::core
