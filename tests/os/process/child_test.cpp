// Starting, signalling and reaping real child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "os/fd_io.h"
#include "os/process/capture.h"
#include "os/process/child.h"
#include "os/process/line_reader.h"
#include "support/eventually.h"

using namespace dorva::os::process;
using namespace std::chrono_literals;

namespace {

// Overwrites argv and stdin in the given spec and keeps the rest, such as its environment and
// folder. A failed start is recorded as a test failure and gives an empty result, so the caller
// can go on.
Captured run_sh(const std::string& script, Spec spec = {}) {
    spec.argv = {"/bin/sh", "-c", script};
    spec.in = Stdio::Null;
    auto r = run_captured(spec, 10s);
    EXPECT_TRUE(r) << r.error();
    return r ? r.value() : Captured{};
}

// True while the process exists and is not a zombie.
bool alive(pid_t pid) {
    // The file starts like "123 (sleep) S", so the third word is the state. Reading by words
    // relies on a program name without blanks. Once the process is reaped the file is gone and the
    // read fails.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    if (!(stat >> pid_text >> comm >> state)) return false;
    return state != "Z" && state != "X";
}

}  // namespace

TEST(Spawn, MissingProgramReportsTheSystemError) {
    // One absolute path and one name looked up in PATH: both must end in the same error text.
    for (std::string program : {"/nonexistent/program", "dorvalint-no-such-program-anywhere"}) {
        auto r = spawn(Spec{.argv = {program}});
        ASSERT_FALSE(r) << program;
        EXPECT_EQ(r.error(), "No such file or directory (os error 2)") << program;
    }
    // The program itself exists, so error 2 can come from the working directory alone.
    auto bad_cwd = spawn(Spec{.argv = {"/bin/true"}, .cwd = "/nonexistent/folder"});
    ASSERT_FALSE(bad_cwd);
    EXPECT_NE(bad_cwd.error().find("os error 2"), std::string::npos);
}

TEST(Spawn, PassesArgumentsEnvironmentAndWorkingDirectory) {
    Spec spec;
    // The list replaces the environment instead of adding to it: HOME is not in it and prints as
    // an empty line below.
    spec.env = std::vector<std::string>{"DORVA_PROBE=a b|c", "PATH=/usr/bin:/bin"};
    spec.cwd = "/tmp";
    auto out = run_sh("printf '%s\\n' \"$0\" \"$DORVA_PROBE\" \"$(pwd)\" \"$HOME\"", spec);
    EXPECT_EQ(out.out, "/bin/sh\na b|c\n/tmp\n\n");

    // One argument stays one argument, whatever it holds.
    Spec args;
    // After the script, sh takes the next word as $0, so "$@" starts at "two words". The last
    // argument is empty and must still arrive, as "[]".
    args.argv = {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "two words", "quote\"s", "line\nbreak", ""};
    auto r = run_captured(args, 10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().out, "[two words][quote\"s][line\nbreak][]");
}

TEST(Spawn, ReportsExitCodesAndSignals) {
    struct Case {
        std::string script;
        std::optional<int> code, signal;
    } cases[] = {{"exit 0", 0, {}}, {"exit 3", 3, {}}, {"kill -TERM $$", {}, SIGTERM}};
    for (const auto& c : cases) {
        auto r = run_sh(c.script);
        EXPECT_EQ(r.status.code, c.code) << c.script;
        EXPECT_EQ(r.status.signal, c.signal) << c.script;
        // For the signalled child c.code is empty, and an empty optional does not equal 0, so
        // success() must be false there.
        EXPECT_EQ(r.status.success(), c.code == 0) << c.script;
    }
}

TEST(Spawn, KillReachesTheWholeProcessGroupAndReaps) {
    // The shell prints the pid of its background sleep, then waits, so leader and grandchild are
    // both running when the kill comes.
    Spec spec{.argv = {"/bin/sh", "-c", "sleep 300 & echo $!; wait"}, .out = Stdio::Pipe};
    auto r = spawn(spec);
    ASSERT_TRUE(r) << r.error();
    Child child = std::move(r.value());
    EXPECT_EQ(getpgid(child.pid()), child.pid()) << "the child leads a group of its own";
    LineReader reader(child.stdout_pipe().get());
    auto line = reader.read_line(5s);
    ASSERT_EQ(line.kind, LineRead::Kind::Line);
    pid_t grandchild = std::stoi(line.text);
    ASSERT_TRUE(alive(grandchild));

    ASSERT_TRUE(child.kill());
    // kill() sends the signal, and this wait collects the status and reaps the child.
    auto status = child.wait();
    EXPECT_EQ(status.signal, SIGKILL);
    EXPECT_TRUE(child.reaped());
    // The grandchild is not our own child and cannot be waited for, so its end is polled. alive()
    // counts a zombie as ended, whoever has to reap it.
    EXPECT_TRUE(dorva::testing::eventually([&] { return !alive(grandchild); }))
        << "the grandchild went down with its group";
    // After reaping, the system may give the number to an unrelated process or group, so a late
    // signal must be refused.
    EXPECT_FALSE(child.kill()) << "a reaped child cannot be signalled";
}

