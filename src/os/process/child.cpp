#include "os/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

#include "os/fd_io.h"

namespace dorva::os::process {

namespace {

// Keeps every descriptor we hand to a child above the standard three, so the
// child's dup2 calls can never overwrite one it still needs.
Status lift_above_stdio(Fd& fd) {
    if (fd.get() > 2) return Status::ok();
    int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) return Status::fail(system_error_text(errno));
    fd = Fd(lifted);
    return Status::ok();
}

Status make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Status::fail(system_error_text(errno));
    read_end = Fd(fds[0]);
    write_end = Fd(fds[1]);
    if (auto s = lift_above_stdio(read_end); !s) return s;
    return lift_above_stdio(write_end);
}

Status open_null(Fd& fd) {
    int raw = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (raw < 0) return Status::fail(system_error_text(errno));
    fd = Fd(raw);
    return lift_above_stdio(fd);
}

// The child's end of one standard stream: -1 keeps ours.
struct StreamPlan {
    Fd child_end;
    Fd parent_end;
};

Status plan_stream(Stdio mode, bool child_reads, StreamPlan& plan) {
    switch (mode) {
        case Stdio::Inherit: return Status::ok();
        case Stdio::Null: return open_null(plan.child_end);
        case Stdio::Pipe:
            return child_reads ? make_pipe(plan.child_end, plan.parent_end) : make_pipe(plan.parent_end, plan.child_end);
    }
    return Status::ok();
}

ExitStatus decode(int raw) {
    ExitStatus st;
    if (WIFEXITED(raw)) st.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) st.signal = WTERMSIG(raw);
    return st;
}

// The highest descriptor number that can be open, read before fork (sysconf is
// not safe to call between fork and exec).
int descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    return 1 << 16;
}

void close_from(unsigned first, unsigned last, int fallback_end) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    // Kernels before 5.9: close one by one.
    for (int fd = static_cast<int>(first); fd < fallback_end && fd <= static_cast<int>(std::min(last, 1u << 30)); ++fd)
        ::close(fd);
}

// Libraries in our process (the web engine among them) leave descriptors open
// without close-on-exec; a child must hold nothing but its three streams, or it
// keeps their peers alive. The exec-error pipe goes at exec by itself.
void close_inherited_descriptors(int error_pipe, int fallback_end) {
    close_from(3, static_cast<unsigned>(error_pipe) - 1, fallback_end);
    close_from(static_cast<unsigned>(error_pipe) + 1, ~0u, fallback_end);
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const Spec& spec, char* const* argv, char* const* envp, const std::array<int, 3>& stdio,
                             int error_pipe, int fd_limit, std::optional<int> priority) {
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    for (int target = 0; target < 3; ++target) {
        if (stdio[target] >= 0 && ::dup2(stdio[target], target) < 0) goto failed;
    }
    close_inherited_descriptors(error_pipe, fd_limit);
    if (spec.cwd && ::chdir(spec.cwd->c_str()) != 0) goto failed;
    // Last: until the exec the child shares the program's memory copy-on-write,
    // and a child that yields the processor early would hold that state long.
    // Best effort: the child runs either way.
    if (priority) ::setpriority(PRIO_PROCESS, 0, *priority);
    if (envp) {
        ::execvpe(argv[0], argv, envp);
    } else {
        ::execvp(argv[0], argv);
    }
failed:
    int error = errno;
    [[maybe_unused]] auto n = ::write(error_pipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::string ExitStatus::describe() const {
    if (code) return "exit code " + std::to_string(*code);
    if (signal) return "signal " + std::to_string(*signal);
    return "unknown status";
}

Child::Child(Child&& other) noexcept { take(std::move(other)); }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0 && !exit_) kill_and_reap();
        take(std::move(other));
    }
    return *this;
}

void Child::take(Child&& other) {
    pid_ = std::exchange(other.pid_, -1);
    exit_ = std::exchange(other.exit_, std::nullopt);
    in_ = std::move(other.in_);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
}

Child::~Child() {
    if (pid_ > 0 && !exit_) kill_and_reap();
}

Status Child::kill() {
    if (pid_ <= 0 || exit_) return Status::fail(system_error_text(ESRCH));
    if (::kill(-pid_, SIGKILL) == 0) return Status::ok();
    // The group may not exist if the child never got to setpgid; signal it alone.
    if (::kill(pid_, SIGKILL) == 0) return Status::ok();
    return Status::fail(system_error_text(errno));
}

ExitStatus Child::wait() {
    if (exit_) return *exit_;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    exit_ = r == pid_ ? decode(raw) : ExitStatus{};
    return *exit_;
}

std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    if (exit_) return exit_;
    const auto deadline = clock::now() + limit;
    // A pidfd becomes readable when the child ends; without one (old kernels) poll its status.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    for (;;) {
        if (auto status = try_wait()) return status;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (pidfd.valid()) {
            pollfd p{pidfd.get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(20)));
        }
    }
}

std::optional<ExitStatus> Child::try_wait() {
    if (exit_) return exit_;
    int raw = 0;
    pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_)
        exit_ = decode(raw);
    else if (r < 0 && errno != EINTR)
        exit_ = ExitStatus{};
    return exit_;
}

void Child::kill_and_reap() {
    if (pid_ <= 0 || exit_) return;
    (void)kill();
    wait();
}

Outcome<Child> spawn(const Spec& spec) {
    if (spec.argv.empty()) return Outcome<Child>::fail(system_error_text(EINVAL));

    StreamPlan in, out, err;
    Fd error_read, error_write;
    for (auto [mode, reads, plan] :
         {std::tuple{spec.in, true, &in}, std::tuple{spec.out, false, &out}, std::tuple{spec.err, false, &err}}) {
        if (auto s = plan_stream(mode, reads, *plan); !s) return Outcome<Child>::fail(s.error());
    }
    if (auto s = make_pipe(error_read, error_write); !s) return Outcome<Child>::fail(s.error());

    std::vector<char*> argv;
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (spec.env) {
        for (const auto& e : *spec.env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    std::array<int, 3> stdio{in.child_end.get(), out.child_end.get(), err.child_end.get()};
    const int fd_limit = descriptor_limit();
    std::optional<int> priority;
    if (spec.niceness > 0) {
        errno = 0;
        const int now = ::getpriority(PRIO_PROCESS, 0);  // -1 is a valid answer: errno tells
        if (errno == 0) priority = std::min(19, now + spec.niceness);
    }

    pid_t pid = ::fork();
    if (pid < 0) return Outcome<Child>::fail(system_error_text(errno));
    if (pid == 0)
        exec_child(spec, argv.data(), spec.env ? envp.data() : nullptr, stdio, error_write.get(), fd_limit, priority);

    // Also from the parent, so the group exists before anyone signals it.
    ::setpgid(pid, pid);
    error_write.reset();
    in.child_end.reset();
    out.child_end.reset();
    err.child_end.reset();

    Child child;
    child.pid_ = pid;
    int exec_error = 0;
    ssize_t n;
    do {
        n = ::read(error_read.get(), &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof exec_error)) {
        child.wait();
        return Outcome<Child>::fail(system_error_text(exec_error));
    }
    child.in_ = std::move(in.parent_end);
    child.out_ = std::move(out.parent_end);
    child.err_ = std::move(err.parent_end);
    return Outcome<Child>::ok(std::move(child));
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace dorva::os::process
