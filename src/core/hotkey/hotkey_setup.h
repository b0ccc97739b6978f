#pragma once
// Start-up: load the configured hotkey into HOTKEY_CONFIG and register it with
// the shell's global-shortcut plug-in. Problems are only logged.
namespace dorva::core {

void load_and_register_hotkey();

}  // namespace dorva::core
