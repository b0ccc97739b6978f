#pragma once
// Starts the Qt desktop shell with the given context and hooks and runs its
// event loop. Returns only through the process exit.
#include <memory>

#include "os/global_shortcuts.h"
#include "shell/app_context.h"
#include "shell/shell.h"

namespace dorva::shell::qt {

[[noreturn]] void run_shell(int argc, char** argv, const AppContextConfig& context, Hooks hooks,
                            std::unique_ptr<os::GlobalShortcuts> shortcuts);

}  // namespace dorva::shell::qt
