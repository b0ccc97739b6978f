#pragma once
#include <QString>
#include <string>
#include <vector>

namespace dorva::shell::qt {

// Something the shell found at start that the user must learn of, shown by the page.
struct StartupNotice {
    std::string message;
    std::string type;  // "success", "error" or "info"
};

// The script given to bridged pages before their own scripts run: Qt's
// channel client plus `window.__DORVALINT_BRIDGE__` (invoke, listen,
// startupNotices), which queues calls until the channel is up.
QString bridge_script(const std::vector<StartupNotice>& notices = {});

}  // namespace dorva::shell::qt
