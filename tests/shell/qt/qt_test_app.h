#pragma once
// One QApplication for the whole test program, created on first use (our
// scheme must be registered before it exists) and ended on request, and a
// wait that keeps its event loop turning.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

#include "shell/qt/asset_scheme.h"

namespace dorva::testing {

inline QApplication*& qt_app_slot() {
    static QApplication* app = nullptr;
    return app;
}

inline QApplication& qt_app() {
    QApplication*& app = qt_app_slot();
    if (!app) {
        if (geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false", 0);
        shell::qt::register_asset_scheme();
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return *app;
}

// Destroys the QApplication, which shuts the web engine down and joins its
// threads. A program whose web engine drew on an X server ends it before it
// exits: left running, the engine's drawing thread still calls into the GL
// libraries while exit() unloads them, and the program dies of SIGSEGV after
// its last test has passed. No QApplication may be made again afterwards.
inline void end_qt_app() {
    QApplication*& app = qt_app_slot();
    delete app;
    app = nullptr;
}

// Spins the Qt event loop until the condition holds or the time runs out.
inline bool pump_until(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace dorva::testing
