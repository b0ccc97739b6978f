#include "shell/qt/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorva::shell::qt {

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace dorva::shell::qt
