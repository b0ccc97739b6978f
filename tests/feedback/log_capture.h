#pragma once
// Collects the logger's lines for the life of the object.
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace dorva::feedback::testing {

class LogCapture {
public:
    LogCapture() {
        log::set_sink([this](log::Stream, std::string_view line) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() { log::set_sink(nullptr); }

    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    std::vector<std::string> lines_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        return out;
    }
    std::string all() const {
        std::string out;
        for (const auto& line : lines()) out += line + "\n";
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace dorva::feedback::testing
