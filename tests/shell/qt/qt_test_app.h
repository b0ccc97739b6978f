#pragma once
// One QApplication for the whole test program, created on first use (our
// scheme must be registered before it exists).
#include <unistd.h>

#include <QApplication>
#include <cstdlib>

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

}  // namespace dorva::testing
