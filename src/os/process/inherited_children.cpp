#include "os/process/inherited_children.h"

#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "os/process/fd.h"
#include "os/process/small_file.h"

namespace dorva::os::process {

namespace {

constexpr std::size_t kMaxStatBytes = 4096;
// Without a pidfd (kernels before 5.3) such a child is looked at this often.
constexpr int kPollWithoutPidfdMs = 500;

// The parent pid in a /proc/<pid>/stat line: "pid (name) state ppid ...". The
// name may hold spaces and parentheses, so the fields are counted from its last ')'.
std::optional<pid_t> parent_in_stat(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos || close + 4 >= stat.size()) return std::nullopt;
    std::string_view rest = stat.substr(close + 4);  // past ") S "
    pid_t parent = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc()) return std::nullopt;
    return parent;
}

bool is_pid_name(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

struct Inherited {
    pid_t pid;
    Fd pidfd;  // readable once the child has ended; invalid without pidfd support
};

// Collects each child's status as it ends; returns when all are reaped.
void reap_all(std::vector<Inherited> children) {
    while (!children.empty()) {
        std::vector<pollfd> fds;
        bool any_without_pidfd = false;
        for (const auto& child : children) {
            if (child.pidfd.valid())
                fds.push_back({child.pidfd.get(), POLLIN, 0});
            else
                any_without_pidfd = true;
        }
        int r = ::poll(fds.data(), fds.size(), any_without_pidfd ? kPollWithoutPidfdMs : -1);
        if (r < 0 && errno != EINTR) return;
        std::erase_if(children, [](const Inherited& child) {
            int status = 0;
            pid_t got = ::waitpid(child.pid, &status, WNOHANG);
            // Reaped now, or no longer ours to reap.
            return got == child.pid || (got < 0 && errno == ECHILD);
        });
    }
}

bool has_children() {
    siginfo_t info{};
    // Looks without reaping; fails with ECHILD when there is no child at all (a plain start).
    return ::waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

}  // namespace

std::vector<pid_t> current_children() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_pid_name(name)) continue;
        auto stat = read_small_file(it->path() / "stat", kMaxStatBytes);
        if (!stat) continue;  // ended meanwhile
        if (parent_in_stat(stat.text) == self) children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

void reap_inherited_children() {
    if (!has_children()) return;
    std::vector<Inherited> children;
    for (pid_t pid : current_children())
        children.push_back({pid, Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))});
    if (children.empty()) return;
    std::thread reaper(reap_all, std::move(children));
    pthread_setname_np(reaper.native_handle(), "reap-inherited");
    reaper.detach();
}

}  // namespace dorva::os::process
