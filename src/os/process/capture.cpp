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
            if (n > 0) which[i]->sink->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) which[i]->fd->reset();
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

std::string utf8_lossy(std::string_view s) {
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 0x2;
        if (ok && len > 1) {
            // Reject overlong forms, surrogates and values past U+10FFFF.
            unsigned cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

}  // namespace dorva::os::process
