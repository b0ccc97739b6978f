#include "shell/qt/qt_runner.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "os/fd_io.h"
#include "os/process/inherited_children.h"
#include "shell/qt/asset_scheme.h"
#include "shell/qt/desktop_notifications.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/scene_backend.h"
#include "shell/qt/single_instance.h"
#include "shell/qt/termination_signals.h"

namespace dorva::shell::qt {

namespace {

[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads may be blocked in child-process waits: leave without joining them.
    std::_Exit(code);
}

void settle_events(std::chrono::milliseconds how_long) {
    QEventLoop loop;
    QTimer::singleShot(how_long, &loop, &QEventLoop::quit);
    loop.exec();
}

// Replaces this process with a new run of the program; returns only when that failed.
void start_again(const QStringList& arguments) {
    std::vector<std::string> owned;
    for (const QString& a : arguments) owned.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // The new run must not inherit the old one's sockets and pipes (the web
    // engine's among them): it would find its own addresses taken.
    os::close_on_exec_from(STDERR_FILENO + 1);
    ::execv("/proc/self/exe", argv.data());
    log::err("❌ Restart failed: could not start the program again");
}

QString data_folder(const AppContextConfig& context) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + "/" + QString::fromStdString(context.product_name);
}

// The web engine runs on without its storage when it cannot write it, and only
// says so on its own console: check it ourselves, creating it when missing.
bool folder_writable(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    QTemporaryFile probe(folder + "/.write-check-XXXXXX");
    return probe.open();
}

void check_storage_folder(QtShell& shell, const QString& folder) {
    if (folder_writable(folder)) return;
    const std::string path = folder.toStdString();
    log::err("⚠️ Web storage folder " + path + " cannot be written: settings will not be kept after Dorvalint closes");
    shell.add_startup_notice({"Settings cannot be saved: the folder " + path +
                                  " cannot be written, so changes are lost when Dorvalint closes.",
                              "error"});
}

}  // namespace

void run_shell(int argc, char** argv, const AppContextConfig& context, Hooks hooks,
               std::unique_ptr<os::GlobalShortcuts> shortcuts) {
    // After a restart (start_again) this image still has the old one's
    // children, its web engine's processes among them: nothing here waits for
    // them, so they are reaped as they end. First, before we start any child.
    os::process::reap_inherited_children();
    // The web engine refuses to run as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    register_asset_scheme();
    // On a display where no GPU can be reached, Qt then loads no OpenGL at all.
    const bool software_drawing = choose_software_drawing_before_app();

    QApplication app(argc, argv);
    end_early_gl_choice();
    // The engine dumps its start-up parameters otherwise. Set here, not in the
    // environment: Qt has read its logging rules from there before main.
    // The user's own QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    QApplication::setApplicationName(QString::fromStdString(context.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(context.version));
    QApplication::setQuitOnLastWindowClosed(false);

    auto* instance = new SingleInstance(QString::fromStdString(context.identifier), hooks.second_instance, &app);
    switch (instance->claim(QApplication::arguments(), QDir::currentPath())) {
        case SingleInstance::Claim::Forwarded: end_process(0);
        case SingleInstance::Claim::Listening: break;
        case SingleInstance::Claim::Failed:
            log::err("⚠️ Could not claim the single-instance socket " + instance->socket_path().toStdString());
            break;
    }

    // Before the web engine starts: it takes its way of drawing from this.
    if (!software_drawing) choose_scene_backend();
    // A named profile keeps web storage on disk across runs.
    auto* profile = new QWebEngineProfile(QString::fromStdString(context.product_name), &app);
    profile->setPersistentStoragePath(data_folder(context) + "/webengine");
    profile->setCachePath(data_folder(context) + "/webengine-cache");
    profile->installUrlSchemeHandler(kScheme, new AssetSchemeHandler(context.assets, profile));

    auto setup = hooks.setup;
    auto termination_signal = hooks.termination_signal;
    auto* shell = new QtShell(context, std::move(hooks), std::move(shortcuts), profile);
    install(shell);
    install_notifications(new DesktopNotifications(
        QString::fromStdString(context.product_name),
        [shell](const QString& text) { return shell->show_tray_message(text); }, &app));
    check_storage_folder(*shell, profile->persistentStoragePath());
    for (WindowSpec spec : context.windows) {
        // Showing a window holds the GUI thread for a while, which the page's
        // load needs: a start-up window shows once its page is ready.
        const bool visible = std::exchange(spec.visible, false);
        if (Status s = shell->create_window(spec); !s) {
            log::err("❌ Could not create window " + spec.label + ": " + s.error());
        } else if (visible) {
            shell->show_when_ready(spec.label);
        }
    }

    QTimer::singleShot(0, &app, [setup] {
        if (!setup) return;
        if (Status s = setup(); !s) {
            log::err("Failed to setup app: " + s.error());
            end_process(101);
        }
    });
    handle_termination_signals(&app, std::move(termination_signal));
    int code = app.exec();
    // Quit, termination signal and restart all end here. Pages and profile go
    // first: that writes their storage out to disk. The short waits let storage
    // writes still travelling from the page processes land. A signal sent to
    // the whole process group ends the web engine's processes as well: their
    // pages stay down.
    shell->run_ending();
    settle_events(std::chrono::milliseconds(250));
    shell->close_all_windows();
    settle_events(std::chrono::milliseconds(100));
    delete profile;
    instance->release();
    if (shell->restart_requested()) {
        start_again(QApplication::arguments());
        code = 1;
    }
    end_process(code);
}

}  // namespace dorva::shell::qt
