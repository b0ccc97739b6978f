#pragma once
// Success-or-error-text results, the way every back-end operation reports failure.
// Both must be looked at ([[nodiscard]]); reading the side a result does not
// have is a programming error and throws std::logic_error.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace dorva {

class [[nodiscard]] Status {
public:
    static Status ok() { return Status(); }
    static Status fail(std::string text) { return Status(std::move(text)); }

    explicit operator bool() const { return !error_; }
    const std::string& error() const {
        if (!error_) throw std::logic_error("the error of a successful Status was read");
        return *error_;
    }

private:
    Status() = default;
    explicit Status(std::string text) : error_(std::move(text)) {}
    std::optional<std::string> error_;
};

template <class T>
class [[nodiscard]] Outcome {
public:
    static Outcome ok(T value) { return Outcome(std::move(value), {}); }
    static Outcome fail(std::string text) { return Outcome(std::nullopt, std::move(text)); }

    explicit operator bool() const { return value_.has_value(); }
    const T& value() const {
        if (!value_) throw std::logic_error("the value of a failed Outcome was read (its error: " + error_ + ")");
        return *value_;
    }
    T& value() {
        if (!value_) throw std::logic_error("the value of a failed Outcome was read (its error: " + error_ + ")");
        return *value_;
    }
    const std::string& error() const {
        if (value_) throw std::logic_error("the error of a successful Outcome was read");
        return error_;
    }

private:
    Outcome(std::optional<T> v, std::string e) : value_(std::move(v)), error_(std::move(e)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace dorva
