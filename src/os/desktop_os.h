#pragma once
// Our layer in place of the desktop calls the subsystems make of the system:
// synthetic keys for now. The X11 implementation is in x11/; FakeDesktopOs
// records calls for tests.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace dorva::os {

class DesktopOs {
public:
    virtual ~DesktopOs() = default;
    // One Ctrl+V to the window with the keyboard focus, as one batch of four key events.
    virtual Status send_paste_keystroke() = 0;
};

// The process-wide layer; installed once at start (tests install a fake).
DesktopOs& desktop();
void install_desktop(DesktopOs* layer);

class FakeDesktopOs : public DesktopOs {
public:
    Status send_paste_keystroke() override;
    void fail_paste(std::string error);
    int pastes() const;

private:
    mutable std::mutex mutex_;
    int pastes_ = 0;
    std::optional<std::string> paste_error_;
};

}  // namespace dorva::os
