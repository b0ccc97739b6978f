/*
 * Registers the monitor, popup and paste commands in the caller's table, so that one call covers
 * all three.
 */
#include "desktop/desktop_commands.h"

#include "desktop/monitor_commands.h"
#include "desktop/paste_commands.h"
#include "desktop/popup_commands.h"

namespace dorva::desktop {

void add_commands(CommandTable& table) {
    add_monitor_commands(table);
    add_popup_commands(table);
    add_paste_commands(table);
}

}  // namespace dorva::desktop
