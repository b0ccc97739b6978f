/*
 * Runs a small HTTP/1.1 server on a loopback port, so tests can see the exact bytes a client sends
 * and choose the exact bytes it gets back. One thread accepts connections and gives each its own
 * thread, which reads a single request, records it under the mutex, asks the test's responder for
 * an answer and sends it. To stop, the destructor writes one byte to a pipe that the waiting
 * threads poll beside their sockets; nobody reads the byte, so it wakes them all. A bound port
 * without a listener stands in for a closed one.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/text.h"

namespace dorva::feedback::testing {
namespace {

// Port 0 lets the kernel pick a free port, which getsockname then reports. The socket is only
// bound; listening is left to the caller, who also owns the descriptor.
int bound_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Reads with a poll so a stopping server never hangs in read().
bool read_some(int fd, int stop_fd, std::string& into) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    // Gives up after ten seconds without data, and lets a stop win over data that is waiting.
    if (::poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN)) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, std::size_t(n));
    return true;
}

}  // namespace

// Matches exactly against names stored in lower case, so callers must ask in lower case. The first
// of several equal headers wins.
const std::string* ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::size_t ReceivedRequest::header_count(const std::string& name) const {
    return std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

// Each extra header must bring its own line end, because the blank line that closes the headers
// follows directly.
Answer status_answer(int code, const std::string& body, const std::string& extra_headers) {
    return {"HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body,
            false};
}

Answer no_answer() { return {"", true}; }

TestHttpServer::TestHttpServer(Responder responder) : responder_(std::move(responder)) {
    listen_fd_ = bound_socket(port_);
    if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    acceptor_ = std::thread([this] { accept_loop(); });
}

TestHttpServer::~TestHttpServer() {
    char b = 's';
    (void)!::write(stop_pipe_[1], &b, 1);
    acceptor_.join();
    // The acceptor is joined first because it alone adds to this list. The descriptors are closed
    // last, since the threads still poll them.
    for (auto& t : connections_) t.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> TestHttpServer::requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
}

void TestHttpServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHttpServer::serve(int fd) {
    std::string data;
    std::size_t header_end;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!read_some(fd, stop_pipe_[0], data)) {
            ::close(fd);
            return;
        }
    }
    ReceivedRequest request;
    std::size_t line_end = data.find("\r\n");
    std::string first = data.substr(0, line_end);
    auto sp1 = first.find(' ');
    auto sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // header_end is the line end of the last header, so that line is still parsed and pos then
    // moves past it. A request without headers starts beyond header_end and skips the loop.
    std::size_t pos = line_end + 2;
    while (pos < header_end) {
        std::size_t end = data.find("\r\n", pos);
        std::string line = data.substr(pos, end - pos);
        auto colon = line.find(':');
        request.headers.emplace_back(lower(line.substr(0, colon)), std::string(trim(line.substr(colon + 1), " \t\r")));
        pos = end + 2;
    }
    std::size_t length = 0;
    if (const std::string* cl = request.header("content-length")) length = std::stoul(*cl);
    std::string rest = data.substr(header_end + 4);
    while (rest.size() < length && read_some(fd, stop_pipe_[0], rest)) {}
    request.body = rest.substr(0, length);
    {
        // Recorded before the answer goes out, so a test that has its reply finds the request
        // here.
        std::lock_guard guard(mutex_);
        requests_.push_back(request);
    }
    Answer answer = responder_(request);
    std::size_t written = 0;
    while (written < answer.bytes.size()) {
        // A send may take only part of the bytes, and MSG_NOSIGNAL turns a closed peer into an
        // error instead of a signal that ends the process.
        ssize_t n = ::send(fd, answer.bytes.data() + written, answer.bytes.size() - written, MSG_NOSIGNAL);
        if (n <= 0) break;
        written += std::size_t(n);
    }
    if (answer.keep_open) {
        pollfd stop{stop_pipe_[0], POLLIN, 0};
        ::poll(&stop, 1, -1);
    }
    ::close(fd);
}

// Without a listen call connections are refused, while the bind keeps the port from being given to
// anyone else.
RefusingPort::RefusingPort() { fd_ = bound_socket(port_); }
RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace dorva::feedback::testing
