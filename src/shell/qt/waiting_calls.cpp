/*
 * take() adds a call's bytes to one atomic counter, and the share that ends up holding them
 * subtracts them once, however often they were moved or joined.
 */
#include "shell/qt/waiting_calls.h"

namespace dorva::shell::qt {

void WaitingCalls::Share::release() {
    if (!owner_) return;
    owner_->waiting_.fetch_sub(size_);
    owner_ = nullptr;
}

WaitingCalls::Share& WaitingCalls::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = other.owner_;
        size_ = other.size_;
        other.owner_ = nullptr;
    }
    return *this;
}

void WaitingCalls::Share::join(Share&& other) {
    if (!other.owner_) return;
    if (!owner_) {
        *this = std::move(other);
        return;
    }
    size_ += other.size_;
    // The counter stays as it is: this share now gives back both sizes, the emptied one nothing.
    other.owner_ = nullptr;
}

std::optional<WaitingCalls::Share> WaitingCalls::take(std::size_t size, std::string* refusal) {
    std::size_t now = waiting_.load();
    // A failed exchange reloads now, so the bound is tested again on the fresh count.
    do {
        // The first test keeps limit_ - size from wrapping. With a limit of 100 and 70 waiting, 30
        // is taken and 31 refused.
        if (size > limit_ || now > limit_ - size) {
            if (refusal)
                *refusal = "Command arguments are too large: " + std::to_string(size) + " bytes while " +
                           std::to_string(now) + " bytes of earlier calls wait to be decoded, at most " +
                           std::to_string(limit_) + " are taken at once";
            return std::nullopt;
        }
    } while (!waiting_.compare_exchange_weak(now, now + size));
    return Share(this, size);
}

}  // namespace dorva::shell::qt
