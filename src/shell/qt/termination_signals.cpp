#include "shell/qt/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace dorva::shell::qt {

namespace {
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    char byte = 1;
    // Only async-signal-safe work here: the loop picks the byte up.
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}
}  // namespace

void quit_loop_on_termination_signals(QObject* parent) {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char buffer[16];
        while (::read(signal_pipe[0], buffer, sizeof buffer) > 0) {}
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace dorva::shell::qt
