#pragma once
// A uniquely named file in the system's temporary folder (TMPDIR honoured),
// created with mkstemp and removed when its owner goes away, on every path.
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

private:
    TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace dorva::os::process
