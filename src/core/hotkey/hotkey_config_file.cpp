#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/log.h"
#include "common/utf8.h"
#include "core/hotkey/hotkey_config.h"
#include "os/fd_io.h"
#include "os/process/small_file.h"

namespace dorva::core {

namespace {

namespace fs = std::filesystem;

// Each names the variable that was looked at: APPDATA only when it was set.
constexpr const char* kBadAppdata = "Failed to get APPDATA environment variable";
constexpr const char* kNoConfigFolder = "Failed to get XDG_CONFIG_HOME or HOME environment variable";

const char* non_empty_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// The folder that holds ours: APPDATA when set (a setting carried over from
// the program's first home), otherwise the XDG configuration folder.
Outcome<fs::path> config_base() {
    if (const char* appdata = non_empty_env("APPDATA")) {
        if (!utf8::is_valid(appdata)) return Outcome<fs::path>::fail(kBadAppdata);
        return Outcome<fs::path>::ok(appdata);
    }
    if (const char* xdg = non_empty_env("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return Outcome<fs::path>::ok(xdg);
    if (const char* home = non_empty_env("HOME")) return Outcome<fs::path>::ok(fs::path(home) / ".config");
    return Outcome<fs::path>::fail(kNoConfigFolder);
}

// Writes the whole text to a new file next to the target and renames it over
// the target, so a crash leaves either the old file or the new one, never a
// truncated one. Answers the system's error text of the failed step.
Status replace_file(const fs::path& target, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    fs::path temp = target;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Status::fail(os::system_error_text(errno));
    std::string error;
    if (os::write_all(fd, text, error) && ::fsync(fd) != 0) error = os::system_error_text(errno);
    if (::close(fd) != 0 && error.empty()) error = os::system_error_text(errno);
    if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0) error = os::system_error_text(errno);
    if (error.empty()) return Status::ok();
    ::unlink(temp.c_str());
    return Status::fail(error);
}

// The file holds a few dozen bytes: anything much larger is not ours.
constexpr std::size_t kMaxConfigBytes = 16 * 1024;

}  // namespace

Outcome<fs::path> hotkey_config_path() {
    auto base = config_base();
    if (!base) return base;
    fs::path folder = base.value() / "Dorvalint";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Outcome<fs::path>::fail("Failed to create config directory: " + ec.message());
    return Outcome<fs::path>::ok(folder / "hotkey_config.json");
}

state::HotkeyConfig load_hotkey_config() {
    auto path = hotkey_config_path();
    if (!path) {
        log::out("⚠️ Failed to get config file path: " + path.error() + ", using default");
        return state::default_hotkey_config();
    }
    // Anything but a regular file under the name (a FIFO, a device) counts as no file.
    auto content = os::process::read_small_file(path.value(), kMaxConfigBytes);
    if (content.failure == os::process::SmallFileRead::Failure::TooLarge) {
        log::out("⚠️ Failed to parse hotkey config: " + content.text + ", using default");
        return state::default_hotkey_config();
    }
    if (!content || !utf8::is_valid(content.text)) {
        log::out("📂 No existing hotkey config found, using default");
        return state::default_hotkey_config();
    }
    auto config = deserialize_hotkey_config(content.text);
    if (!config) {
        log::out("⚠️ Failed to parse hotkey config: " + config.error() + ", using default");
        return state::default_hotkey_config();
    }
    // A hotkey that would take the user's typing is no usable setting.
    if (auto shortcut = convert_hotkey_names(config.value())) {
        if (Status safe = check_hotkey_leaves_typing_alone(shortcut.value()); !safe) {
            log::out("⚠️ Failed to parse hotkey config: " + safe.error() + ", using default");
            return state::default_hotkey_config();
        }
    }
    log::out("📂 Loaded hotkey config from: " + path.value().string());
    return config.value();
}

Status save_hotkey_config(const state::HotkeyConfig& config) {
    auto path = hotkey_config_path();
    if (!path) return Status::fail(path.error());
    std::string text;
    try {
        text = pretty_hotkey_config(config);
    } catch (const std::exception& e) {
        return Status::fail(std::string("Failed to serialize hotkey config: ") + e.what());
    }
    if (Status written = replace_file(path.value(), text); !written)
        return Status::fail("Failed to write hotkey config to " + path.value().string() + ": " + written.error());
    log::out("💾 Saved hotkey config to: " + path.value().string());
    return Status::ok();
}

}  // namespace dorva::core
