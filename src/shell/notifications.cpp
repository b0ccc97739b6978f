/*
 * Hands out the installed notifications through an atomic pointer, or a no-op object while it is
 * null.
 */
#include "shell/notifications.h"

#include <atomic>

namespace dorva::shell {

namespace {

class DroppedNotifications : public Notifications {
public:
    void show(const std::string&) override {}
};

std::atomic<Notifications*> installed_notifications{nullptr};

}  // namespace

Notifications& notifications() {
    static DroppedNotifications dropped;
    Notifications* n = installed_notifications.load();
    return n ? *n : dropped;
}

// The pointer is not owned, so the object must outlive its use.
void install_notifications(Notifications* notifications) { installed_notifications.store(notifications); }

}  // namespace dorva::shell
