// Qt's screens on a real X server whose two monitors xrandr sets, the right
// one (away from the origin) at twice the pixel ratio: the screens query,
// window placement and the pages' monitor list.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <QWebEngineProfile>
#include <future>

#include "os/process/capture.h"
#include "qt_test_app.h"
#include "shell/app_context.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/screens.h"
#include "shell/qt/shell_plugins.h"
#include "shell/qt/web_window.h"
#include "support/xvfb_server.h"

using namespace dorva;
using dorva::testing::pump_until;
using namespace std::chrono_literals;

namespace {

// Runs xrandr to its end against the given server, for at most 10 s. An ASSERT in here returns
// only from this helper: the failure is recorded, but the caller goes on to its next line.
void xrandr(const std::string& display, std::vector<std::string> args) {
    os::process::Spec spec;
    spec.argv = {"xrandr", "-display", display};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.in = os::process::Stdio::Null;
    auto ran = os::process::run_captured(spec, 10s);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran.value().status.success()) << ran.value().err;
}

class QtScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new x11_test::XvfbServer("3840x1080x24");
        // Each size is pixels/millimetres, then the offset: 1920 px over 508 mm is 96 dpi, and
        // +1920+0 puts RIGHT directly beside LEFT, so the two fill the 3840 px screen.
        xrandr(server_->display(), {"--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"});
        xrandr(server_->display(), {"--setmonitor", "RIGHT", "1920/508x1080/286+1920+0", "none"});
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_SCREEN_SCALE_FACTORS", "LEFT=1;RIGHT=2", 1);
        // Qt reads the display, the platform and the scale factors while the application object is
        // built, so the monitors and the variables are set before qt_app() is called.
        profile_ = new QWebEngineProfile(&dorva::testing::qt_app());  // off the record
    }
    // The web engine is shut down before the program exits, and the server only after it.
    static void TearDownTestSuite() {
        // The profile is a child of the application. Deleting it first takes it off its parent, so
        // it is not deleted a second time with the application.
        delete profile_;
        profile_ = nullptr;
        dorva::testing::end_qt_app();
        delete server_;
        server_ = nullptr;
    }

    // Stays above shell_, whose initializer uses it: members are built in this order and destroyed
    // in reverse.
    shell::AppContextConfig context_;
    shell::qt::QtShell shell_{context_, {}, nullptr, profile_};
    static x11_test::XvfbServer* server_;
    static QWebEngineProfile* profile_;
};
x11_test::XvfbServer* QtScreens::server_ = nullptr;
QWebEngineProfile* QtScreens::profile_ = nullptr;

}  // namespace

TEST_F(QtScreens, EveryMonitorInPhysicalPixelsWithItsScaleAndThePrimary) {
    // Asked from another thread, as the back end does; this thread pumps.
    auto asked = std::async(std::launch::async, [&] { return shell_.screens(); });
    // The wait of 0 s only polls. Blocking in get() before the answer is ready would stop the
    // event loop that the worker's call depends on.
    ASSERT_TRUE(pump_until([&] { return asked.wait_for(0s) == std::future_status::ready; }));
    auto screens = asked.get();
    ASSERT_TRUE(screens) << screens.error();
    // RIGHT keeps its 1920 physical pixels; in logical ones, at ratio 2, it would be 960 wide.
    EXPECT_EQ(screens.value(), (std::vector<shell::Screen>{{"LEFT", 0, 0, 1920, 1080, 1.0, true},
                                                           {"RIGHT", 1920, 0, 1920, 1080, 2.0, false}}));
}

TEST_F(QtScreens, ThePagesMonitorListIsInPhysicalPixelsToo) {
    context_.capabilities.push_back({"test", {"main"}, {{"window", {"available_monitors"}}}});
    // Starts as a failure, so a reply that never comes fails the test. Nothing is pumped after the
    // call, so the reply has to arrive before handle_plugin_call returns.
    CommandReply listed = CommandReply::failure("no answer");
    shell::qt::handle_plugin_call(shell_, "main", "plugin:window|available_monitors", ordered_json::object(),
                                  [&](CommandReply r) { listed = std::move(r); });
    ASSERT_TRUE(listed.ok) << listed.error;
    EXPECT_EQ(to_json_text(listed.value), to_json_text(ordered_json::parse(R"([
                {"name": "LEFT", "position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080}, "scaleFactor": 1.0},
                {"name": "RIGHT", "position": {"x": 1920, "y": 0}, "size": {"width": 1920, "height": 1080}, "scaleFactor": 2.0}])")));
}

TEST_F(QtScreens, PhysicalPointsBecomeLogicalByTheRatioOfTheirOwnScreen) {
    EXPECT_EQ(shell::qt::logical_point(200, 400), QPoint(200, 400));
    // Only the distance from the screen's origin is divided: 300 / 2 = 150 and 500 / 2 = 250,
    // added to 1920. Halving the whole x would give 1110, a point on LEFT.
    EXPECT_EQ(shell::qt::logical_point(1920 + 300, 500), QPoint(1920 + 150, 250));

    shell::WindowSpec spec;
    spec.label = "recording-popup";
    spec.page = "recording-popup.html";
    spec.width = 90;
    spec.height = 32;
    spec.decorations = false;
    spec.position = shell::WindowPosition{200, 400, shell::PixelUnit::Physical};
    ASSERT_TRUE(shell_.create_window(spec));
    EXPECT_EQ(shell_.find(spec.label)->pos(), QPoint(200, 400));
    // The window is still on LEFT here, but the target's ratio counts: LEFT's would leave it at
    // (2220, 500).
    ASSERT_TRUE(shell_.set_window_position(spec.label, 1920 + 300, 500));
    EXPECT_EQ(shell_.find(spec.label)->pos(), QPoint(1920 + 150, 250));
    // Frees the label, as create_window refuses one that is in use.
    ASSERT_TRUE(shell_.destroy_window(spec.label));

    spec.position = shell::WindowPosition{150, 250, shell::PixelUnit::Logical};
    ASSERT_TRUE(shell_.create_window(spec));
    EXPECT_EQ(shell_.find(spec.label)->pos(), QPoint(150, 250));
    ASSERT_TRUE(shell_.destroy_window(spec.label));
}

// Last: it removes a monitor.
TEST_F(QtScreens, AMonitorRemovedAtRunTimeLeavesTheList) {
    xrandr(server_->display(), {"--delmonitor", "RIGHT"});
    // Qt learns of the removal from an X event, so the query is repeated while events are pumped;
    // a failed query counts as not yet.
    ASSERT_TRUE(pump_until([&] {
        auto screens = shell_.screens();
        return screens && screens.value().size() == 1;
    }));
    auto screens = shell_.screens();
    ASSERT_TRUE(screens);
    EXPECT_EQ(screens.value()[0].name, "LEFT");
    EXPECT_TRUE(screens.value()[0].primary);
}
