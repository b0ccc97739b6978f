#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the run loop, so
// the pages' storage is written out as on a quit from the tray.
class QObject;

namespace dorva::shell::qt {

void quit_loop_on_termination_signals(QObject* parent);

}  // namespace dorva::shell::qt
