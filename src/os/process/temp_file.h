#pragma once
// A uniquely named file in the system's temporary folder (TMPDIR honoured),
// created with mkstemp and removed when its owner goes away, on every path.
// While it exists its owner holds a lock on it, so a file whose owner was
// killed can be told from one in use.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/status.h"

namespace dorva::os::process {

class TempFile {
public:
    // prefix: the start of the file name; the rest is random, with no extension.
    static Outcome<TempFile> create(const std::string& prefix);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    // Replaces the content with exactly these bytes.
    Status write(std::span<const std::uint8_t> bytes);

    // Removes the files with this prefix that were left by a process that
    // ended without removing them: ours (owned by this user), regular files,
    // not locked by a live owner. Returns how many went.
    static std::size_t remove_stale(const std::string& prefix);

private:
    TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace dorva::os::process
