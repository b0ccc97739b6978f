#pragma once
// Our one way to start a child process: argv (searched on PATH when it has no
// slash), optional environment and working directory, each standard stream
// inherited, the null device or a close-on-exec pipe, no other descriptor of
// ours, and the child in a process group of its own so a kill reaches
// everything it started.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"
#include "os/process/fd.h"

namespace dorva::os::process {

enum class Stdio { Inherit, Null, Pipe };

struct Spec {
    std::vector<std::string> argv;                // argv[0] is the program
    std::optional<std::vector<std::string>> env;  // "KEY=value"; none inherits ours
    std::optional<std::filesystem::path> cwd;     // none keeps ours
    Stdio in = Stdio::Inherit;
    Stdio out = Stdio::Inherit;
    Stdio err = Stdio::Inherit;
    int niceness = 0;  // added to the starting thread's in the child (at most 19 in all)
};

struct ExitStatus {
    std::optional<int> code;    // set when the child exited
    std::optional<int> signal;  // set when a signal ended it
    bool success() const { return code && *code == 0; }
    std::string describe() const;  // "exit code 3", "signal 9"
};

class Child {
public:
    Child() = default;
    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A child that was not reaped yet is killed (with its group) and reaped.
    ~Child();

    pid_t pid() const { return pid_; }
    bool reaped() const { return exit_.has_value(); }
    const std::optional<ExitStatus>& exit_status() const { return exit_; }

    // The parent's ends of the pipes asked for in the Spec (invalid otherwise).
    Fd& stdin_pipe() { return in_; }
    Fd& stdout_pipe() { return out_; }
    Fd& stderr_pipe() { return err_; }

    // Sends SIGKILL to the child's process group; false (with errno kept) when
    // the signal could not be sent, e.g. because the child was already reaped.
    Status kill();
    // Waits for the child to end and collects its status (once; later calls return it again).
    ExitStatus wait();
    // Waits at most `limit` for the child to end; none when it is still running.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
    // Collects the status if the child has ended, without waiting.
    std::optional<ExitStatus> try_wait();
    // kill() and wait(): the child and its group are gone afterwards.
    void kill_and_reap();

private:
    friend Outcome<Child> spawn(const Spec& spec);
    void take(Child&& other);

    pid_t pid_ = -1;
    std::optional<ExitStatus> exit_;
    Fd in_, out_, err_;
};

Outcome<Child> spawn(const Spec& spec);

// Writing to a pipe whose reader died must fail with EPIPE, not end our process.
void ignore_sigpipe();

}  // namespace dorva::os::process
