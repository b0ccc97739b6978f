#pragma once
// Shared pieces of the speech tests: a throwaway resource directory with a
// fake runtime (Debian's python3 behind a wrapper, with stand-in packages the
// test writes), a private temporary folder that must end up empty, log
// capture and a way to run commands to completion.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/command_table.h"
#include "shell/fake_shell.h"

namespace speech_test {

namespace fs = std::filesystem;

// A folder under the system temporary folder, removed on destruction.
struct ScratchDir {
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    fs::path path;
};

void write_file(const fs::path& path, const std::string& text, bool executable = false);

// resource_dir/python/bin/python3: a wrapper that runs /usr/bin/python3 with
// resource_dir/site on the module path (where a test writes its stand-ins).
void make_fake_interpreter(const fs::path& resource_dir);
// A stand-in faster_whisper package whose WhisperModel/transcribe bodies are
// given, with an empty stand-in for its audio decoder.
void write_fake_faster_whisper(const fs::path& resource_dir, const std::string& module_source);

// Installs a FakeShell for the whole test program, points TMPDIR at a private
// folder, captures the log, and restores short time limits for fakes.
class SpeechEnvironment {
public:
    static SpeechEnvironment& get();
    dorva::shell::FakeShell& shell() { return shell_; }
    const fs::path& tmpdir() const { return tmpdir_; }
    std::vector<std::string> take_log();
    bool log_contains(const std::string& needle);

private:
    SpeechEnvironment();
    dorva::shell::FakeShell shell_;
    fs::path tmpdir_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

dorva::CommandReply run_command(const std::string& name, dorva::json args = dorva::json::object());

// True while the process exists and is not a zombie.
bool process_alive(int pid);

// Files left in the private temporary folder.
std::vector<std::string> leftover_temp_files();

}  // namespace speech_test
