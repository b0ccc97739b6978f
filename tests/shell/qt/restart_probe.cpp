// The Qt shell run with the program's pages and one command of its own,
// "restart_shell", so a test can restart it the way the program does.
#include <unistd.h>

#include <string>

#include "app/app_context.h"
#include "common/log.h"
#include "shell/qt/qt_runner.h"

using namespace dorva;

int main(int argc, char** argv) {
    static const shell::AppContextConfig context = app::build_app_context();
    shell::Hooks hooks;
    hooks.setup = [] {
        log::out("restart probe ready in process " + std::to_string(::getpid()));
        return Status::ok();
    };
    hooks.command = [](CommandRequest request, std::function<void(CommandReply)> reply) {
        if (request.name != "restart_shell") return false;
        reply(CommandReply::success(nullptr));
        shell::current().restart();
        return true;
    };
    shell::qt::run_shell(argc, argv, context, std::move(hooks), nullptr);
}
