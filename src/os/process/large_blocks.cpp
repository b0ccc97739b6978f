#include "os/process/large_blocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dorva::os::process {

void map_large_blocks_apart() {
#if defined(__GLIBC__)
    // Setting it by hand also ends glibc's raising of it.
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
#endif
}

}  // namespace dorva::os::process
