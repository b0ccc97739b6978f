#pragma once
// Reads a child's pipe on a thread of its own until it ends or the drain goes
// away, so the child can never block on a full pipe nobody reads. Keeps the
// last few KiB for error reports; each complete line can also go to a callback.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "os/process/fd.h"

namespace dorva::os::process {

class StreamDrain {
public:
    using LineCallback = std::function<void(const std::string& line)>;

    StreamDrain() = default;
    explicit StreamDrain(Fd fd, LineCallback on_line = {}, std::size_t keep_bytes = 4096);
    StreamDrain(StreamDrain&&) = delete;
    StreamDrain& operator=(StreamDrain&&) = delete;
    // Takes what is already in the pipe and stops; it never waits for the
    // pipe's end, which a grandchild holding it could put off indefinitely.
    ~StreamDrain();

    std::string tail() const;
    std::size_t total_bytes() const;

private:
    void run();

    Fd fd_;
    Fd wake_;  // readable once the destructor asks the thread to stop
    LineCallback on_line_;
    std::size_t keep_;
    mutable std::mutex mutex_;
    std::string tail_;
    std::size_t total_ = 0;
    std::thread thread_;
};

}  // namespace dorva::os::process
