#pragma once
// Runs a task to completion for tests, and captures log lines.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/runtime.h"

namespace dorva::testing {

template <class T>
T await_task(asio::awaitable<T> task) {
    return asio::co_spawn(runtime::tasks(), std::move(task), asio::use_future).get();
}

class CapturedLog {
public:
    CapturedLog() {
        log::set_sink([this](log::Stream s, std::string_view line) {
            std::lock_guard lock(mutex_);
            (s == log::Stream::Out ? out_ : err_).emplace_back(line);
        });
    }
    ~CapturedLog() { log::set_sink(nullptr); }
    std::vector<std::string> out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::vector<std::string> err() const {
        std::lock_guard lock(mutex_);
        return err_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> out_, err_;
};

}  // namespace dorva::testing
