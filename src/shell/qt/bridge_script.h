#pragma once
#include <QString>

namespace dorva::shell::qt {

// The script given to bridged pages before their own scripts run: Qt's
// channel client plus `window.__DORVALINT_BRIDGE__` (invoke, listen), which
// queues calls until the channel is up.
QString bridge_script();

}  // namespace dorva::shell::qt
