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
#include "support/eventually.h"

using namespace dorva;
using namespace std::chrono_literals;

namespace {

// What another client reads from the clipboard; none when it holds nothing.
std::optional<std::string> read_by_another_client(const std::string& display, const std::string& selection = "clipboard") {
    os::process::Spec spec;
    spec.argv = {"xclip", "-display", display, "-o", "-selection", selection};
    spec.in = os::process::Stdio::Null;
    auto ran = os::process::run_captured(spec, 10s);
    if (!ran || !ran.value().status.success()) return std::nullopt;
    return ran.value().out;
}

// Another client takes the clipboard with the text (xclip stays as its owner
// until it loses it), without this thread turning Qt's loop.
void taken_by_another_client(const std::string& display, const std::string& text) {
    os::process::Spec spec;
    spec.argv = {"sh", "-c", "printf %s \"$1\" | xclip -display \"$0\" -selection clipboard -i >/dev/null 2>&1",
                 display, text};
    spec.in = os::process::Stdio::Null;
    ASSERT_TRUE(os::process::run_captured(spec, 10s));
    dorva::testing::eventually([&] { return read_by_another_client(display) == text; }, 2s);
    ASSERT_EQ(read_by_another_client(display), text);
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
// Another client's read while this (the GUI) thread turns the loop that answers it.
std::optional<std::string> read_while_serving(const std::string& display, const std::string& selection) {
    std::optional<std::string> seen;
    std::atomic<bool> done{false};
    std::thread other([&] {
        seen = read_by_another_client(display, selection);
        done = true;
    });
    dorva::testing::pump_until([&] { return done.load(); });
    other.join();
    return seen;
}
}  // namespace

TEST(QtClipboardOwner, WritesOnTheGuiThreadTrustOnlyTheServerAndGiveUpWhenItIsStuck) {
    // The server ends with the test; nothing turns Qt's loop after it.
    x11_test::XvfbServer server;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    dorva::testing::qt_app();
    auto owner = shell::qt::make_qt_clipboard_owner();
    QClipboard* clipboard = QGuiApplication::clipboard();

    Status set =
        from_another_thread([&] { return owner->set_text("h\xc3\xa9llo \xf0\x9f\x98\x80", os::Selection::Clipboard); });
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

    // Another client takes the clipboard while Qt's loop stands still: Qt's
    // take-over carries the time of the last event it handled, older than the
    // other client's, and the server ignores it while Qt's ownsClipboard()
    // still says yes. The server is asked instead.
    taken_by_another_client(server.display(), "theirs");
    Status ignored = owner->set_text("ours", os::Selection::Clipboard);  // here, on the GUI thread: one attempt
    ASSERT_FALSE(ignored);
    EXPECT_EQ(ignored.error(), "the X server kept another owner of the clipboard");
    EXPECT_TRUE(clipboard->ownsClipboard());
    EXPECT_EQ(read_by_another_client(server.display()), "theirs");
    // As the paste calls it, from another thread: between its attempts the
    // GUI thread takes in the other client's notice, and the take-over holds.
    taken_by_another_client(server.display(), "theirs again");
    ASSERT_TRUE(from_another_thread([&] { return owner->set_text("ours", os::Selection::Clipboard); }));
    EXPECT_EQ(read_while_serving(server.display(), "clipboard"), "ours");

    // Served byte for byte: the paste compares it with what it put there.
    const std::string lines = "line one\nline two\r\n\ttabbed \xe2\x82\xac";
    ASSERT_TRUE(from_another_thread([&] { return owner->set_text(lines, os::Selection::Clipboard); }));
    EXPECT_EQ(read_while_serving(server.display(), "clipboard"), lines);

    // The primary selection, which terminals paste, is served the same way.
    ASSERT_TRUE(from_another_thread([&] { return owner->set_text("for the terminal", os::Selection::Primary); }));
    EXPECT_EQ(read_while_serving(server.display(), "primary"), "for the terminal");

    // The GUI thread does not turn its loop: the write gives up and never lands later.
    std::optional<Status> late;
    std::thread worker([&] { late.emplace(owner->set_text("late", os::Selection::Clipboard)); });
    worker.join();
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error(), "the GUI thread did not answer in time");
    dorva::testing::pump_until([] { return false; }, 300);
    EXPECT_EQ(clipboard->text(), QString::fromStdString(lines));

    ASSERT_TRUE(from_another_thread([&] { return owner->clear(); }));
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_EQ(read_by_another_client(server.display()), std::nullopt);
}
