#include "app/run.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "common/log.h"
#include "core/hotkey/global_shortcut_handler.h"
#include "core/termination.h"
#include "core/window_commands.h"
#include "os/process/large_blocks.h"
#include "os/x11/x11_desktop_os.h"
#include "os/x11/x11_display.h"
#include "os/x11/x11_global_shortcuts.h"
#include "shell/qt/qt_clipboard_owner.h"
#include "shell/qt/qt_runner.h"

namespace dorva::app {

namespace {

constexpr std::size_t kContextStackBytes = 8388608;

struct ContextJob {
    std::optional<shell::AppContextConfig> context;
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = build_app_context();
    } catch (...) {
        job->context.reset();
    }
    return nullptr;
}

// Built on a thread with a large stack: the context holds big tables.
shell::AppContextConfig build_context_on_big_stack() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStackBytes);
    if (pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
        log::err("unable to create thread with 8MiB stack");
        std::exit(101);
    }
    pthread_setname_np(thread, "gen-context");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (!job.context) {
        log::err("The generated application context failed during creation");
        std::exit(101);
    }
    return std::move(*job.context);
}

std::unique_ptr<os::GlobalShortcuts> make_global_shortcuts() {
    auto shortcuts = os::make_x11_global_shortcuts();
    shortcuts->set_handler(core::handle_global_shortcut);
    return shortcuts;
}

}  // namespace

void run(int argc, char** argv) {
    os::process::map_large_blocks_apart();
    // A closed output pipe must never end the program.
    ::signal(SIGPIPE, SIG_IGN);
    // Without a display the toolkit would abort with its own message.
    if (auto problem = os::x11_display_problem()) {
        log::err("Failed to run app: " + *problem);
        std::exit(101);
    }

    shell::Hooks hooks;
    hooks.second_instance = handle_second_instance;
    hooks.command = dispatch_command;
    hooks.setup = setup_app;
    hooks.window_event = handle_window_event;
    hooks.tray_menu = core::handle_tray_menu_event;
    hooks.tray_icon = core::handle_tray_icon_event;
    hooks.termination_signal = core::handle_termination_signal;

    static const std::unique_ptr<os::DesktopOs> desktop = os::make_x11_desktop_os(shell::qt::make_qt_clipboard_owner());
    os::install_desktop(desktop.get());

    static const shell::AppContextConfig context = build_context_on_big_stack();
    shell::qt::run_shell(argc, argv, context, std::move(hooks), make_global_shortcuts());
}

}  // namespace dorva::app
