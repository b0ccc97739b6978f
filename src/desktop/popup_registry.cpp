#include "desktop/popup_registry.h"

#include "shell/shell.h"

namespace dorva::desktop {

bool is_popup_label(const std::string& label) { return label.find("popup") != std::string::npos; }

Guarded<std::map<std::string, bool>>& POPUP_REGISTRY() {
    static Guarded<std::map<std::string, bool>> registry;
    return registry;
}

std::vector<std::string> collect_popup_labels() {
    std::vector<std::string> out;
    for (const std::string& label : shell::current().window_labels())
        if (is_popup_label(label)) out.push_back(label);
    return out;
}

}  // namespace dorva::desktop
