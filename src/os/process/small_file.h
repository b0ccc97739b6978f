#pragma once
// Reading the small files the program reads at start (its settings). Whatever
// sits under such a name is read only when it is a regular file of a bounded
// size: a FIFO opened the usual way blocks until a writer comes (for ever), and
// a link to a device such as /dev/zero never ends.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dorva::os::process {

struct SmallFileRead {
    enum class Failure {
        None,
        CannotOpen,  // missing, no permission
        NotRegular,  // a folder, a FIFO, a device, a socket
        Refused,     // the caller's check turned it down
        TooLarge,    // more than the bound
        CannotRead,
    };
    Failure failure = Failure::None;
    std::string text;  // the content, or why it could not be read

    explicit operator bool() const { return failure == Failure::None; }
};

// A caller's check on the opened file before it is read: why it must not be, or nothing.
using SmallFileCheck = std::function<std::optional<std::string>(const struct stat& status)>;

// Opens `path` without blocking (a final link is followed), keeps it only if it
// is a regular file, runs `check` on it, then reads at most `max_bytes`; a longer
// file is TooLarge without more than max_bytes + 1 bytes read.
SmallFileRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes, const SmallFileCheck& check = {});

}  // namespace dorva::os::process
