#pragma once
// What the tests of an operation's fallbacks share: the shell and desktop
// doubles, a manual clock for the fixed delays, captured log lines, a clean
// process-wide state and a speech runtime whose "interpreter" prints a chosen
// answer, so the one-shot transcription runs as a real child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "common/runtime.h"
#include "core/fallback_timing.h"
#include "desktop/monitor_state.h"
#include "desktop/paste.h"
#include "manual_clock.h"
#include "os/fake_desktop_os.h"
#include "shell/fake_notifications.h"
#include "shell/fake_shell.h"
#include "state/state.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/spawn_future.h"

namespace core_test {

namespace fs = std::filesystem;
using namespace dorva;

// Starts a task whose answer has no default value (Outcome) and hands back its future.
// (A plain coroutine function: g++ 12 destroys a coroutine lambda's owning captures twice.)
template <class T>
asio::awaitable<std::optional<T>> as_optional(asio::awaitable<T> task) {
    co_return co_await std::move(task);
}

template <class T>
std::future<std::optional<T>> start_task(asio::awaitable<T> task) {
    return dorva::testing::spawn_future(runtime::tasks(), as_optional(std::move(task)));
}

template <class T>
T finish(asio::awaitable<T> task) {
    return *start_task(std::move(task)).get();
}

using dorva::testing::eventually;

struct FallbackTest : ::testing::Test {
    shell::FakeShell shell;
    shell::FakeNotifications notifications;
    os::FakeDesktopOs desktop;
    dorva::testing::LogCapture log;
    ManualClock clock;
    fs::path runtime = fs::path("/tmp") / ("dorva-fallback-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override {
        // Every wait passes at once; the watchdogs' tests move the clock by hand.
        clock.set_auto_advance(true);
        shell::install(&shell);
        shell::install_notifications(&notifications);
        os::install_desktop(&desktop);
        core::set_fallback_clock(&clock);
        // The paste debounce reads the same manual time, counted from a fixed day.
        desktop::set_paste_clock([this] { return 1'700'000'000'000ull + clock.now().count(); });
        state::RECORDING = false;
        state::WAITING_FOR_RELEASE = false;
        state::POPUP_VISIBLE = false;
        state::OPERATION_IN_PROGRESS = false;
        state::TRANSCRIPTION_CANCELLED = false;
        state::reset_operation_paste();
        desktop::LAST_MONITOR_COUNT = 0;
        state::STORED_AUDIO().lock()->reset();
        state::LAST_PERSISTENT_ANSWER().lock()->reset();
        fs::remove_all(runtime);
        fs::create_directories(runtime / "python" / "bin");
        std::ofstream(runtime / "whisper_service_faster.py") << "# unused\n";
        const fs::path interpreter = runtime / "python" / "bin" / "python3";
        std::ofstream(interpreter) << "#!/bin/sh\ncat '" << (runtime / "answer").string() << "'\ncat '"
                                   << (runtime / "stderr").string() << "' >&2\nexit $(cat '"
                                   << (runtime / "status").string() << "')\n";
        fs::permissions(interpreter, fs::perms::owner_all);
        transcription_answers(R"({"text": "hello from the stored recording", "language": "en"})");
        shell.set_resource_dir(runtime);
    }
    void TearDown() override {
        core::set_fallback_clock(nullptr);
        desktop::set_paste_clock(nullptr);
        os::install_desktop(nullptr);
        shell::install_notifications(nullptr);
        shell::install(nullptr);
        fs::remove_all(runtime);
    }

    // What the next one-shot transcriptions print and how they end.
    void transcription_answers(const std::string& stdout_text, int status = 0, const std::string& stderr_text = "") {
        std::ofstream(runtime / "answer") << stdout_text;
        std::ofstream(runtime / "stderr") << stderr_text;
        std::ofstream(runtime / "status") << status;
    }

    // The release was claimed and the page has not answered yet.
    static void open_operation() {
        state::reset_operation_paste();  // as the press that opens it does
        state::OPERATION_IN_PROGRESS = true;
        state::RECORDING = false;
        state::WAITING_FOR_RELEASE = false;
    }
    static void store(std::vector<std::uint8_t> audio) { *state::STORED_AUDIO().lock() = std::move(audio); }
    static bool stored() { return state::STORED_AUDIO().lock()->has_value(); }

    void add_popup(const std::string& label) {
        shell::WindowSpec spec;
        spec.label = label;
        spec.page = "recording-popup.html";
        shell.add_window(spec);
    }
    bool logged(const std::string& line) const { return log.has(line); }
};

}  // namespace core_test
