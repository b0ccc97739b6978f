#include "os/process/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "os/fd_io.h"

namespace dorva::os::process {

Outcome<TempFile> TempFile::create(const std::string& prefix) {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return Outcome<TempFile>::fail(system_error_text(ec.value()));
    std::string pattern = (dir / (prefix + "XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Outcome<TempFile>::fail(system_error_text(errno));
    return Outcome<TempFile>::ok(TempFile(std::filesystem::path(pattern), fd));
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
    other.path_.clear();
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());  // a failed removal is not worth reporting
}

Status TempFile::write(std::span<const std::uint8_t> bytes) {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return Status::fail(system_error_text(errno));
    std::string error;
    if (!write_all(fd_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error)) return Status::fail(error);
    return Status::ok();
}

}  // namespace dorva::os::process
