/*
 * Keeps the commands by name and runs a body so that its exceptions become failure replies. add()
 * fills the map, find() and argument_keys() look up an exact name, and run_command_body() awaits
 * the body that was found.
 */
#include "common/command_table.h"

#include <exception>
#include <stdexcept>

#include "common/command_args.h"

namespace dorva {

void CommandTable::add(std::string name, ArgumentKeys keys, CommandBody body) {
    auto [it, inserted] = entries_.emplace(std::move(name), Entry{std::move(keys), std::move(body)});
    // emplace leaves the first entry in place on a duplicate. The text uses it->first because name
    // has been moved from.
    if (!inserted) throw std::logic_error("command added twice: " + it->first);
}

const CommandBody* CommandTable::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second.body;
}

const ArgumentKeys* CommandTable::argument_keys(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second.keys;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

asio::awaitable<CommandReply> run_command_body(const CommandBody& body, const CommandRequest& request) {
    try {
        // The await must stay inside the try, since the body throws while it is being awaited.
        // ArgumentError is caught first because it is itself a std::exception and its text already
        // names the command.
        co_return co_await body(request);
    } catch (const args::ArgumentError& e) {
        co_return CommandReply::failure(e.what());
    } catch (const std::exception& e) {
        co_return CommandReply::failure("Command " + request.name + " failed: " + e.what());
    }
}

}  // namespace dorva
