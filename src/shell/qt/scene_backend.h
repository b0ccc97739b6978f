#pragma once
// How Qt draws the web views. Where OpenGL is itself drawn in software
// (llvmpipe and the like: virtual machines, remote sessions, virtual X
// servers), Qt's OpenGL scene graph passes every frame of an animating page
// through that emulation and reads it back, keeping the GUI thread (which
// also carries the page bridge and the hotkey's events) and several cores busy
// for as long as a spinner turns. Qt's software scene graph draws the same
// frames with a fraction of the work there.
#include <string>
#include <string_view>

namespace dorva::shell::qt {

// True when an OpenGL renderer name names a software rasteriser.
bool is_software_gl_renderer(std::string_view renderer);

// The scene graph chosen for this process: "software" when OpenGL is drawn in
// software, else empty (Qt's default). An explicit QT_QUICK_BACKEND or
// QSG_RHI_BACKEND in the environment is left alone. Call once, after the
// QApplication exists and before the first web profile or view.
std::string choose_scene_backend();

}  // namespace dorva::shell::qt
