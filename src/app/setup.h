#pragma once
// The shell's start-up callback and the callbacks for a second launch and for
// window events.
#include <string>
#include <vector>

#include "common/status.h"
#include "shell/shell.h"

namespace dorva::app {

Status setup_app();
void handle_second_instance(const std::vector<std::string>& args, const std::string& cwd);
void handle_window_event(const std::string& label, shell::WindowEvent& event);

// The tray menu of the notification-area icon, in its order.
shell::TraySpec tray_spec();

}  // namespace dorva::app
