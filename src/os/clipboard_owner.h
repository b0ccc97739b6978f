#pragma once
// Whoever serves the text we put on the clipboard to the applications that ask
// for it. On X11 that is the selection's owner, which must answer every
// request for as long as it holds the clipboard: the shell's toolkit does it
// on its event loop (shell/qt), and the desktop layer hands it our writes.
#include <string_view>

#include "common/status.h"

namespace dorva::os {

class ClipboardOwner {
public:
    virtual ~ClipboardOwner() = default;
    // Makes the text (UTF-8) the clipboard's only content.
    virtual Status set_text(std::string_view utf8_text) = 0;
    // Leaves the clipboard without content, whoever held it.
    virtual Status clear() = 0;
};

}  // namespace dorva::os
