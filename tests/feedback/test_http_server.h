#pragma once
// A small real HTTP/1.1 server on 127.0.0.1 and a free port, for the webhook
// tests: it records every request and answers as the test tells it to.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorva::feedback::testing {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent, names lower-cased
    std::string body;

    // Value of the first header of that (lower-case) name, or nullptr.
    const std::string* header(const std::string& name) const;
    std::size_t header_count(const std::string& name) const;
};

struct Answer {
    std::string bytes;       // written as given; empty: nothing is written
    bool keep_open = false;  // hold the connection open until the server stops
};

// "HTTP/1.1 <code> X" with an empty body and Content-Length 0.
Answer status_answer(int code, const std::string& body = "", const std::string& extra_headers = "");
// Accepts and reads the request but never answers.
Answer no_answer();

class TestHttpServer {
public:
    using Responder = std::function<Answer(const ReceivedRequest&)>;

    explicit TestHttpServer(Responder responder);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/webhook/test") const;
    std::vector<ReceivedRequest> requests() const;

private:
    void accept_loop();
    void serve(int fd);

    Responder responder_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 that is bound but not listening: connecting is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace dorva::feedback::testing
