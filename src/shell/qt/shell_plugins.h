#pragma once
// The shell's own operations a page may call ("plugin:GROUP|OPERATION"):
// dialogs, file access limited to picked paths, events and window queries.
// Each call is checked against the window's capability first, and its
// arguments are decoded with the same checked decoding as the commands.
#include <functional>
#include <string>

#include "common/command.h"

class QWidget;

namespace dorva::shell::qt {

class QtShell;

using PluginReply = std::function<void(CommandReply)>;

// GUI thread. Answers through `reply`, at once or, for a dialog, once the user closes it.
// Nothing it is given makes it throw.
void handle_plugin_call(QtShell& shell, const std::string& window, const std::string& command, const ordered_json& args,
                        PluginReply reply);

// One group each; `command` is the full name, for argument errors. They may throw args::ArgumentError.
void dialog_call(QtShell& shell, const std::string& command, const std::string& op, const ordered_json& args,
                 QWidget* parent, PluginReply reply);
CommandReply fs_call(QtShell& shell, const std::string& command, const std::string& op, const ordered_json& args);
CommandReply window_call(QtShell& shell, const std::string& caller, const std::string& command, const std::string& op,
                         const ordered_json& args);

}  // namespace dorva::shell::qt
