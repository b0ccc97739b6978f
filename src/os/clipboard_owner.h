#pragma once
// Whoever serves the text we put on the clipboard to the applications that ask
// for it. On X11 that is the selection's owner, which must answer every
// request for as long as it holds the clipboard: the shell's toolkit does it
// on its event loop (shell/qt), and the desktop layer hands it our writes.
#include <string_view>

#include "common/status.h"
#include "os/desktop_os.h"

namespace dorva::os {

class ClipboardOwner {
public:
    virtual ~ClipboardOwner() = default;
    // Makes the text (UTF-8) the selection's only content, taking it over in
    // one step; succeeds only once the X server names us as its owner.
    virtual Status set_text(std::string_view utf8_text, Selection which) = 0;
    // Leaves the clipboard without content, whoever held it.
    virtual Status clear() = 0;
};

}  // namespace dorva::os
