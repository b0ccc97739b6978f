#include "shell/qt/scene_backend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <cctype>

#include "common/log.h"

namespace dorva::shell::qt {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The renderer of the OpenGL Qt would use; empty when none can be made current.
std::string gl_renderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) context.setFormat(shared->format());
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
    static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "software rasterizer",
                                                                 "swrast", "swiftshader"};
    const std::string name = lower(renderer);
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

std::string choose_scene_backend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return {};
    const std::string renderer = gl_renderer();
    if (!is_software_gl_renderer(renderer)) return {};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    log::out("🖥️ OpenGL is drawn in software (" + renderer + "): the windows use Qt's software drawing");
    return "software";
}

}  // namespace dorva::shell::qt
