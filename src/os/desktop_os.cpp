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

Status FakeDesktopOs::send_paste_keystroke() {
    std::lock_guard lock(mutex_);
    if (paste_error_) return Status::fail(*paste_error_);
    ++pastes_;
    return Status::ok();
}

void FakeDesktopOs::fail_paste(std::string error) {
    std::lock_guard lock(mutex_);
    paste_error_ = std::move(error);
}

int FakeDesktopOs::pastes() const {
    std::lock_guard lock(mutex_);
    return pastes_;
}

}  // namespace dorva::os
