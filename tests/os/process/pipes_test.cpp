// Reading children's output: lines with time limits, captured runs, drains.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "os/fd_io.h"
#include "os/process/capture.h"
#include "os/process/child.h"
#include "os/process/line_reader.h"
#include "os/process/stream_drain.h"
#include "support/eventually.h"

using namespace dorva::os::process;
using namespace std::chrono_literals;

namespace {
// The returned Child holds the write end of stdin and the read end of stdout. Unless a test asks
// for a pipe, stderr goes where the test's own goes.
Child start_sh(const std::string& script, Stdio err = Stdio::Inherit) {
    auto r = spawn(Spec{.argv = {"/bin/sh", "-c", script}, .in = Stdio::Pipe, .out = Stdio::Pipe, .err = err});
    EXPECT_TRUE(r) << r.error();
    return std::move(r.value());
}
}  // namespace

TEST(LineReader, SplitsLinesKeepsEndingsAndReturnsTheRestAtEnd) {
    Child child = start_sh("printf 'one\\ntwo\\r\\n'; sleep 0.2; printf 'three\\nfour'");
    LineReader reader(child.stdout_pipe().get(), 4);  // a buffer smaller than a line
    std::vector<std::pair<LineRead::Kind, std::string>> got;
    for (int i = 0; i < 5; ++i) {
        auto r = reader.read_line(5s);
        got.emplace_back(r.kind, r.text);
    }
    using K = LineRead::Kind;
    // The pause in the script makes the text arrive in two parts, which must not show in the
    // lines. Text without a final newline comes with End instead of Line, and a further read gives
    // End with nothing.
    std::vector<std::pair<K, std::string>> want = {
        {K::Line, "one\n"}, {K::Line, "two\r\n"}, {K::Line, "three\n"}, {K::End, "four"}, {K::End, ""}};
    EXPECT_EQ(got, want);
}

TEST(LineReader, GivesUpAtTheTimeLimit) {
    // No newline follows "partial", so the text already received must not pass for a line. The
    // sleeping shell needs no clean-up here: destroying the Child kills it.
    Child child = start_sh("printf 'partial'; sleep 300");
    LineReader reader(child.stdout_pipe().get());
    auto start = std::chrono::steady_clock::now();
    auto r = reader.read_line(300ms);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.kind, LineRead::Kind::TimedOut);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
}

TEST(Capture, ReadsLargeOutputOnBothStreamsWithoutDeadlock) {
    // 1 MiB on each stream, written alternately: reading only one stream would hang.
    auto r = run_captured(Spec{.argv = {"/bin/sh", "-c",
                                        "for i in $(seq 16); do head -c 65536 /dev/zero | tr '\\0' o; "
                                        "head -c 65536 /dev/zero | tr '\\0' e >&2; done; exit 4"},
                               .in = Stdio::Null},
                          20s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r.value().timed_out);
    // 16 rounds of 65536 bytes make 1048576, which is 1 << 20.
    EXPECT_EQ(r.value().out, std::string(1 << 20, 'o'));
    EXPECT_EQ(r.value().err, std::string(1 << 20, 'e'));
    EXPECT_EQ(r.value().status.code, 4);
}

TEST(Capture, KillsAChildThatRunsPastTheLimit) {
    auto start = std::chrono::steady_clock::now();
    auto r = run_captured(Spec{.argv = {"/bin/sh", "-c", "echo started; sleep 300"}, .in = Stdio::Null}, 500ms);
    // Running past the limit is not an error of the call: the result holds a value with timed_out
    // set, along with the output read before the kill.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.value().timed_out);
    EXPECT_EQ(r.value().out, "started\n");
    EXPECT_TRUE(r.value().status.signal.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Capture, AGrandchildHoldingThePipesDoesNotOutliveTheLimit) {
    // The shell exits at once, but its background sleep has inherited stdout and stderr, so
    // neither pipe reaches its end. The run counts as timed out although the direct child ended
    // normally.
    auto r = run_captured(Spec{.argv = {"/bin/sh", "-c", "sleep 300 & exit 0"}, .in = Stdio::Null}, 500ms);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.value().timed_out);
}

TEST(StreamDrain, KeepsAChattyChildRunning) {
    // 1 MiB on stderr before the answer: with a never-read pipe the child blocks at 64 KiB.
    Child child =
        start_sh("head -c 1048576 /dev/zero | tr '\\0' x >&2; echo answer; read line; echo \"$line\"", Stdio::Pipe);
    // Declared outside the block so that it outlives the drain that fills it. It is read after the
    // drain is gone, when no callback can still be adding to it.
    std::vector<std::string> lines;
    {
        // Takes over the stderr pipe and empties it while the test is blocked in read_line below;
        // otherwise "answer" would never come.
        StreamDrain drain(std::move(child.stderr_pipe()), [&](const std::string& l) { lines.push_back(l); });
        LineReader reader(child.stdout_pipe().get());
        auto r = reader.read_line(10s);
        ASSERT_EQ(r.kind, LineRead::Kind::Line);
        EXPECT_EQ(r.text, "answer\n");
        std::string error;
        // The shell's "read line" waits for this text, so the echo proves that the child still
        // works after the flood.
        ASSERT_TRUE(dorva::os::write_all(child.stdin_pipe().get(), "echoed\n", error));
        EXPECT_EQ(reader.read_line(10s).text, "echoed\n");
        // The child went on once all but the pipe's last buffer was read: the drain may still be taking that.
        EXPECT_TRUE(dorva::testing::eventually([&] { return drain.total_bytes() >= 1u << 20; }));
        EXPECT_EQ(drain.total_bytes(), 1u << 20);
        // The tail keeps the last 4096 bytes, while total_bytes() counts everything read.
        EXPECT_EQ(drain.tail(), std::string(4096, 'x'));
        child.kill_and_reap();
    }
    // The 1 MiB holds no newline, so it reaches the callback as a single unfinished line once the
    // stream is over.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1u << 20);
}

// The shell closes its own stdout and stderr, so both pipes end at once while it sleeps on. The
// limit therefore has to cover the wait for the exit as well as the reading.
TEST(Capture, AChildThatClosesItsPipesIsStillBoundByTheLimit) {
    auto start = std::chrono::steady_clock::now();
    auto r = run_captured(Spec{.argv = {"/bin/sh", "-c", "exec >&- 2>&-; sleep 300"}, .in = Stdio::Null}, 500ms);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.value().timed_out);
    EXPECT_EQ(r.value().status.signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(StreamDrain, NeverWaitsForAnotherHolderOfThePipe) {
    // The grandchild leaves the group (so the kill misses it) and keeps stderr open.
    // It prints its pid only once it has left.
    Child child = start_sh("setsid sh -c 'echo $$; exec sleep 30' & sleep 300", Stdio::Pipe);
    LineReader reader(child.stdout_pipe().get());
    auto line = reader.read_line(10s);
    ASSERT_EQ(line.kind, LineRead::Kind::Line);
    // "exec" keeps the process id, so the number printed by the inner shell is that of the sleep.
    // It is needed for the kill at the end, since the group kill does not reach it.
    pid_t grandchild = std::stoi(line.text);
    auto start = std::chrono::steady_clock::now();
    {
        // The drain is destroyed at the end of this block while the grandchild still holds the
        // pipe for up to 30 s. Its destructor must not wait for the end of the stream, which the 3
        // s bound checks.
        StreamDrain drain(std::move(child.stderr_pipe()));
        child.kill_and_reap();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::kill(grandchild, SIGKILL);
}
