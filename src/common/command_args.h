#pragma once
// Decoding of a command's declared argument keys. A missing required key or a
// value of the wrong JSON type fails the command before its body runs.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/json.h"

namespace dorva::args {

// Thrown by the decoders; the dispatcher turns it into the command's error text.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Reader {
public:
    Reader(std::string command, const ordered_json& args) : command_(std::move(command)), args_(args) {}
    // It keeps a reference: a converted or temporary value would be gone before it is read.
    Reader(std::string command, const json& args) = delete;
    Reader(std::string command, ordered_json&& args) = delete;
    // A request's arguments, byte lists carried as bytes included.
    explicit Reader(const CommandRequest& request)
        : command_(request.name), args_(request.args), bytes_(&request.bytes) {}
    Reader(CommandRequest&& request) = delete;

    bool boolean(const char* key) const;
    std::optional<bool> optional_boolean(const char* key) const;
    std::string text(const char* key) const;
    std::optional<std::string> optional_text(const char* key) const;
    std::optional<double> optional_number(const char* key) const;
    std::int32_t int32(const char* key) const;
    std::vector<std::string> text_list(const char* key) const;
    // Bytes carried apart from the JSON first, else a JSON list of integers 0-255.
    std::vector<std::uint8_t> byte_list(const char* key) const;
    // Any JSON value, null included; only a missing key fails.
    ordered_json any(const char* key) const;
    // The raw value of an object argument (the body decodes it further).
    const ordered_json& object(const char* key) const;
    // The raw value of an optional list argument; nullptr when missing or null.
    const ordered_json* optional_list(const char* key) const;

    [[noreturn]] void fail(const char* key, const std::string& why) const;

private:
    const ordered_json& required(const char* key) const;
    const ordered_json* optional(const char* key) const;

    std::string command_;
    const ordered_json& args_;
    const ByteArguments* bytes_ = nullptr;
};

}  // namespace dorva::args
