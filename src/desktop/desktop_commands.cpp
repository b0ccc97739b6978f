#include "desktop/desktop_commands.h"

#include "desktop/paste_commands.h"

namespace dorva::desktop {

void add_commands(CommandTable& table) {
    add_paste_commands(table);
}

}  // namespace dorva::desktop
