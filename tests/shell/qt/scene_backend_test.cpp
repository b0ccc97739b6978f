// The choice of Qt's drawing for the web views: the renderer names and the
// display extensions that mean OpenGL is drawn in software, and the choices
// made before and in a real QApplication on virtual X servers, whose OpenGL is
// Mesa's software rasteriser (or missing).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QOpenGLContext>
#include <QQuickWindow>

#include "qt_test_app.h"
#include "shell/qt/scene_backend.h"
#include "support/xvfb_server.h"

using dorva::shell::qt::choose_scene_backend;
using dorva::shell::qt::choose_software_drawing_before_app;
using dorva::shell::qt::DisplayGl;
using dorva::shell::qt::end_early_gl_choice;
using dorva::shell::qt::gl_is_software_only;
using dorva::shell::qt::is_software_gl_renderer;
using dorva::shell::qt::read_display_gl;

namespace {

std::string env(const char* name) {
    const char* value = ::getenv(name);
    return value ? value : "<unset>";
}

}  // namespace

TEST(SceneBackend, SoftwareRenderersAreKnownByName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Google SwiftShader", true},
        {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << c.renderer;
}

TEST(SceneBackend, ADisplayWithoutDirectRenderingCanOnlyDrawOpenGlInSoftware) {
    struct Case {
        DisplayGl gl;
        bool software_only;
    };
    const Case cases[] = {
        {{.glx = false}, true},                              // no OpenGL at all
        {{.glx = true}, true},                               // a virtual server's
        {{.glx = true, .dri3 = true}, false},                // Mesa on a GPU
        {{.glx = true, .dri2 = true}, false},                // an older X driver
        {{.glx = true, .nvidia = true}, false},              // NVIDIA's own driver
        {{.glx = false, .dri2 = true, .dri3 = true}, true},  // a GPU, but no OpenGL for X clients
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_is_software_only(c.gl), c.software_only) << c.gl.glx << c.gl.dri2 << c.gl.dri3 << c.gl.nvidia;
}

TEST(SceneBackend, AVirtualServersExtensionsAreRead) {
    x11_test::XvfbServer with_glx;
    x11_test::XvfbServer without_glx("1024x768x24", {"-extension", "GLX"});
    {
        x11_test::DisplayVariable display(with_glx.display().c_str());
        std::optional<DisplayGl> gl = read_display_gl();
        ASSERT_TRUE(gl);
        EXPECT_TRUE(gl->glx);
        EXPECT_FALSE(gl->dri2 || gl->dri3 || gl->nvidia);
    }
    {
        x11_test::DisplayVariable display(without_glx.display().c_str());
        std::optional<DisplayGl> gl = read_display_gl();
        ASSERT_TRUE(gl);
        EXPECT_FALSE(gl->glx);
    }
    x11_test::DisplayVariable display(":999");
    EXPECT_FALSE(read_display_gl());
}

// Before any QApplication of this program exists.
TEST(SceneBackend, BeforeTheApplicationAVirtualServerGetsSoftwareDrawingWithoutOpenGl) {
    x11_test::XvfbServer server;
    x11_test::DisplayVariable display(server.display().c_str());
    for (const char* chosen : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QT_XCB_GL_INTEGRATION"}) {
        ::setenv(chosen, "glx", 1);
        EXPECT_FALSE(choose_software_drawing_before_app()) << chosen;
        ::unsetenv(chosen);
        EXPECT_EQ(env("QT_XCB_GL_INTEGRATION"), "<unset>") << chosen;
    }

    EXPECT_TRUE(choose_software_drawing_before_app());
    EXPECT_EQ(env("QT_XCB_GL_INTEGRATION"), "none");
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), "software");
    end_early_gl_choice();
    EXPECT_EQ(env("QT_XCB_GL_INTEGRATION"), "<unset>");
    // Back to Qt's default for the test below.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

TEST(SceneBackend, AVirtualServersSoftwareOpenGLGetsSoftwareDrawingUnlessTheEnvironmentChose) {
    x11_test::XvfbServer server("1280x800x24");
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_QUICK_BACKEND", "rhi", 1);
    dorva::testing::qt_app();
    // A choice already in the environment stands.
    EXPECT_EQ(choose_scene_backend(), "");

    ::unsetenv("QT_QUICK_BACKEND");
    EXPECT_EQ(choose_scene_backend(), "software");
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), "software");
}
