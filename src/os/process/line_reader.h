#pragma once
// Line-by-line reading of a child's pipe, each line waited for with a time
// limit, so a child that never answers cannot hold us forever.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace dorva::os::process {

struct LineRead {
    enum class Kind { Line, End, TimedOut, Error } kind = Kind::End;
    // For a Line: the text with its line ending. At End: whatever came after the
    // last line ending (possibly empty). For an Error: the system's error text.
    std::string text;
};

class LineReader {
public:
    explicit LineReader(int fd, std::size_t buffer_size = 8192) : fd_(fd), chunk_(buffer_size) {}
    LineRead read_line(std::chrono::milliseconds time_limit);

private:
    int fd_;
    std::size_t chunk_;
    std::string pending_;
    bool ended_ = false;
};

}  // namespace dorva::os::process
