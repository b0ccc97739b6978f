#pragma once
// The shell's own operations a page may call ("plugin:GROUP|OPERATION"):
// dialogs, file access limited to picked paths, events and window queries.
// Each call is checked against the window's capability first.
#include <string>

#include "common/command.h"

namespace dorva::shell::qt {

class QtShell;

CommandReply handle_plugin_call(QtShell& shell, const std::string& window, const std::string& command,
                                const json& args);

}  // namespace dorva::shell::qt
