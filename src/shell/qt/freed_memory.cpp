#include "shell/qt/freed_memory.h"

#include <asio/post.hpp>
#include <memory>

#include "common/runtime.h"
#include "shell/qt/carried_bytes.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorva::shell::qt {

bool is_large_call(std::size_t argument_units, const ByteArguments& bytes) {
    return argument_units >= kLargeCallUnits || carried_size(bytes) >= kLargeCallBytes;
}

bool FreedMemoryLedger::returns_after(std::size_t argument_units, const ByteArguments& bytes) {
    if (is_large_call(argument_units, bytes)) {
        since_return_ = 0;
        return true;
    }
    const std::size_t size = argument_units * sizeof(char16_t) + carried_size(bytes);
    std::size_t before = since_return_.load();
    for (;;) {
        const bool reached = before + size >= kCallsBetweenReturns;
        if (since_return_.compare_exchange_weak(before, reached ? 0 : before + size)) return reached;
    }
}

std::function<void(CommandReply)> returning_freed_memory(std::function<void(CommandReply)> reply) {
    struct Returner {
        ~Returner() {
            asio::post(runtime::blocking_pool(), [] { return_freed_memory(); });
        }
    };
    return [reply = std::move(reply), returner = std::make_shared<Returner>()](CommandReply r) { reply(std::move(r)); };
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace dorva::shell::qt
