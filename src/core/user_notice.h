#pragma once
// What the user is told outside the main window: a desktop notification.
#include <string>

#include "common/command_table.h"

namespace dorva::core {

// Shows `text` as a desktop notification (and logs it); never waits for the desktop.
void notify_user(const std::string& text);

// Whether the main window is where the user sees the page's own notices:
// shown, and not minimized.
bool main_window_seen();

// "notify_dictation_end" {"message"}: the page's notice about how a dictation
// ended, also shown as a notification while the main window is not seen.
// Answers whether a notification went out.
void add_user_notice_commands(CommandTable& table);

}  // namespace dorva::core
