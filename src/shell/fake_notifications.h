#pragma once
// Notifications that are only recorded, for tests without a desktop.
#include <mutex>
#include <string>
#include <vector>

#include "shell/notifications.h"

namespace dorva::shell {

class FakeNotifications : public Notifications {
public:
    void show(const std::string& text) override;
    std::vector<std::string> shown() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> shown_;
};

}  // namespace dorva::shell
