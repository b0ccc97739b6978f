#pragma once
// Children this process did not start. After an exec the new program still has
// the old one's children (a restart leaves the old web engine's processes), and
// nothing in it waits for them: each would stay a zombie once it ends.
#include <sys/types.h>

#include <vector>

namespace dorva::os::process {

// The processes whose parent is this one now, read from /proc.
std::vector<pid_t> current_children();

// Takes every current child as inherited and reaps each one when it ends, on a
// thread of its own that ends with the last of them. Only those pids are
// waited for, and each only while it is still unreaped (so its number cannot
// have gone to a new child yet). Call before this process starts a child of
// its own: any child then is one nobody else waits for.
void reap_inherited_children();

}  // namespace dorva::os::process
