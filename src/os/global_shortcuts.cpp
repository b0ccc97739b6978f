#include "os/global_shortcuts.h"

namespace dorva::os {

std::string Shortcut::describe() const {
    std::string out;
    if (modifiers & kCtrl) out += "ctrl+";
    if (modifiers & kAlt) out += "alt+";
    if (modifiers & kShift) out += "shift+";
    if (modifiers & kSuper) out += "super+";
    return out + key;
}

}  // namespace dorva::os
