#include "shell/qt/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorva::shell::qt {

bool is_large_call(std::size_t argument_units, const ByteArguments& bytes) {
    std::size_t carried = 0;
    for (const auto& [key, list] : bytes) carried += list.size();
    return argument_units >= kLargeCallUnits || carried >= kLargeCallBytes;
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace dorva::shell::qt
