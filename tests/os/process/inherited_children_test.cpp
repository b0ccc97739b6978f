// Children a process did not start itself (as after an exec) are reaped once
// they end; a child started afterwards is still waited for by its own owner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/process/child.h"
#include "os/process/inherited_children.h"
#include "support/eventually.h"

using namespace dorva::os::process;
using namespace std::chrono_literals;

namespace {

// "R", "S", "Z", ... or "" once the process is gone (reaped).
std::string state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    auto close = line.rfind(')');
    return close == std::string::npos ? "?" : line.substr(close + 2, 1);
}

bool wait_until_gone(pid_t pid) {
    return dorva::testing::eventually([&] { return state_of(pid).empty(); });
}

// A child started behind our launcher's back, the way an exec'd program finds
// the old one's: it ends at once, or (given a pipe) once the pipe's writer closes it.
pid_t fork_raw(const int* pipe_fds = nullptr) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (pipe_fds) {
            ::close(pipe_fds[1]);
            char c;
            [[maybe_unused]] auto n = ::read(pipe_fds[0], &c, 1);
        }
        ::_exit(0);
    }
    return pid;
}

}  // namespace

TEST(InheritedChildren, EachIsReapedWhenItEndsAndLaterChildrenAreLeftToTheirOwners) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t quick = fork_raw();
    const pid_t later = fork_raw(pipe_fds);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(dorva::testing::eventually([&] { return state_of(quick) == "Z"; })) << "ended and nobody waits for it";
    auto children = current_children();
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<pid_t>{std::min(quick, later), std::max(quick, later)}));

    reap_inherited_children();
    EXPECT_TRUE(wait_until_gone(quick)) << "a zombie at the start is reaped";
    EXPECT_NE(state_of(later), "") << "a running one is left running";

    // Our own child, started after: its owner gets its status, not the reaper.
    auto own = spawn({.argv = {"/bin/sh", "-c", "exit 7"}});
    ASSERT_TRUE(own);
    ::close(pipe_fds[1]);
    EXPECT_TRUE(wait_until_gone(later)) << "reaped when it ends";
    EXPECT_EQ(own.value().wait().code, 7);
    EXPECT_TRUE(current_children().empty());
}
