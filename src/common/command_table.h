#pragma once
// The table of back-end commands: each name maps to a body that runs as a task.
// Each subsystem adds its own commands; the dispatcher routes by exact name.
#include <asio/awaitable.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/command.h"

namespace dorva {

using CommandBody = std::function<asio::awaitable<CommandReply>(const CommandRequest&)>;

// The keys of a command's argument object, as the page names them; the page's
// own table of commands is checked against them.
using ArgumentKeys = std::vector<std::string>;

class CommandTable {
public:
    // A name added twice is a programming error and throws.
    void add(std::string name, CommandBody body) { add(std::move(name), {}, std::move(body)); }
    void add(std::string name, ArgumentKeys keys, CommandBody body);
    const CommandBody* find(std::string_view name) const;
    // nullptr for a name the table does not hold.
    const ArgumentKeys* argument_keys(std::string_view name) const;
    std::vector<std::string> names() const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        ArgumentKeys keys;
        CommandBody body;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

// Runs one body to its reply: argument errors and escaped exceptions become error texts.
asio::awaitable<CommandReply> run_command_body(const CommandBody& body, const CommandRequest& request);

}  // namespace dorva
