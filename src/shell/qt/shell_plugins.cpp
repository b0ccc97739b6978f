#include "shell/qt/shell_plugins.h"

#include <exception>

#include "common/command_args.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/web_window.h"

namespace dorva::shell::qt {

namespace {

CommandReply event_call(QtShell& shell, const std::string& command, const std::string& op, const ordered_json& args) {
    args::Reader in(command, args);
    if (op == "listen" || op == "unlisten") {
        // The page's bridge keeps its own listeners; the shell only checks the call.
        (void)in.text("event");
        return CommandReply::success(nullptr);
    }
    if (op == "emit") {
        std::string event = in.text("event");
        auto payload = args.is_object() && args.contains("payload") ? args.at("payload") : ordered_json(nullptr);
        (void)shell.emit(event, payload);
        return CommandReply::success(nullptr);
    }
    if (op == "emit_to") {
        std::string target = in.text("target");
        std::string event = in.text("event");
        auto payload = args.is_object() && args.contains("payload") ? args.at("payload") : ordered_json(nullptr);
        shell.emit_to(target, event, payload);
        return CommandReply::success(nullptr);
    }
    return CommandReply::failure("Command " + command + " not found");
}

void route(QtShell& shell, const std::string& window, const std::string& command, const ordered_json& args,
           const PluginReply& reply) {
    // "plugin:GROUP|OPERATION"
    std::string rest = command.substr(std::string("plugin:").size());
    auto bar = rest.find('|');
    if (bar == std::string::npos) return reply(CommandReply::failure("Command " + command + " not found"));
    std::string group = rest.substr(0, bar);
    std::string op = rest.substr(bar + 1);
    if (!shell.context().allows(window, group, op))
        return reply(CommandReply::failure(group + "." + op + " not allowed for window " + window));
    if (group == "dialog") return dialog_call(shell, command, op, args, shell.find(window), reply);
    if (group == "fs") return reply(fs_call(shell, command, op, args));
    if (group == "window") return reply(window_call(shell, window, command, op, args));
    if (group == "event") return reply(event_call(shell, command, op, args));
    reply(CommandReply::failure("Command " + command + " not found"));
}

}  // namespace

void handle_plugin_call(QtShell& shell, const std::string& window, const std::string& command, const ordered_json& args,
                        PluginReply reply) {
    // Whatever a page sends, nothing may escape into the GUI thread's event loop.
    try {
        route(shell, window, command, args, reply);
    } catch (const args::ArgumentError& e) {
        reply(CommandReply::failure(e.what()));
    } catch (const std::exception& e) {
        reply(CommandReply::failure("Command " + command + " failed: " + e.what()));
    } catch (...) {
        reply(CommandReply::failure("Command " + command + " failed"));
    }
}

}  // namespace dorva::shell::qt
