#pragma once
// Runs a child to its end and collects everything it printed. Both streams are
// read together until both end (reading one after the other deadlocks once the
// other fills its pipe); past the time limit the child's group is killed.
#include <chrono>
#include <string>

#include "common/status.h"
#include "os/process/child.h"

namespace dorva::os::process {

struct Captured {
    ExitStatus status;
    std::string out;
    std::string err;
    bool timed_out = false;
};

// The child's stdout and stderr are always piped; its stdin is as the Spec says.
// Fails only when the child cannot be started.
Outcome<Captured> run_captured(Spec spec, std::chrono::milliseconds time_limit);

}  // namespace dorva::os::process
