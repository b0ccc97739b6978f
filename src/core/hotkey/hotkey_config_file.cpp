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
    if (const char* xdg = non_empty_env("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return Outcome<fs::path>::ok(xdg);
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

// nullopt when the file cannot be opened or read (a folder in its place included).
std::optional<std::string> read_whole_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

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
    std::optional<std::string> content = read_whole_file(path.value());
    if (!content || !utf8::is_valid(*content)) {
        log::out("📂 No existing hotkey config found, using default");
        return state::default_hotkey_config();
    }
    auto config = deserialize_hotkey_config(*content);
    if (!config) {
        log::out("⚠️ Failed to parse hotkey config: " + config.error() + ", using default");
        return state::default_hotkey_config();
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
