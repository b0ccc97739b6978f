#include "os/fake_global_shortcuts.h"

#include <algorithm>

namespace dorva::os {

Status FakeGlobalShortcuts::register_shortcut(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    if (std::find(taken_.begin(), taken_.end(), s) != taken_.end())
        return Status::fail(s.describe() + " is already registered by another program");
    if (std::find(registered_.begin(), registered_.end(), s) != registered_.end())
        return Status::fail(s.describe() + " is already registered");
    registered_.push_back(s);
    return Status::ok();
}

Status FakeGlobalShortcuts::unregister_shortcut(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    auto it = std::find(registered_.begin(), registered_.end(), s);
    if (it == registered_.end()) return Status::fail(s.describe() + " is not registered");
    registered_.erase(it);
    return Status::ok();
}

Status FakeGlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    registered_.clear();
    return Status::ok();
}

bool FakeGlobalShortcuts::is_registered(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    return std::find(registered_.begin(), registered_.end(), s) != registered_.end();
}

void FakeGlobalShortcuts::set_handler(ShortcutHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeGlobalShortcuts::fire(const Shortcut& s, ShortcutState state) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (std::find(registered_.begin(), registered_.end(), s) == registered_.end()) return;
        handler = handler_;
    }
    if (handler) handler(s, state);
}

std::vector<Shortcut> FakeGlobalShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

}  // namespace dorva::os
