#include "desktop/desktop_commands.h"

namespace dorva::desktop {

void add_commands(CommandTable&) {}

}  // namespace dorva::desktop
