#pragma once
// Removal of popup windows: the plain clean-up (start-up, quit, the operation
// commands) and the thorough one used when a recording ends, which retries,
// switches to an emergency mode when monitors were lost and verifies the result.
#include <asio/awaitable.hpp>

#include "common/status.h"

namespace dorva::desktop {

// Destroys every popup window that exists now and empties the registry.
asio::awaitable<void> cleanup_all_popups();
// Run to completion on a thread and runtime of its own at start-up.
asio::awaitable<void> run_startup_popup_cleanup();
// Started by the tray's quit just before the process exits; may be cut short.
asio::awaitable<void> run_quit_popup_cleanup();

// One run at a time (a second request succeeds at once). Fails with "Failed to
// acquire popup mutex" or "Popup window still exists after hide operation".
asio::awaitable<Status> cleanup_popups_with_retries();
// The task hide_recording_popup_v2_debug starts: the clean-up above, logged.
asio::awaitable<void> run_background_popup_cleanup();

}  // namespace dorva::desktop
