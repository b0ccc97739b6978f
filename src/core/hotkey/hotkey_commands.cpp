#include "core/hotkey/hotkey_commands.h"

#include <optional>

#include "common/async_mutex.h"
#include "common/command_args.h"
#include "common/log.h"
#include "core/hotkey/hotkey_config.h"
#include "core/hotkey/hotkey_setup.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

namespace {

// Hotkey changes run one at a time, so two updates never interleave their
// unregister and register steps.
AsyncMutex& hotkey_change_lock() {
    static AsyncMutex lock;
    return lock;
}

os::GlobalShortcuts& plugin() { return shell::current().global_shortcuts(); }

Outcome<state::HotkeyConfig> read_current(const std::string& prefix) {
    auto current = state::HOTKEY_CONFIG().read();
    if (current.poisoned()) return Outcome<state::HotkeyConfig>::fail(prefix + kPoisonedLockText);
    return Outcome<state::HotkeyConfig>::ok(*current);
}

Status replace_current(const state::HotkeyConfig& config) {
    auto current = state::HOTKEY_CONFIG().lock();
    if (current.poisoned()) return Status::fail(std::string("Failed to write hotkey config: ") + kPoisonedLockText);
    *current = config;
    return Status::ok();
}

void unregister_config(const state::HotkeyConfig& config) {
    if (auto shortcut = parse_hotkey_shortcut(config)) (void)plugin().unregister_shortcut(shortcut.value());
}

// Taken back after a refused change; should another program have taken it
// meanwhile, it waits for its keys as at start-up.
void register_config(const state::HotkeyConfig& config) {
    if (auto shortcut = parse_hotkey_shortcut(config)) (void)plugin().register_shortcut_or_wait(shortcut.value());
}

// Without a display name given, the usual one is made from the names.
state::HotkeyConfig config_from_args(const CommandRequest& request, std::optional<std::string> display_name) {
    args::Reader reader(request.name, request.args);
    state::HotkeyConfig config;
    config.modifiers = reader.text_list("modifiers");
    config.key = reader.text("key");
    config.display_name = display_name ? *display_name : hotkey_display_name(config.modifiers, config.key);
    return config;
}

asio::awaitable<CommandReply> get_current_hotkey(const CommandRequest&) {
    auto current = read_current("Failed to read hotkey config: ");
    if (!current) co_return CommandReply::failure(current.error());
    co_return CommandReply::success(parse_json(serialize_hotkey_config(current.value())).value());
}

asio::awaitable<CommandReply> test_hotkey_availability(const CommandRequest& request) {
    state::HotkeyConfig candidate = config_from_args(request, "test");
    auto shortcut = parse_hotkey_shortcut(candidate);
    if (!shortcut) co_return CommandReply::failure(shortcut.error());
    auto guard = co_await hotkey_change_lock().lock();
    if (!plugin().register_shortcut(shortcut.value())) co_return CommandReply::success(false);
    (void)plugin().unregister_shortcut(shortcut.value());
    co_return CommandReply::success(true);
}

// Puts `next` in place of the current hotkey. The old one is unregistered
// first and registered again when the new one is refused, so the program never
// goes without the hotkey its configuration names.
asio::awaitable<CommandReply> switch_hotkey(state::HotkeyConfig next, os::Shortcut shortcut, std::string refused,
                                            std::string done) {
    auto guard = co_await hotkey_change_lock().lock();
    auto previous = read_current("Failed to read current hotkey config: ");
    if (!previous) co_return CommandReply::failure(previous.error());
    unregister_config(previous.value());

    Status registered = plugin().register_shortcut(shortcut);
    if (!registered) {
        register_config(previous.value());
        co_return CommandReply::failure(refused + registered.error());
    }
    if (Status replaced = replace_current(next); !replaced) co_return CommandReply::failure(replaced.error());
    if (Status saved = save_hotkey_config(next); !saved) co_return CommandReply::failure(saved.error());
    log::out(done + next.display_name);
    co_return CommandReply::success(true);
}

asio::awaitable<CommandReply> update_global_hotkey(const CommandRequest& request) {
    state::HotkeyConfig next = config_from_args(request, std::nullopt);
    auto shortcut = parse_hotkey_shortcut(next);
    if (!shortcut) co_return CommandReply::failure(shortcut.error());
    co_return co_await switch_hotkey(std::move(next), shortcut.value(),
                                     "Failed to register new hotkey: ", "✅ Successfully updated global hotkey to: ");
}

asio::awaitable<CommandReply> reset_hotkey_to_default(const CommandRequest&) {
    state::HotkeyConfig fallback = state::default_hotkey_config();
    os::Shortcut shortcut = parse_hotkey_shortcut(fallback).value();
    co_return co_await switch_hotkey(std::move(fallback), std::move(shortcut), "Failed to reset to default hotkey: ",
                                     "✅ Successfully reset global hotkey to default: ");
}

// The real state, so the page's poll notices a hotkey that is gone.
asio::awaitable<CommandReply> is_hotkey_registered(const CommandRequest&) {
    co_return CommandReply::success(hotkey_registered());
}

}  // namespace

void add_hotkey_commands(CommandTable& table) {
    table.add("get_current_hotkey", get_current_hotkey);
    table.add("test_hotkey_availability", {"modifiers", "key"}, test_hotkey_availability);
    table.add("update_global_hotkey", {"modifiers", "key"}, update_global_hotkey);
    table.add("reset_hotkey_to_default", reset_hotkey_to_default);
    table.add("is_hotkey_registered", is_hotkey_registered);
}

}  // namespace dorva::core
