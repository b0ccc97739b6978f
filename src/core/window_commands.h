#pragma once
// The main window's show, hide and toggle operations, shared by the tray and
// the page commands, and the tray's menu and icon handlers.
#include <asio/awaitable.hpp>
#include <string>

#include "common/command_table.h"
#include "common/status.h"
#include "shell/shell.h"

namespace dorva::core {

asio::awaitable<Status> show_main_window_internal();
asio::awaitable<Status> hide_main_window_internal();
asio::awaitable<Status> toggle_main_window_internal();

asio::awaitable<void> tray_show_main_window();
asio::awaitable<void> tray_hide_main_window();
asio::awaitable<void> tray_toggle_main_window();

void handle_tray_menu_event(const std::string& item_id);
void handle_tray_icon_event(const shell::TrayIconEvent& event);

// show_main_window, hide_main_window, toggle_main_window.
void add_window_commands(CommandTable& table);

}  // namespace dorva::core
