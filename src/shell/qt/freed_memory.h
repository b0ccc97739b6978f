#pragma once
// glibc keeps memory a large call freed: each large block it frees raises the
// size from which it maps blocks apart, so the buffers of the next recordings
// come from heaps it never shrinks, and the process would keep the high-water
// mark of every call for good. After such a call its free pages go back; and
// so after a burst of smaller calls that add up to as much, whose copies the
// runtime's threads freed into heaps of their own.
#include <atomic>
#include <cstddef>
#include <functional>

#include "common/command.h"

namespace dorva::shell::qt {

// Argument text from this many UTF-16 units on, or carried bytes from this
// many on (a recording of some 12 s), make a call large.
inline constexpr std::size_t kLargeCallUnits = std::size_t(256) << 10;
inline constexpr std::size_t kLargeCallBytes = std::size_t(192) << 10;

bool is_large_call(std::size_t argument_units, const ByteArguments& bytes);

// The calls' arguments since the memory last went back, in bytes: once they
// reach this, the call that brings them there returns it.
inline constexpr std::size_t kCallsBetweenReturns = std::size_t(1) << 20;

// Counts the call's arguments and says whether the memory goes back after it:
// a large call, or the one that brings the calls since the last return to
// kCallsBetweenReturns.
class FreedMemoryLedger {
public:
    bool returns_after(std::size_t argument_units, const ByteArguments& bytes);

private:
    std::atomic<std::size_t> since_return_{0};
};

// The reply of a large call, which once the command is done with it hands the
// memory the call freed back to the system, on the blocking pool.
std::function<void(CommandReply)> returning_freed_memory(std::function<void(CommandReply)> reply);

// Hands the free pages of every heap back to the system; takes a few
// milliseconds on a large heap, so never on the GUI thread.
void return_freed_memory();

}  // namespace dorva::shell::qt
