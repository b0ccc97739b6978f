// The choice of Qt's drawing for the web views: the renderer names that mean
// OpenGL is drawn in software, and the choice made in a real QApplication on
// a virtual X server, whose OpenGL is Mesa's software rasteriser.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QQuickWindow>

#include "qt_test_app.h"
#include "shell/qt/scene_backend.h"
#include "support/xvfb_server.h"

using dorva::shell::qt::choose_scene_backend;
using dorva::shell::qt::is_software_gl_renderer;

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
