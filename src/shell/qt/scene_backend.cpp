/*
 * Decides whether Qt draws in software, in two stages, each giving way to a drawing choice already
 * in the environment. The first runs before the application object and only asks the X server for
 * its extensions, which loads no OpenGL; a clear answer switches OpenGL off through an environment
 * variable and filters the warnings that follow. The second makes a real context once the
 * application exists and judges by its renderer name. The early stage leaves a flag and the
 * previous message handler in globals, and end_early_gl_choice uses the flag to remove the
 * variable again.
 */
#include "shell/qt/scene_backend.h"

#include <xcb/xcb.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/log.h"

namespace dorva::shell::qt {

namespace {

constexpr const char* kGlIntegration = "QT_XCB_GL_INTEGRATION";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A variable that is set but empty counts as no choice.
bool environment_chose_drawing() {
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

// Qt takes the graphics API only before the first QQuickWindow is made, so both callers must run
// ahead of any web view.
void use_software_drawing(const std::string& why) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    log::out("🖥️ OpenGL is drawn in software (" + why + "): the windows use Qt's software drawing");
}

// The renderer of the OpenGL Qt would use; empty when none can be made current.
std::string gl_renderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The probe copies the format of the shared context, if there is one, so that it asks for the
    // same kind of OpenGL.
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) context.setFormat(shared->format());
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // The text belongs to OpenGL, so it is copied while the context is still current; a null name
    // becomes the empty result.
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

// Whether the early choice set the GL integration, so that it can be taken back.
bool g_integration_set_early = false;

QtMessageHandler g_next_handler = nullptr;

// What Qt and its web engine say once they find the OpenGL they were told not
// to load missing; the windows draw in software all the same.
bool is_warning_about_unloaded_gl(const QString& message) {
    return message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
           message.trimmed() == QLatin1String("No suitable graphics backend found");
}

// Drops a message only if it is a warning and its text matches; the rest goes on to the handler
// that was installed before.
void leave_out_warnings_about_unloaded_gl(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && is_warning_about_unloaded_gl(message)) return;
    if (g_next_handler) g_next_handler(type, context, message);
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
    static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "software rasterizer",
                                                                  "swrast", "swiftshader"};
    // Lower case on both sides lets "SwiftShader" match "swiftshader", and a search within the
    // name allows for text around it.
    const std::string name = lower(renderer);
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

// GLX alone gives true, GLX with DRI3 gives false, and without GLX the result is true whatever
// else is offered.
bool gl_is_software_only(const DisplayGl& gl) { return !gl.glx || !(gl.dri2 || gl.dri3 || gl.nvidia); }

std::optional<DisplayGl> read_display_gl() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, and that too must be released.
        xcb_disconnect(connection);
        return std::nullopt;
    }
    static constexpr std::array<const char*, 4> kNames = {"GLX", "DRI2", "DRI3", "NV-GLX"};
    // All four queries are sent before the first reply is awaited, so the display is asked in one
    // round trip instead of four.
    std::array<xcb_query_extension_cookie_t, kNames.size()> cookies{};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        cookies[i] = xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(kNames[i])), kNames[i]);
    std::array<bool, kNames.size()> present{};
    bool answered = true;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookies[i], nullptr);
        if (!reply)
            answered = false;
        else
            present[i] = reply->present != 0;
        // The caller owns each reply; freeing a null one does nothing.
        std::free(reply);
    }
    xcb_disconnect(connection);
    // A missing reply must not pass for a missing extension, which could force software drawing on
    // a display with a GPU.
    if (!answered) return std::nullopt;
    return DisplayGl{present[0], present[1], present[2], present[3]};
}

bool choose_software_drawing_before_app() {
    if (environment_chose_drawing() || !qEnvironmentVariableIsEmpty(kGlIntegration)) return false;
    const std::optional<DisplayGl> gl = read_display_gl();
    if (!gl || !gl_is_software_only(*gl)) return false;
    // Qt reads this while the application object starts, so it has to be set by then.
    qputenv(kGlIntegration, "none");
    g_integration_set_early = true;
    g_next_handler = qInstallMessageHandler(leave_out_warnings_about_unloaded_gl);
    use_software_drawing(gl->glx ? "no GPU can be reached on this X display" : "this X display has no OpenGL");
    return true;
}

void end_early_gl_choice() {
    // The exchange clears the flag, so a second call does nothing, and a value the user set is
    // never removed.
    if (std::exchange(g_integration_set_early, false)) qunsetenv(kGlIntegration);
}

std::string choose_scene_backend() {
    if (environment_chose_drawing()) return {};
    const std::string renderer = gl_renderer();
    // Without any OpenGL, Qt's OpenGL scene graph cannot draw a web view at all.
    if (renderer.empty()) {
        use_software_drawing("no OpenGL context could be made");
        return "software";
    }
    // An empty result leaves Qt's default in place, here because the renderer is not a known
    // software one.
    if (!is_software_gl_renderer(renderer)) return {};
    use_software_drawing(renderer);
    return "software";
}

}  // namespace dorva::shell::qt
