#pragma once
// The bytes of the pages' calls that wait for the one decoder, bounded. The
// per-call bound alone let a burst of large calls queue up without end (ten
// calls of 28 MB took 1.1 GB); a call that would take the waiting bytes over
// the bound is refused at once instead, so the queue holds about two of the
// largest calls. Counted as the per-call bound counts: UTF-16 units of the
// argument text plus carried bytes.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace dorva::shell::qt {

inline constexpr std::size_t kMaxWaitingCallBytes = std::size_t(64) << 20;

class WaitingCalls {
public:
    // A call's share of the bound, given back when it is dropped.
    class Share {
    public:
        Share() = default;  // none: for a bridge without a bound (tests)
        Share(Share&& other) noexcept : owner_(other.owner_), size_(other.size_) { other.owner_ = nullptr; }
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        ~Share() { release(); }
        void release();
        // Takes the other share over (both of the same bound).
        void join(Share&& other);

    private:
        friend class WaitingCalls;
        Share(WaitingCalls* owner, std::size_t size) : owner_(owner), size_(size) {}
        WaitingCalls* owner_ = nullptr;
        std::size_t size_ = 0;
    };

    explicit WaitingCalls(std::size_t limit = kMaxWaitingCallBytes) : limit_(limit) {}
    // The share of a call of `size`, or the error text of its refusal when it would go over the bound.
    std::optional<Share> take(std::size_t size, std::string* refusal);
    std::size_t waiting() const { return waiting_.load(); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> waiting_{0};
};

}  // namespace dorva::shell::qt
