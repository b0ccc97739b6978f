/*
 * Ties temporary files to an object's lifetime and clears away those that outlived their process.
 * An flock on the descriptor, kept open by the object, marks a file as in use; remove_stale()
 * tries for the same lock without waiting and takes success to mean that no owner is left.
 */
#include "os/process/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "os/fd_io.h"
#include "os/process/fd.h"

namespace dorva::os::process {

Outcome<TempFile> TempFile::create(const std::string& prefix) {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return Outcome<TempFile>::fail(system_error_text(ec.value()));
    std::string pattern = (dir / (prefix + "XXXXXX")).string();
    // mkostemp writes the chosen name over the X's in pattern, which is why the path is taken from
    // it afterwards.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Outcome<TempFile>::fail(system_error_text(errno));
    // Held until the file goes; the system drops it when a killed owner's descriptors close.
    ::flock(fd, LOCK_EX);
    return Outcome<TempFile>::ok(TempFile(std::filesystem::path(pattern), fd));
}

namespace {
constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX

bool stale_own_file(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link under the name, and O_NONBLOCK keeps a FIFO from blocking
    // the open before its type is checked.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // its owner is alive
    // Still the same file under that name (only its owner can rename it in a sticky folder).
    struct stat now {};
    // lstat looks at the name itself, so a link placed there has its own inode and does not match.
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}
}  // namespace

std::size_t TempFile::remove_stale(const std::string& prefix) {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return 0;
    std::size_t removed = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The exact length keeps longer prefixes apart: for "abc-" a name has 4 + 6 = 10
        // characters, while a file made with "abc-de-" has 13 and is passed over.
        if (name.size() != prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (stale_own_file(it->path()) && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

// A moved-from path has no guaranteed value, so it is cleared; otherwise the old object's
// destructor could unlink the file the new one owns.
TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
    other.path_.clear();
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());  // a failed removal is not worth reporting
}

Status TempFile::write(std::span<const std::uint8_t> bytes) {
    // Truncating does not move the offset; without the seek, a second write would start where the
    // first ended and leave zeros before it.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return Status::fail(system_error_text(errno));
    std::string error;
    if (!write_all(fd_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error)) return Status::fail(error);
    return Status::ok();
}

}  // namespace dorva::os::process
