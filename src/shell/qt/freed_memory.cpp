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
