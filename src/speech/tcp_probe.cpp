/*
 * Tests whether a port accepts connections, without waiting longer than the limit for an answer.
 * The socket is non-blocking, so connect returns at once and poll does the waiting; the Fd owner
 * closes the socket on each return.
 */
#include "speech/tcp_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "os/process/fd.h"

namespace dorva::speech {

bool tcp_connects(const std::string& host, int port, std::chrono::milliseconds limit) {
    os::process::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    // EINPROGRESS means the attempt is under way; another error is final.
    if (errno != EINPROGRESS) return false;
    pollfd p{sock.get(), POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    // Zero is a timeout, a negative value a failed poll.
    if (ready <= 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    // A refused connection also wakes poll, so only SO_ERROR tells success from failure.
    return ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

}  // namespace dorva::speech
