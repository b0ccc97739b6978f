#pragma once
// The global-shortcut plug-in: system-wide key combinations with a callback
// for every press and every release.
#include <functional>
#include <string>

#include "common/status.h"
#include "os/modifiers.h"

namespace dorva::os {

struct Shortcut {
    unsigned modifiers = 0;  // Modifier bits
    std::string key;  // lower-case key name: "a".."z", "0".."9", "f1".."f12", "space", "up", "down", "left", "right"

    bool operator==(const Shortcut&) const = default;
    std::string describe() const;  // for log lines, e.g. "ctrl+alt+v"
};

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Fails with a clear text when the combination is taken (by another program or by us).
    virtual Status register_shortcut(const Shortcut& shortcut) = 0;
    virtual Status unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual Status unregister_all() = 0;
    virtual bool is_registered(const Shortcut& shortcut) = 0;
    // Called for every press and release of every registered shortcut.
    virtual void set_handler(ShortcutHandler handler) = 0;
};

}  // namespace dorva::os
