#pragma once
// A value behind a lock that stays broken once a holder failed (threw) while
// holding it, so later users learn that the value may be half-updated.
#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace dorva {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
public:
    template <class Lock>
    class Access {
    public:
        Access(Guarded& owner, Lock lock)
            : owner_(owner), lock_(std::move(lock)), uncaught_(std::uncaught_exceptions()) {}
        ~Access() {
            if (std::uncaught_exceptions() > uncaught_) owner_.poisoned_ = true;
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        bool poisoned() const { return owner_.poisoned_; }
        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }

    private:
        Guarded& owner_;
        Lock lock_;
        int uncaught_;
    };

    Guarded() = default;
    explicit Guarded(T initial) : value_(std::move(initial)) {}

    Access<std::unique_lock<std::shared_mutex>> lock() { return {*this, std::unique_lock(mutex_)}; }
    Access<std::shared_lock<std::shared_mutex>> read() { return {*this, std::shared_lock(mutex_)}; }

    // Tests use this to reproduce a holder that failed.
    void mark_poisoned() { poisoned_ = true; }

private:
    std::shared_mutex mutex_;
    T value_{};
    std::atomic<bool> poisoned_{false};
};

}  // namespace dorva