TEST(Spawn, DroppingAChildKillsAndReapsIt) {
    pid_t pid;
    {
        // The result owns the child, and leaving this block destroys it. The check after the block
        // does not poll, so the reaping must be complete when the destructor returns.
        auto r = spawn(Spec{.argv = {"/bin/sleep", "300"}});
        ASSERT_TRUE(r);
        pid = r.value().pid();
        ASSERT_TRUE(alive(pid));
    }
    // Reaped: not even a zombie is left.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(Spawn, PipesDoNotLeakIntoLaterChildren) {
    // cat sees the end of its input only if no other child holds our end of its stdin.
    auto cat = spawn(Spec{.argv = {"/bin/cat"}, .in = Stdio::Pipe, .out = Stdio::Pipe});
    ASSERT_TRUE(cat);
    // Started while our end of cat's stdin is open. A copy inherited here would keep that pipe
    // open for 300 s.
    auto bystander = spawn(Spec{.argv = {"/bin/sleep", "300"}});
    ASSERT_TRUE(bystander);

    std::string error;
    ASSERT_TRUE(dorva::os::write_all(cat.value().stdin_pipe().get(), "hello\n", error)) << error;
    // Closing the last write end gives cat its end of input; it then exits, which ends its stdout
    // too.
    cat.value().stdin_pipe().reset();
    LineReader reader(cat.value().stdout_pipe().get());
    EXPECT_EQ(reader.read_line(5s).text, "hello\n");
    EXPECT_EQ(reader.read_line(5s).kind, LineRead::Kind::End);
    EXPECT_TRUE(cat.value().wait().success());
}

TEST(Spawn, WritingToADeadChildFailsInsteadOfKillingUs) {
    // Without this the write below would raise SIGPIPE, whose default action ends the test
    // process.
    ignore_sigpipe();
    auto r = spawn(Spec{.argv = {"/bin/true"}, .in = Stdio::Pipe});
    ASSERT_TRUE(r);
    // Once the child has ended, the read end of its stdin is surely closed. Writing earlier could
    // still succeed into the pipe's buffer.
    r.value().wait();
    std::string error;
    EXPECT_FALSE(dorva::os::write_all(r.value().stdin_pipe().get(), "request\n", error));
    EXPECT_EQ(error, "Broken pipe (os error 32)");
}

TEST(Spawn, AChildStartsWithSigpipeRestored) {
    // An ignored signal stays ignored across exec, so spawn has to restore the default for the
    // child.
    ignore_sigpipe();
    // yes dies of SIGPIPE once head has read enough; with SIGPIPE ignored it would spin on EPIPE.
    auto r = run_sh("yes | head -c 10 >/dev/null; echo done");
    EXPECT_EQ(r.out, "done\n");
}

TEST(Spawn, AChildGetsNoDescriptorButItsStandardStreams) {
    // Stand-ins for what a library in our process leaves open without close-on-exec
    // (the web engine's sockets and shared-memory files).
    int stray_pipe[2];
    ASSERT_EQ(::pipe(stray_pipe), 0);
    int stray_file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray_file, 0);
    // Takes the lowest free number from 900 up, to show that high descriptors are closed as well
    // as the first few. The process's descriptor limit must allow it.
    int high = ::fcntl(stray_file, F_DUPFD, 900);
    ASSERT_GE(high, 900);

    for (Stdio mode : {Stdio::Inherit, Stdio::Null, Stdio::Pipe}) {
        auto r = spawn(Spec{.argv = {"/bin/sleep", "300"}, .in = mode, .out = mode, .err = mode});
        ASSERT_TRUE(r) << r.error();
        // While the program starts, the exec-error pipe and its loader's files are open
        // for a moment: a leaked descriptor is one that stays.
        const std::string fds = "/proc/" + std::to_string(r.value().pid()) + "/fd";
        std::set<std::string> open;
        dorva::testing::eventually(
            [&] {
                // Collected anew at each poll, so descriptors that were open just during start-up
                // drop out. The set outlives the lambda, so a failure below shows what was left.
                open.clear();
                for (const auto& entry : std::filesystem::directory_iterator(fds))
                    open.insert(entry.path().filename().string());
                return open.size() == 3;
            },
            2s);
        EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"})) << "stdio mode " << int(mode);
    }
    for (int fd : {stray_pipe[0], stray_pipe[1], stray_file, high}) ::close(fd);
}

TEST(Spawn, WaitForIsBoundedByItsLimit) {
    auto r = spawn(Spec{.argv = {"/bin/sleep", "300"}});
    ASSERT_TRUE(r);
    auto start = std::chrono::steady_clock::now();
    // An empty result means the child was still running at the limit. The upper bound is generous
    // to allow for a busy machine, yet far below the 300 s sleep.
    EXPECT_FALSE(r.value().wait_for(300ms));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    // Running out of time neither kills nor reaps the child; that happens when r is destroyed.
    EXPECT_FALSE(r.value().reaped());

    auto quick = spawn(Spec{.argv = {"/bin/sh", "-c", "exit 5"}});
    ASSERT_TRUE(quick);
    auto status = quick.value().wait_for(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 5);
}
