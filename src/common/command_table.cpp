#include "common/command_table.h"

#include <stdexcept>

namespace dorva {

void CommandTable::add(std::string name, CommandBody body) {
    auto [it, inserted] = bodies_.emplace(std::move(name), std::move(body));
    if (!inserted) throw std::logic_error("command added twice: " + it->first);
}

const CommandBody* CommandTable::find(std::string_view name) const {
    auto it = bodies_.find(name);
    return it == bodies_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, body] : bodies_) out.push_back(name);
    return out;
}

}  // namespace dorva
