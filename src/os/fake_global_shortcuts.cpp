#include "os/fake_global_shortcuts.h"

#include <algorithm>

namespace dorva::os {

namespace {
template <class List>
bool contains(const List& list, const Shortcut& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
template <class List>
bool remove_from(List& list, const Shortcut& s) {
    auto it = std::find(list.begin(), list.end(), s);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}
}  // namespace

Status FakeGlobalShortcuts::register_shortcut(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    if (contains(registered_, s) || contains(waiting_, s)) return Status::fail(s.describe() + " is already registered");
    if (contains(taken_, s)) return Status::fail(s.describe() + " is already registered by another program");
    registered_.push_back(s);
    return Status::ok();
}

Status FakeGlobalShortcuts::register_shortcut_or_wait(const Shortcut& s) {
    Status first = register_shortcut(s);
    std::lock_guard lock(mutex_);
    if (!first && contains(taken_, s) && !contains(waiting_, s)) waiting_.push_back(s);
    return first;
}

Status FakeGlobalShortcuts::unregister_shortcut(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    if (!remove_from(registered_, s) && !remove_from(waiting_, s))
        return Status::fail(s.describe() + " is not registered");
    return Status::ok();
}

Status FakeGlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    registered_.clear();
    waiting_.clear();
    return Status::ok();
}

void FakeGlobalShortcuts::refuse(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    taken_.push_back(s);
}

void FakeGlobalShortcuts::let_go(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    remove_from(taken_, s);
    if (remove_from(waiting_, s)) registered_.push_back(s);
}

void FakeGlobalShortcuts::take_away(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    taken_.push_back(s);
    if (remove_from(registered_, s)) waiting_.push_back(s);
}

bool FakeGlobalShortcuts::is_registered(const Shortcut& s) {
    std::lock_guard lock(mutex_);
    return contains(registered_, s);
}

void FakeGlobalShortcuts::set_handler(ShortcutHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeGlobalShortcuts::fire(const Shortcut& s, ShortcutState state) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (!contains(registered_, s)) return;
        handler = handler_;
    }
    if (handler) handler(s, state);
}

std::vector<Shortcut> FakeGlobalShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<Shortcut> FakeGlobalShortcuts::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace dorva::os
