#include "os/process/fd.h"

#include <unistd.h>

namespace dorva::os::process {

void Fd::reset() {
    if (fd_ >= 0) {
        // Linux releases the descriptor even when close reports EINTR; never retry.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace dorva::os::process
