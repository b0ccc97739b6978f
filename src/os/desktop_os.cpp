/*
 * Keeps the installed desktop layer as an atomic pointer without owning it; desktop() throws while
 * none is set.
 */
#include "os/desktop_os.h"

#include <atomic>
#include <stdexcept>

namespace dorva::os {

namespace {
std::atomic<DesktopOs*> installed{nullptr};
}

DesktopOs& desktop() {
    DesktopOs* layer = installed.load();
    if (!layer) throw std::logic_error("no desktop layer installed");
    return *layer;
}

void install_desktop(DesktopOs* layer) { installed.store(layer); }

}  // namespace dorva::os
