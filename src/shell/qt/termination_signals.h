#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread: the handler
// given (with the signal's number), or else an orderly end of the run loop,
// so the pages' storage is written out as on a quit from the tray.
#include <functional>

class QObject;

namespace dorva::shell::qt {

void handle_termination_signals(QObject* parent, std::function<void(int signal)> handler);

}  // namespace dorva::shell::qt
