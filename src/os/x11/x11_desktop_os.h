#pragma once
#include <memory>

#include "os/desktop_os.h"

namespace dorva::os {

// The desktop layer on the X display named by $DISPLAY (XTest for synthetic keys).
std::unique_ptr<DesktopOs> make_x11_desktop_os();

}  // namespace dorva::os
