/*
 * Turns key names and modifier flags into X11 key symbols and masks. Names follow fixed rules,
 * while the Alt, Super and Num Lock bits are read from the server's modifier map. The masks found
 * there are what mask_for and lock_variants then work from.
 */
#include "os/x11/x11_keys.h"

namespace dorva::os::x11 {

std::optional<KeySym> keysym_for_key(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return XK_a + (key[0] - 'a');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
    // A lone "f" has already returned as a letter, so only an "f" with one or two more characters
    // gets here.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        int n = 0;
        for (std::size_t i = 1; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return std::nullopt;
            n = n * 10 + (key[i] - '0');
        }
        // "f12" gives n = 12 and XK_F1 + 11; the key[1] test turns away "f05", which would
        // otherwise pass as 5.
        if (n >= 1 && n <= 12 && key[1] != '0') return XK_F1 + (n - 1);
        return std::nullopt;
    }
    if (key == "space") return XK_space;
    if (key == "up") return XK_Up;
    if (key == "down") return XK_Down;
    if (key == "left") return XK_Left;
    if (key == "right") return XK_Right;
    return std::nullopt;
}

unsigned ModifierMasks::mask_for(unsigned m) const {
    unsigned mask = 0;
    if (m & kCtrl) mask |= ControlMask;
    if (m & kAlt) mask |= alt;
    if (m & kShift) mask |= ShiftMask;
    if (m & kSuper) mask |= super;
    return mask;
}

std::vector<unsigned> ModifierMasks::lock_variants() const {
    // With num_lock at 0 the longer list would only repeat these two masks.
    if (!num_lock) return {0, LockMask};
    return {0, LockMask, num_lock, LockMask | num_lock};
}

ModifierMasks read_modifier_masks(Display* display) {
    // Zero marks a bit not found yet, so the first match wins and the usual masks fill gaps only
    // at the end.
    ModifierMasks found{0, 0, 0};
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                // The table is flat, max_keypermod slots to a modifier, 0 for an empty slot: with
                // 4 slots, Mod1 (index 3) starts at 12.
                KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (!code) continue;
                KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
                unsigned bit = 1u << mod;
                if ((sym == XK_Alt_L || sym == XK_Alt_R) && !found.alt) found.alt = bit;
                if ((sym == XK_Super_L || sym == XK_Super_R) && !found.super) found.super = bit;
                if (sym == XK_Num_Lock && !found.num_lock) found.num_lock = bit;
            }
        }
        XFreeModifiermap(map);
    }
    ModifierMasks usual;
    return {found.alt ? found.alt : usual.alt, found.super ? found.super : usual.super,
            found.num_lock ? found.num_lock : usual.num_lock};
}

}  // namespace dorva::os::x11
