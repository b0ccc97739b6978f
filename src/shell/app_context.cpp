/*
 * Decides from a list of capabilities whether a window may run an operation; whatever no
 * capability names is refused.
 */
#include "shell/app_context.h"

#include <algorithm>

namespace dorva::shell {

bool Capability::allows(const std::string& window, const std::string& group, const std::string& operation) const {
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) return false;
    auto it = operations.find(group);
    if (it == operations.end()) return false;
    return std::find(it->second.begin(), it->second.end(), operation) != it->second.end();
}

bool AppContextConfig::allows(const std::string& window, const std::string& group, const std::string& operation) const {
    // One capability must grant window, group and operation together; grants split over two do not
    // add up.
    return std::any_of(capabilities.begin(), capabilities.end(),
                       [&](const Capability& c) { return c.allows(window, group, operation); });
}

bool AppContextConfig::has_capability(const std::string& window) const {
    // Looks at windows alone, so it can be true for a window whose operations are all refused.
    return std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& c) {
        return std::find(c.windows.begin(), c.windows.end(), window) != c.windows.end();
    });
}

}  // namespace dorva::shell
