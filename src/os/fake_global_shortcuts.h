#pragma once
// Global shortcuts for tests: registrations are kept in a list, another
// program's hold is simulated, and presses are fired by hand.
#include <mutex>
#include <vector>

#include "os/global_shortcuts.h"

namespace dorva::os {

class FakeGlobalShortcuts : public GlobalShortcuts {
public:
    Status register_shortcut(const Shortcut& shortcut) override;
    Status register_shortcut_or_wait(const Shortcut& shortcut) override;
    Status unregister_shortcut(const Shortcut& shortcut) override;
    Status unregister_all() override;
    bool is_registered(const Shortcut& shortcut) override;
    void set_handler(ShortcutHandler handler) override;

    // Test controls.
    void refuse(const Shortcut& shortcut);  // as if another program held it
    // The other program lets go: a waiting registration of it is granted, as
    // the next retry would.
    void let_go(const Shortcut& shortcut);
    // As if a keyboard change put the key on one another program holds: a
    // registration of it waits.
    void take_away(const Shortcut& shortcut);
    void fire(const Shortcut& shortcut, ShortcutState state);
    std::vector<Shortcut> registered() const;
    std::vector<Shortcut> waiting() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shortcut> registered_;
    std::vector<Shortcut> waiting_;
    std::vector<Shortcut> taken_;
    ShortcutHandler handler_;
};

}  // namespace dorva::os
