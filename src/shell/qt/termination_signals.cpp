/*
 * A signal's number crosses as one byte through a pipe, from the signal handler to a notifier on
 * the event loop, where ordinary code may run.
 */
#include "shell/qt/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace dorva::shell::qt {

namespace {
int signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
    // Only async-signal-safe work here: the loop picks the byte up.
    char byte = static_cast<char>(sig);
    // The pipe is non-blocking: when it is full, the byte is dropped rather than the interrupted
    // thread held up.
    [[maybe_unused]] auto n = ::write(signal_pipe[1], &byte, 1);
}
}  // namespace

void handle_termination_signals(QObject* parent, std::function<void(int signal)> handler) {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [handler = std::move(handler)] {
        char buffer[16];
        ssize_t n;
        // Once the pipe is empty, the non-blocking read returns -1, which ends the loop.
        while ((n = ::read(signal_pipe[0], buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (!handler) {
                    QCoreApplication::exit(0);
                    return;
                }
                handler(static_cast<unsigned char>(buffer[i]));
            }
        }
    });
    // Installed last, so on_signal() finds the pipe open; when pipe2 fails, the signals keep their
    // earlier action.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace dorva::shell::qt
