#pragma once
// Removal of popup windows at start-up and at quit.
#include <asio/awaitable.hpp>

namespace dorva::desktop {

// Destroys every popup window that exists now and empties the registry.
asio::awaitable<void> cleanup_all_popups();
// Run to completion on a thread and runtime of its own at start-up.
asio::awaitable<void> run_startup_popup_cleanup();
// Started by the tray's quit just before the process exits; may be cut short.
asio::awaitable<void> run_quit_popup_cleanup();

}  // namespace dorva::desktop
