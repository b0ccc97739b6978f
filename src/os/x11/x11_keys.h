#pragma once
// Our key and modifier names in X11 terms: key symbols and modifier masks as
// the running server's keyboard map has them.
#include "os/x11/x11_headers.h"

#include <optional>
#include <string>
#include <vector>

#include "os/modifiers.h"

namespace dorva::os::x11 {

// The key symbol of a lower-case key name ("v", "0", "f5", "space", "up"...).
std::optional<KeySym> keysym_for_key(const std::string& key);

struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned num_lock = Mod2Mask;

    unsigned mask_for(unsigned shortcut_modifiers) const;
    // The bits a shortcut consists of; Lock, NumLock and the rest are noise.
    unsigned significant() const { return ShiftMask | ControlMask | alt | super; }
    // Grab variants, so the shortcut works with Caps Lock and Num Lock on.
    std::vector<unsigned> lock_variants() const;
};

// Reads which ModN bits carry Alt, Super and Num Lock; keeps the usual ones
// for any the map does not name.
ModifierMasks read_modifier_masks(Display* display);

}  // namespace dorva::os::x11
