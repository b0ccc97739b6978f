#pragma once
// Desktop notifications: a short text the user sees outside our windows. The
// Qt implementation lives in qt/; FakeNotifications (fake_notifications.h)
// records them for tests.
#include <string>

namespace dorva::shell {

class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows `text` once; callable from any thread, never waits for the desktop.
    virtual void show(const std::string& text) = 0;
};

// The process-wide notifications; installed once at start. Until then (and in
// tests that install none) a notification is dropped.
Notifications& notifications();
void install_notifications(Notifications* notifications);

}  // namespace dorva::shell
