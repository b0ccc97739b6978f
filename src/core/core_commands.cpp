#include "core/core_commands.h"

#include "core/hotkey/hotkey_commands.h"
#include "core/operation_commands.h"
#include "core/window_commands.h"

namespace dorva::core {

void add_commands(CommandTable& table) {
    add_operation_commands(table);
    add_window_commands(table);
    add_hotkey_commands(table);
}

}  // namespace dorva::core
