#pragma once
// The four modifier keys by the bits both the global shortcuts and the
// keyboard state use.

namespace dorva::os {

enum Modifier : unsigned {
    kCtrl = 1u << 0,
    kAlt = 1u << 1,
    kShift = 1u << 2,
    kSuper = 1u << 3,  // "meta", "win" and "cmd"
};

}  // namespace dorva::os
