// Our clipboard text served by Qt on a real X server: another client reads it,
// and a GUI thread that does not answer makes the write give up.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QClipboard>
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "os/process/capture.h"
#include "qt_test_app.h"
#include "shell/qt/qt_clipboard_owner.h"
#include "support/xvfb_server.h"

using namespace dorva;
using namespace std::chrono_literals;

namespace {

// What another client reads from the clipboard; none when it holds nothing.
std::optional<std::string> read_by_another_client(const std::string& display) {
    os::process::Spec spec;
    spec.argv = {"xclip", "-display", display, "-o", "-selection", "clipboard"};
    spec.in = os::process::Stdio::Null;
    auto ran = os::process::run_captured(spec, 10s);
    if (!ran || !ran.value().status.success()) return std::nullopt;
    return ran.value().out;
}

// Runs the call on another thread while this (the GUI) thread keeps its loop turning.
Status from_another_thread(const std::function<Status()>& call) {
    std::optional<Status> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result.emplace(call());
        done = true;
    });
    dorva::testing::pump_until([&] { return done.load(); });
    worker.join();
    return *result;
}
}  // namespace

TEST(QtClipboardOwner, WritesOnTheGuiThreadAndGivesUpWhenItIsStuck) {
    // The server ends with the test; nothing turns Qt's loop after it.
    x11_test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    dorva::testing::qt_app();
    auto owner = shell::qt::make_qt_clipboard_owner();
    QClipboard* clipboard = QGuiApplication::clipboard();

    Status set = from_another_thread([&] { return owner->set_text("h\xc3\xa9llo \xf0\x9f\x98\x80"); });
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x98\x80"));
    // Another client's request is answered while this thread turns the loop.
    std::optional<std::string> seen;
    std::atomic<bool> read{false};
    std::thread other([&] {
        seen = read_by_another_client(server.display());
        read = true;
    });
    dorva::testing::pump_until([&] { return read.load(); });
    other.join();
    EXPECT_EQ(seen, "h\xc3\xa9llo \xf0\x9f\x98\x80");

    // The GUI thread does not turn its loop: the write gives up and never lands later.
    std::optional<Status> late;
    std::thread worker([&] { late.emplace(owner->set_text("late")); });
    worker.join();
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error(), "the GUI thread did not answer in time");
    dorva::testing::pump_until([] { return false; }, 300);
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x98\x80"));

    ASSERT_TRUE(from_another_thread([&] { return owner->clear(); }));
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_EQ(read_by_another_client(server.display()), std::nullopt);
}
