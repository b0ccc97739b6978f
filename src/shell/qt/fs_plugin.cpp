// File access for the page, only on paths the user picked in a dialog this
// run. A picked file is opened without following a final symbolic link: one
// put in its place afterwards must not redirect the access.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "common/command_args.h"
#include "os/fd_io.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/shell_plugins.h"

namespace dorva::shell::qt {

namespace {

std::string os_error() { return std::strerror(errno); }

// A regular file, opened with `flags` and never through a final symbolic link
// (nor blocking on a FIFO); -1 with errno set otherwise.
int open_picked_file(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

CommandReply read_text_file(const std::string& path) {
    int fd = open_picked_file(path, O_RDONLY);
    if (fd < 0) return CommandReply::failure("Could not read " + path + ": " + os_error());
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string error = os_error();
            ::close(fd);
            return CommandReply::failure("Could not read " + path + ": " + error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return CommandReply::success(text);
}

CommandReply write_text_file(const std::string& path, const std::string& contents) {
    int fd = open_picked_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return CommandReply::failure("Could not write " + path + ": " + os_error());
    std::string error;
    bool written = os::write_all(fd, contents, error);
    if (::close(fd) != 0 && written) {
        written = false;
        error = os_error();
    }
    if (!written) return CommandReply::failure("Could not write all of " + path + ": " + error);
    return CommandReply::success(nullptr);
}

}  // namespace

CommandReply fs_call(QtShell& shell, const std::string& command, const std::string& op, const ordered_json& args) {
    args::Reader in(command, args);
    const std::string path = in.text("path");
    if (path.find('\0') != std::string::npos) in.fail("path", "a path cannot hold a NUL character");
    const bool recursive = op == "mkdir" && in.optional_boolean("recursive").value_or(false);
    const std::string contents = op == "write_text_file" ? in.text("contents") : std::string();
    if (path.empty()) return CommandReply::failure("A path is required");
    const QString qpath = QString::fromStdString(path);
    if (!shell.path_allowed(qpath)) return CommandReply::failure("forbidden path: " + path);
    if (op == "exists") return CommandReply::success(QFileInfo::exists(qpath));
    if (op == "mkdir") {
        bool ok = recursive ? QDir().mkpath(qpath) : QDir().mkdir(qpath);
        return ok ? CommandReply::success(nullptr) : CommandReply::failure("Could not create folder " + path);
    }
    if (op == "read_text_file") return read_text_file(path);
    if (op == "write_text_file") return write_text_file(path, contents);
    return CommandReply::failure("Unknown file operation: " + op);
}

}  // namespace dorva::shell::qt
