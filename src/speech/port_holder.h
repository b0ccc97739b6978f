#pragma once
// Who holds a loopback TCP port: every socket listening where a connection to
// 127.0.0.1:port arrives (127.0.0.1, 0.0.0.0, :: and ::ffff:127.0.0.1), read
// from the kernel's socket tables and a process's descriptor table.
#include <sys/types.h>

#include <optional>

namespace dorva::speech {

enum class PortHolder {
    Nobody,   // nothing listens there
    Process,  // every such socket belongs to the given process
    Other,    // at least one belongs to some other process (another user's, too)
};

// With no process given, anything listening counts as another's.
PortHolder loopback_port_holder(int port, std::optional<pid_t> process);

}  // namespace dorva::speech
