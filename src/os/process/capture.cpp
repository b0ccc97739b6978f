#include "os/process/capture.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dorva::os::process {

Outcome<Captured> run_captured(Spec spec, std::chrono::milliseconds time_limit) {
    using clock = std::chrono::steady_clock;
    spec.out = Stdio::Pipe;
    spec.err = Stdio::Pipe;
    auto started = spawn(spec);
    if (!started) return Outcome<Captured>::fail(started.error());
    Child& child = started.value();

    const auto deadline = clock::now() + time_limit;
    Captured result;
    struct Stream {
        Fd* fd;
        std::string* sink;
    } streams[2] = {{&child.stdout_pipe(), &result.out}, {&child.stderr_pipe(), &result.err}};
    char buffer[65536];

    while (streams[0].fd->valid() || streams[1].fd->valid()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd fds[2];
        int count = 0;
        Stream* which[2];
        for (auto& s : streams) {
            if (!s.fd->valid()) continue;
            fds[count] = {s.fd->get(), POLLIN, 0};
            which[count++] = &s;
        }
        int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; ready > 0 && i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                which[i]->sink->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                which[i]->fd->reset();
        }
    }
    // Both pipes may end long before the child does (it closed them, or handed
    // them on): the wait for its exit is bounded by the same deadline.
    if (!result.timed_out) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (!child.wait_for(std::max(left, std::chrono::milliseconds(0)))) result.timed_out = true;
    }
    if (result.timed_out) child.kill_and_reap();
    result.status = child.wait();
    return Outcome<Captured>::ok(std::move(result));
}

}  // namespace dorva::os::process
