#include "os/process/fd.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dorva::os::process {

void Fd::reset() {
    if (fd_ >= 0) {
        // Linux releases the descriptor even when close reports EINTR; never retry.
        ::close(fd_);
        fd_ = -1;
    }
}

std::string system_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace dorva::os::process
