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
    // Fails with a clear text when the combination is taken (by another program
    // or by us); nothing is kept then. A granted shortcut follows the keyboard:
    // after a layout change it takes the key that now carries its key name, and
    // when that key is taken it waits as below.
    virtual Status register_shortcut(const Shortcut& shortcut) = 0;
    // The same, except that a shortcut the system refuses (another program
    // holds it, or no key carries its key name) is kept and tried again every
    // few seconds until it is granted or unregistered. Answers the first try;
    // fails for good only when we hold the combination already.
    virtual Status register_shortcut_or_wait(const Shortcut& shortcut) = 0;
    // Also drops a shortcut that is waiting.
    virtual Status unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual Status unregister_all() = 0;
    // True only while the shortcut's keys are ours: not while it waits.
    virtual bool is_registered(const Shortcut& shortcut) = 0;
    // Called for every press and release of every registered shortcut.
    virtual void set_handler(ShortcutHandler handler) = 0;
};

}  // namespace dorva::os
