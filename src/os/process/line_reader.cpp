/*
 * Cuts a descriptor's byte stream into lines, keeping whatever arrives past the current line in
 * pending_ for the next call. Each pass tries the buffer, then the end flag, then the clock, and
 * polls only after that, so a line already buffered is returned even with a zero limit. A partial
 * line survives a timeout.
 */
#include "os/process/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "os/fd_io.h"

namespace dorva::os::process {

LineRead LineReader::read_line(std::chrono::milliseconds time_limit) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + time_limit;
    for (;;) {
        if (auto nl = pending_.find('\n'); nl != std::string::npos) {
            LineRead r{LineRead::Kind::Line, pending_.substr(0, nl + 1)};
            pending_.erase(0, nl + 1);
            return r;
        }
        // The exchange empties the buffer: the unfinished rest is handed out once, and later calls
        // give End with empty text.
        if (ended_) return {LineRead::Kind::End, std::exchange(pending_, {})};

        // Rounded up, so 0.4 ms left still polls for 1 ms instead of counting as expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return {LineRead::Kind::TimedOut, {}};
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return {LineRead::Kind::Error, system_error_text(errno)};
        }
        if (ready == 0) continue;  // the deadline check above ends the wait

        std::string chunk(chunk_, '\0');
        ssize_t n = ::read(fd_, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {LineRead::Kind::Error, system_error_text(errno)};
        }
        if (n == 0) {
            ended_ = true;
            continue;
        }
        pending_.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace dorva::os::process
