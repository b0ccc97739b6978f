#include "os/x11/x11_synthetic_keys.h"

#include <atomic>
#include <map>
#include <mutex>

namespace dorva::os::x11 {

namespace {
std::mutex checks_mutex;
std::map<const void*, GrabbedKeysCheck> checks;
std::atomic<bool> keys_out{false};
std::mutex sender_mutex;
}  // namespace

void add_grabbed_keys_check(const void* owner, GrabbedKeysCheck check) {
    std::lock_guard lock(checks_mutex);
    checks[owner] = std::move(check);
}

void remove_grabbed_keys_check(const void* owner) {
    std::lock_guard lock(checks_mutex);
    checks.erase(owner);
}

bool synthetic_keys_out() { return keys_out.load(); }

bool send_marked_keys(Display* display, const std::function<void()>& send) {
    std::lock_guard one_sender(sender_mutex);
    keys_out.store(true);
    send();
    // Processed by the server: whatever the keys caused is on its way to the
    // shortcut connections, ahead of their round trips below.
    XSync(display, False);
    bool taken = false;
    {
        // Called under the lock, so no connection goes away meanwhile.
        std::lock_guard lock(checks_mutex);
        for (auto& [owner, check] : checks) taken = check() || taken;
    }
    keys_out.store(false);
    return taken;
}

}  // namespace dorva::os::x11
