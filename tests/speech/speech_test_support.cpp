/*
 * Builds the surroundings the speech tests run in and carries their commands through to a reply.
 * The first call to SpeechEnvironment::get() sets TMPDIR, installs the fake shell and redirects
 * the log; run_command does not do this itself, so a test calls get() before its first command.
 * Commands then run on the shared runtime while the caller waits, and the lines they log gather
 * under a mutex until a test searches or takes them.
 */
#include "speech_test_support.h"

#include "support/await_task.h"

#include <asio/co_spawn.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "common/log.h"
#include "common/runtime.h"
#include "speech/speech_commands.h"

namespace speech_test {

// The pid keeps test programs running side by side apart. Within one program, two live objects
// need different names, as the second would wipe the first one's folder.
ScratchDir::ScratchDir(const std::string& name) {
    path = fs::path("/tmp") / ("dorva-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
}

// The error code overload is used because a destructor must not throw.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void write_file(const fs::path& path, const std::string& text, bool executable) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is complete
    // before the file is used; Linux refuses to execute a file still open for writing.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read
                                     : fs::perms::owner_read | fs::perms::owner_write);
}

void make_fake_interpreter(const fs::path& dir) {
    write_file(dir / "python" / "bin" / "python3",
               "#!/bin/sh\nPYTHONPATH='" + (dir / "site").string() + "' exec /usr/bin/python3 \"$@\"\n", true);
    // A script the test has already written is kept.
    if (!fs::exists(dir / "whisper_service_faster.py")) write_file(dir / "whisper_service_faster.py", "# unused\n");
    fs::create_directories(dir / "site");
}

void write_fake_faster_whisper(const fs::path& dir, const std::string& source) {
    write_file(dir / "site" / "faster_whisper" / "__init__.py", source);
    // The stand-in reads no audio; an empty decoder keeps every worker start quick.
    write_file(dir / "site" / "av.py", "");
}

// Never destroyed, because the log sink and the installed shell keep pointing into it until the
// program ends.
SpeechEnvironment& SpeechEnvironment::get() {
    static SpeechEnvironment* env = new SpeechEnvironment;
    return *env;
}

SpeechEnvironment::SpeechEnvironment() {
    tmpdir_ = fs::path("/tmp") / ("dorva-speech-tmp-" + std::to_string(getpid()));
    fs::remove_all(tmpdir_);
    fs::create_directories(tmpdir_);
    setenv("TMPDIR", tmpdir_.c_str(), 1);
    dorva::shell::install(&shell_);
    dorva::log::set_sink([this](dorva::log::Stream, std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

std::vector<std::string> SpeechEnvironment::take_log() {
    std::lock_guard lock(mutex_);
    // Returns and empties the list under one lock, so a line logged meanwhile is neither lost nor
    // returned twice.
    return std::exchange(lines_, {});
}

// Leaves the lines in place, so checks can come in any order.
bool SpeechEnvironment::log_contains(const std::string& needle) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

dorva::CommandReply run_command(const std::string& name, dorva::json args) {
    static dorva::CommandTable* table = [] {
        auto* t = new dorva::CommandTable;
        dorva::speech::add_commands(*t);
        return t;
    }();
    const dorva::CommandBody* body = table->find(name);
    if (!body) return dorva::CommandReply::failure("no such command " + name);
    dorva::CommandRequest request{name, std::move(args), "main"};
    // Blocks until the task is done, which also keeps the local request alive for as long as the
    // command may use it.
    return dorva::testing::await_task((*body)(request));
}

// The file begins like "812 (python3) S", so the third word is the state. It is gone once the
// process has been reaped, and the read then fails.
bool process_alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    if (!(stat >> pid_text >> comm >> state)) return false;
    return state != "Z" && state != "X";
}

std::vector<std::string> leftover_temp_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SpeechEnvironment::get().tmpdir()))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace speech_test
