/*
 * Empties a pipe on one thread that polls it together with an eventfd. The destructor writes to
 * the eventfd and joins, which switches the loop from waiting without limit to taking only what is
 * ready. The tail and the byte count are shared with callers under mutex_; the line callback runs
 * on the drain's thread without that lock, possibly while the destructor waits.
 */
#include "os/process/stream_drain.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace dorva::os::process {

StreamDrain::StreamDrain(Fd fd, LineCallback on_line, std::size_t keep_bytes)
    : fd_(std::move(fd)), wake_(::eventfd(0, EFD_CLOEXEC)), on_line_(std::move(on_line)), keep_(keep_bytes) {
    thread_ = std::thread([this] { run(); });
}

StreamDrain::~StreamDrain() {
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

void StreamDrain::run() {
    char buffer[16384];
    std::string partial;
    bool stopping = false;
    // Once asked to stop, only what is already readable is taken, and a bounded amount of it.
    for (int rounds_left = 64;;) {
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        // Once stopping, the eventfd is left out: nobody reads it, so it would stay readable and
        // ready could never be 0.
        int ready = ::poll(fds, stopping ? 1 : 2, stopping ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) stopping = true;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (stopping && ready == 0) break;
            continue;
        }
        // At most 64 more reads of 16 KiB, 1 MiB in all, so a writer that never pauses cannot hold
        // up the destructor.
        if (stopping && --rounds_left < 0) break;
        ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        {
            std::lock_guard lock(mutex_);
            total_ += chunk.size();
            tail_.append(chunk);
            // Drops the oldest bytes: with 4096 kept, 4000 held and 500 new, the first 404 go.
            if (tail_.size() > keep_) tail_.erase(0, tail_.size() - keep_);
        }
        if (!on_line_) continue;
        partial.append(chunk);
        for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
            on_line_(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
    }
    // Text after the last line ending is still passed on as a line.
    if (on_line_ && !partial.empty()) on_line_(partial);
    fd_.reset();
}

std::string StreamDrain::tail() const {
    std::lock_guard lock(mutex_);
    return tail_;
}

std::size_t StreamDrain::total_bytes() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace dorva::os::process
