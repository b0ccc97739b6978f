/*
 * Keeps each shown text in call order behind a mutex; shown() returns a copy.
 */
#include "shell/fake_notifications.h"

namespace dorva::shell {

void FakeNotifications::show(const std::string& text) {
    std::lock_guard lock(mutex_);
    shown_.push_back(text);
}

std::vector<std::string> FakeNotifications::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace dorva::shell
