/*
 * Takes over the logger's sink and sorts each line by stream, keeping a joint list as well.
 * Readers get copies made under the mutex, so a test may look while other threads still log. The
 * destructor clears the sink and does not bring back an earlier one, so two captures must not
 * overlap.
 */
#pragma once
// Collects the logger's lines for the life of the object, instead of writing them.
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"

namespace dorva::testing {

class LogCapture {
public:
    LogCapture() {
        log::set_sink([this](log::Stream stream, std::string_view line) {
            std::lock_guard lock(mutex_);
            (stream == log::Stream::Out ? out_ : err_).emplace_back(line);
            all_.emplace_back(line);
        });
    }
    ~LogCapture() { log::set_sink(nullptr); }
    // The sink holds this object's address, and a copy's destructor would end the original's
    // capture.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Standard output, standard error, and both in the order written.
    std::vector<std::string> out() const { return copy(out_); }
    std::vector<std::string> err() const { return copy(err_); }
    std::vector<std::string> lines() const { return copy(all_); }

    std::vector<std::string> lines_starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& line : lines())
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    // Lines on standard output that start with the prefix.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& line : out())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Looks at standard output alone; a line on standard error does not count.
    bool has(const std::string& prefix) const { return count(prefix) > 0; }
    std::string all() const {
        std::string text;
        for (const auto& line : lines()) text += line + "\n";
        return text;
    }
    void clear() {
        // One lock for all three lists keeps them in step.
        std::lock_guard lock(mutex_);
        out_.clear();
        err_.clear();
        all_.clear();
    }

private:
    // Takes the lock itself, so no caller may already hold it.
    std::vector<std::string> copy(const std::vector<std::string>& v) const {
        std::lock_guard lock(mutex_);
        return v;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> out_, err_, all_;
};

}  // namespace dorva::testing
