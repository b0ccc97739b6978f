#pragma once
// How Qt draws the web views. Where OpenGL is itself drawn in software
// (llvmpipe and the like: virtual machines, remote sessions, virtual X
// servers), Qt's OpenGL scene graph passes every frame of an animating page
// through that emulation and reads it back, keeping the GUI thread (which
// also carries the page bridge and the hotkey's events) and several cores busy
// for as long as a spinner turns. Qt's software scene graph draws the same
// frames with a fraction of the work there.
#include <optional>
#include <string>
#include <string_view>

namespace dorva::shell::qt {

// True when an OpenGL renderer name names a software rasteriser.
bool is_software_gl_renderer(std::string_view renderer);

// The X extensions that say how a client of a display could reach a GPU.
struct DisplayGl {
    bool glx = false;     // OpenGL at all
    bool dri2 = false;    // direct rendering, older form
    bool dri3 = false;    // direct rendering
    bool nvidia = false;  // NVIDIA's own direct rendering (NV-GLX)
};

// True when no client of a display offering these extensions can reach a GPU,
// so any OpenGL there is drawn in software, or there is none.
bool gl_is_software_only(const DisplayGl& gl);

// The extensions of the display named by $DISPLAY; nullopt when it cannot be asked.
std::optional<DisplayGl> read_display_gl();

// Before the QApplication exists. True when the display cannot reach a GPU:
// Qt is then told to load no OpenGL at all (loading and setting up a software
// rasteriser is a good part of a start) and to draw in software. An explicit
// QT_QUICK_BACKEND, QSG_RHI_BACKEND or QT_XCB_GL_INTEGRATION in the
// environment is left alone. Once the QApplication exists, call
// end_early_gl_choice so that child processes and a restart choose afresh.
bool choose_software_drawing_before_app();
void end_early_gl_choice();

// After the QApplication exists and before the first web profile or view, when
// the early choice did not decide: the scene graph chosen, "software" when
// OpenGL is drawn in software or cannot be used at all, else empty (Qt's
// default). The environment's own choice is left alone, as above.
std::string choose_scene_backend();

}  // namespace dorva::shell::qt
