#pragma once
// One QApplication for the whole test program, created on first use (our
// scheme must be registered before it exists), and a wait that keeps its
// event loop turning.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

#include "shell/qt/asset_scheme.h"

namespace dorva::testing {

inline QApplication& qt_app() {
    static QApplication* app = [] {
        if (geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false", 0);
        shell::qt::register_asset_scheme();
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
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
