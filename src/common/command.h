#pragma once
// What a page's command is and what it answers.
#include <string>
#include <utility>

#include "common/json.h"

namespace dorva {

struct CommandRequest {
    std::string name;
    ordered_json args = ordered_json::object();  // keys in the order the page gave them
    std::string window_label;  // the calling window, supplied by the shell
};

struct CommandReply {
    bool ok = true;
    ordered_json value;  // on success; keys keep the order the body gave them
    std::string error;   // on failure: the plain error text the page receives

    static CommandReply success(ordered_json v = nullptr) { return {true, std::move(v), {}}; }
    static CommandReply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

}  // namespace dorva
