/*
 * Gives hotkey tests a start that depends neither on the user's machine nor on the test before.
 * The helpers are independent of one another: one redirects the environment for as long as an
 * object lives, one rewrites the shared state, one runs a command to its reply. Environment and
 * state belong to the whole process, so tests using them must not overlap in it.
 */
#pragma once
// Shared pieces of the hotkey tests: captured log lines, a private config
// folder, a clean process-wide state and a way to run a command body.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_table.h"
#include "common/log.h"
#include "common/runtime.h"
#include "state/state.h"
#include "support/await_task.h"
#include "support/log_capture.h"

namespace hotkey_test {

using LogCapture = dorva::testing::LogCapture;

// Points APPDATA (and nothing else) at a fresh folder for the test's life.
class ConfigFolder {
public:
    ConfigFolder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/dorva-hotkey-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "HOME"}) {
            const char* v = getenv(name);
            // Copies the value, as a later setenv may invalidate getenv's pointer. An empty
            // optional keeps "unset" apart from "set to nothing".
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("APPDATA", root_.c_str(), 1);
    }
    ~ConfigFolder() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // With an error code remove_all does not throw on a file system error, which would end the
        // program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path file() const { return root_ / "Dorvalint" / "hotkey_config.json"; }
    // A missing file gives nullopt, an empty one an empty string.
    std::optional<std::string> read_file() const {
        std::ifstream in(file(), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline void reset_core_state() {
    using namespace dorva::state;
    RECORDING = false;
    WAITING_FOR_RELEASE = false;
    POPUP_VISIBLE = false;
    OPERATION_IN_PROGRESS = false;
    *LAST_HOTKEY_EVENT_MS().lock() = 0;
    *HOTKEY_CONFIG().lock() = default_hotkey_config();
}

inline dorva::CommandReply run_command(const dorva::CommandTable& table, const std::string& name,
                                       dorva::json args = dorva::json::object()) {
    const dorva::CommandBody* body = table.find(name);
    // A mistyped name fails the test with a message instead of calling through a null pointer.
    if (!body) throw std::logic_error("no command " + name);
    dorva::CommandRequest request{name, std::move(args), "main"};
    // `request` is passed by name and stays alive here until the reply has arrived.
    return dorva::testing::await_task((*body)(request));
}

}  // namespace hotkey_test
