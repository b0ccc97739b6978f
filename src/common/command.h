#pragma once
// What a page's command is and what it answers.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"

namespace dorva {

// Byte-list arguments (a recording) that reached the back end as bytes rather
// than as a JSON list: as a JSON tree a recording takes some 16 bytes a byte.
using ByteArguments = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct CommandRequest {
    std::string name;
    ordered_json args = ordered_json::object();  // keys in the order the page gave them
    std::string window_label;                    // the calling window, supplied by the shell
    ByteArguments bytes;  // a key is here or in `args`, never in both; read by `args::Reader::byte_list`
};

struct CommandReply {
    bool ok = true;
    ordered_json value;  // on success; keys keep the order the body gave them
    std::string error;   // on failure: the plain error text the page receives

    static CommandReply success(ordered_json v = nullptr) { return {true, std::move(v), {}}; }
    static CommandReply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

}  // namespace dorva
