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
    Status unregister_shortcut(const Shortcut& shortcut) override;
    Status unregister_all() override;
    bool is_registered(const Shortcut& shortcut) override;
    void set_handler(ShortcutHandler handler) override;

    // Test controls.
    void refuse(const Shortcut& shortcut) { taken_.push_back(shortcut); }  // as if another program held it
    void fire(const Shortcut& shortcut, ShortcutState state);
    std::vector<Shortcut> registered() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shortcut> registered_;
    std::vector<Shortcut> taken_;
    ShortcutHandler handler_;
};

}  // namespace dorva::os
