// Writes the back end's side of its contract with the page as JSON: every
// command with its argument keys, and every event it sends. The page's side is
// compared with it by page_contract_check.mjs.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "common/event_names.h"
#include "common/json.h"

int main() {
    using namespace dorva;
    ordered_json commands = ordered_json::object();
    const CommandTable& table = app::command_table();
    for (const std::string& name : table.names()) commands[name] = *table.argument_keys(name);
    std::vector<std::string> events(events::kAll.begin(), events::kAll.end());
    std::sort(events.begin(), events.end());
    ordered_json out = {{"commands", commands}, {"events", events}};
    std::cout << out.dump(2) << "\n";
    return 0;
}
