/*
 * Reads a whole regular file into memory or tells why it could not. The path is used once, to
 * open; type, caller's check and size are then judged on the open descriptor, so they concern the
 * very file that is read even if the name is replaced meanwhile.
 */
#include "os/process/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "os/fd_io.h"
#include "os/process/fd.h"

namespace dorva::os::process {

namespace {

using Failure = SmallFileRead::Failure;

SmallFileRead failed(Failure failure, std::string why) { return {failure, std::move(why)}; }

std::string too_large_text(std::size_t max_bytes) {
    return "it is larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

SmallFileRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes, const SmallFileCheck& check) {
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise; for a regular file it changes nothing.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return failed(Failure::CannotOpen, system_error_text(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return failed(Failure::CannotOpen, system_error_text(errno));
    if (!S_ISREG(status.st_mode)) return failed(Failure::NotRegular, "it is not a regular file");
    if (check) {
        if (auto why = check(status)) return failed(Failure::Refused, *why);
    }
    // Only an early way out: files under /proc report size 0 and still have content, so the loop
    // below has the last word.
    if (status.st_size > 0 && static_cast<std::uintmax_t>(status.st_size) > max_bytes)
        return failed(Failure::TooLarge, too_large_text(max_bytes));

    // The size can change between the check and the read: the read itself is bounded too.
    std::string text;
    char buffer[4096];
    while (text.size() <= max_bytes) {
        // One byte beyond the bound tells a full file from a longer one. With max_bytes 4096 and
        // 4096 bytes already read, this asks for 1 more: getting 0 means the file fits, getting 1
        // ends the loop as TooLarge.
        const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - text.size());
        ssize_t n = ::read(fd.get(), buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(Failure::CannotRead, system_error_text(errno));
        if (n == 0) return {Failure::None, std::move(text)};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return failed(Failure::TooLarge, too_large_text(max_bytes));
}

}  // namespace dorva::os::process
