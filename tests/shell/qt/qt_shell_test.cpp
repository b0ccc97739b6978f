#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "app/app_context.h"
#include "common/command_args.h"
#include "qt_test_app.h"
#include "shell/qt/asset_scheme.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/gui_thread.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/shell_plugins.h"
#include "shell/qt/single_instance.h"
#include "shell/qt/web_window.h"

using namespace dorva;
using dorva::testing::pump_until;

namespace {

class QtShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app_ = &dorva::testing::qt_app();
        context_ = new shell::AppContextConfig(app::build_app_context());
        profile_ = new QWebEngineProfile(app_);  // off the record: nothing kept
        profile_->installUrlSchemeHandler(shell::qt::kScheme,
                                          new shell::qt::AssetSchemeHandler(context_->assets, profile_));
    }
    // The main window with its page loaded, or none when it did not open or load.
    static shell::qt::WebWindow* open_main_page(shell::qt::QtShell& sh) {
        shell::WindowSpec spec;
        spec.label = "main";
        spec.page = "index.html";
        if (!sh.create_window(spec)) return nullptr;
        shell::qt::WebWindow* w = sh.find("main");
        return w && pump_until([&] { return w->page_ready(); }) ? w : nullptr;
    }
    static QApplication* app_;
    static shell::AppContextConfig* context_;
    static QWebEngineProfile* profile_;
};
QApplication* QtShellTest::app_ = nullptr;
shell::AppContextConfig* QtShellTest::context_ = nullptr;
QWebEngineProfile* QtShellTest::profile_ = nullptr;

// The page's answer to a script, once it has come (none if it has not come in
// time). One question at a time: scripts sent faster than the page runs them
// queue up in its renderer ahead of the web channel's messages to the page,
// and hold those back for as long as the queue keeps growing.
std::optional<QString> page_answer(QWebEnginePage& page, const QString& script, int ms = 5000) {
    auto answer = std::make_shared<std::optional<QString>>();  // outlives a wait that gave up
    page.runJavaScript(script, [answer](const QVariant& v) { *answer = v.toString(); });
    pump_until([&] { return answer->has_value(); }, ms);
    return *answer;
}

}  // namespace

TEST_F(QtShellTest, WindowsByLabelFromAnotherThread) {
    shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
    shell::WindowSpec spec;
    spec.label = "recording-popup-monitor-1";
    spec.page = "index.html";
    spec.decorations = false;
    spec.focus = false;

    // A worker thread asks; the GUI thread (this one) does the work while it pumps events.
    auto worker = std::async(std::launch::async, [&] {
        std::vector<std::string> seen;
        seen.push_back(sh.create_window(spec) ? "created" : "create failed");
        seen.push_back(sh.create_window(spec) ? "created twice" : "duplicate refused");
        seen.push_back(sh.is_window_visible(spec.label).value() ? "visible" : "hidden");
        EXPECT_TRUE(sh.hide_window(spec.label));
        seen.push_back(sh.is_window_visible(spec.label).value() ? "visible" : "hidden");
        seen.push_back(sh.window_exists(spec.label) ? "exists" : "missing");
        EXPECT_TRUE(sh.destroy_window(spec.label));
        seen.push_back(sh.window_exists(spec.label) ? "exists" : "missing");
        seen.push_back(sh.show_window(spec.label) ? "shown" : "show refused");
        return seen;
    });
    ASSERT_TRUE(pump_until([&] { return worker.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(worker.get(), (std::vector<std::string>{"created", "duplicate refused", "visible", "hidden", "exists",
                                                      "missing", "show refused"}));
}

// A caller never waits without end for the GUI thread: a call it has not
// taken up in time is dropped (and never runs later); one it has started is
// waited for to its end.
TEST_F(QtShellTest, WaitsForTheGuiThreadAreBounded) {
    using namespace std::chrono_literals;
    std::atomic<bool> ran{false};
    auto dropped = std::async(std::launch::async, [&] {
        return shell::qt::run_on_gui(
            [&] {
                ran = true;
                return 1;
            },
            -1, 200ms);
    });
    EXPECT_EQ(dropped.get(), -1);  // this (GUI) thread did not pump meanwhile
    pump_until([] { return false; }, 100);
    EXPECT_FALSE(ran);

    auto slow = std::async(std::launch::async, [&] {
        return shell::qt::run_on_gui(
            [] {
                std::this_thread::sleep_for(400ms);
                return 2;
            },
            -1, 200ms);
    });
    ASSERT_TRUE(pump_until([&] { return slow.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(slow.get(), 2);
}

// A window's own handler sees its close requests before the common one; a
// destroy asks neither.
TEST_F(QtShellTest, AWindowsOwnHandlerSeesItsCloseRequests) {
    std::vector<std::string> seen;
    shell::Hooks hooks;
    hooks.window_event = [&](const std::string& label, shell::WindowEvent& event) {
        seen.push_back("common " + label);
        event.prevent_close();
    };
    shell::qt::QtShell sh(*context_, std::move(hooks), nullptr, profile_);
    shell::WindowSpec spec;
    spec.label = "recording-popup";
    spec.page = "recording-popup.html";
    ASSERT_TRUE(sh.create_window(spec));
    ASSERT_TRUE(sh.add_window_event_handler("recording-popup", [&](shell::WindowEvent& event) {
        seen.push_back(event.kind() == shell::WindowEvent::Kind::CloseRequested ? "own close" : "own other");
    }));
    EXPECT_FALSE(sh.add_window_event_handler("nowhere", [](shell::WindowEvent&) {}));
    ASSERT_TRUE(sh.close_window("recording-popup"));
    EXPECT_EQ(seen, (std::vector<std::string>{"own close", "common recording-popup"}));
    EXPECT_TRUE(sh.window_exists("recording-popup"));
    ASSERT_TRUE(sh.destroy_window("recording-popup"));
    EXPECT_FALSE(sh.window_exists("recording-popup"));
    EXPECT_EQ(seen.size(), 2u);
}

// What the recording popups need: no focus for the window or its web view,
// clicks through to the window below, out of the window manager's stacking;
// a decorated window can lose its minimise and maximise buttons.
TEST_F(QtShellTest, WindowOptionsBecomeWindowFlags) {
    shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
    shell::WindowSpec spec;
    spec.label = "recording-popup";
    spec.page = "recording-popup.html";
    spec.decorations = false;
    spec.always_on_top = true;
    spec.above_fullscreen = true;
    spec.skip_taskbar = true;
    spec.focus = false;
    spec.webview_focus = false;
    spec.input_passthrough = true;
    spec.minimizable = false;
    spec.maximizable = false;
    ASSERT_TRUE(sh.create_window(spec));
    shell::qt::WebWindow* w = sh.find(spec.label);
    for (Qt::WindowType on : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::Tool, Qt::WindowDoesNotAcceptFocus,
                              Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(w->windowFlags().testFlag(on)) << on;
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(w->page()->settings()->testAttribute(QWebEngineSettings::FocusOnNavigationEnabled));
    // The view renders into a widget of its own, which takes its focus.
    auto* view = w->findChild<QWebEngineView*>();
    ASSERT_TRUE(pump_until([&] { return w->page_ready(); }));
    ASSERT_NE(view->focusProxy(), nullptr);
    EXPECT_EQ(view->focusProxy()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(sh.destroy_window(spec.label));

    spec = {};
    spec.label = "main";
    spec.page = "index.html";
    spec.minimizable = false;
    spec.maximizable = false;
    ASSERT_TRUE(sh.create_window(spec));
    w = sh.find("main");
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    ASSERT_TRUE(pump_until([&] { return w->page_ready(); }));
    ASSERT_NE(w->findChild<QWebEngineView*>()->focusProxy(), nullptr);
    EXPECT_NE(w->findChild<QWebEngineView*>()->focusProxy()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(sh.destroy_window("main"));
}

TEST_F(QtShellTest, ScriptEvaluationIsRefusedUntilThePageLoadsAndAfterItsRendererDies) {
    shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
    shell::WindowSpec spec;
    spec.label = "main";
    spec.page = "index.html";
    ASSERT_TRUE(sh.create_window(spec));
    EXPECT_FALSE(sh.eval_script("main", "1"));  // still loading
    EXPECT_FALSE(sh.eval_script("nowhere", "1"));
    shell::qt::WebWindow* w = sh.find("main");
    ASSERT_TRUE(pump_until([&] { return w->page_ready(); }));
    EXPECT_TRUE(sh.eval_script("main", "document.title = 'changed'"));
    ASSERT_TRUE(pump_until([&] { return w->page()->title() == "changed"; }));

    qint64 pid = w->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(pump_until([&] { return !w->page_ready(); }));
    Status refused = sh.eval_script("main", "1");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not loaded"), std::string::npos);
    EXPECT_TRUE(sh.destroy_window("main"));
}

// A start-up window stays hidden while its page loads and shows once the load
// has ended, whether or not it worked; a hide asked for meanwhile stands.
TEST_F(QtShellTest, AStartUpWindowShowsOnceItsPageHasLoaded) {
    using namespace std::chrono_literals;
    struct Case {
        const char* page;
        bool hidden_meanwhile;
        bool shown;
    };
    for (const Case& c :
         {Case{"index.html", false, true}, Case{"no-such-page.html", false, true}, Case{"index.html", true, false}}) {
        SCOPED_TRACE(std::string(c.page) + (c.hidden_meanwhile ? ", hidden meanwhile" : ""));
        shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
        shell::WindowSpec spec;
        spec.label = "main";
        spec.page = c.page;
        spec.visible = false;
        ASSERT_TRUE(sh.create_window(spec));
        shell::qt::WebWindow* w = sh.find("main");
        bool load_ended = false;
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, w, [&] { load_ended = true; });
        w->show_when_ready(10min);  // far beyond this test: only the load can show it
        EXPECT_FALSE(w->isVisible());
        if (c.hidden_meanwhile) {
            ASSERT_TRUE(sh.hide_window("main"));
        }
        ASSERT_TRUE(pump_until([&] { return load_ended; }));
        pump_until([] { return false; }, 100);
        EXPECT_EQ(w->isVisible(), c.shown);
        EXPECT_TRUE(sh.destroy_window("main"));
    }
}

TEST_F(QtShellTest, PagesStayOnTheProgramsOwnScheme) {
    shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
    shell::qt::WebWindow* w = open_main_page(sh);
    ASSERT_NE(w, nullptr);
    // A script-driven navigation to a foreign page (as a dropped file would be) is refused.
    w->page()->runJavaScript("location.href = 'file:///etc/hostname'");
    pump_until([] { return false; }, 800);
    EXPECT_TRUE(shell::qt::is_own_url(w->page()->url())) << w->page()->url().toString().toStdString();
    // The bridge exists only in windows the capability names.
    EXPECT_NE(w->bridge(), nullptr);
    shell::WindowSpec spec;
    spec.label = "recording-popup-monitor-1";
    spec.page = "index.html";
    ASSERT_TRUE(sh.create_window(spec));
    EXPECT_EQ(sh.find(spec.label)->bridge(), nullptr);
    EXPECT_TRUE(sh.destroy_window("main"));
    EXPECT_TRUE(sh.destroy_window(spec.label));
}

// A recording the page hands its bridge reaches the command byte for byte
// over the real web channel, in every form the page may hold it, without
// crossing the channel as text; a list that is no byte list is still the
// command's to refuse, and a call whose bytes are gone, or whose id could
// change the script that takes them, is refused.
TEST_F(QtShellTest, ARecordingThroughThePageBridgeArrivesByteForByte) {
    std::mutex lock;
    std::map<std::string, CommandRequest> seen;
    shell::Hooks hooks;
    hooks.command = [&](CommandRequest request, std::function<void(CommandReply)> reply) {
        if (request.name.rfind("probe_", 0) != 0) return false;
        {
            std::lock_guard held(lock);
            std::string name = request.name;
            seen.emplace(std::move(name), std::move(request));
        }
        reply(CommandReply::success(nullptr));
        return true;
    };
    shell::qt::QtShell sh(*context_, hooks, nullptr, profile_);
    shell::qt::WebWindow* w = open_main_page(sh);
    ASSERT_NE(w, nullptr);
    // Some 30 s of recording with every byte value in it, short ones, and each form the page may hold them in.
    const std::vector<std::size_t> lengths{480001, 480002, 0, 1, 2, 3};
    const std::vector<std::string> forms{"list", "bytes", "buffer", "view"};
    w->page()->runJavaScript(R"JS(
      window.__answers = {};
      function answer(name) {
        return function (value) { window.__answers[name] = { ok: true, value: value }; };
      }
      function refusal(name) {
        return function (error) { window.__answers[name] = { ok: false, error: String(error) }; };
      }
      [480001, 480002, 0, 1, 2, 3].forEach(function (length, n) {
        var list = new Array(length);
        for (var i = 0; i < length; i++) list[i] = (i * 7919 + (i >> 9)) & 255;
        var bytes = Uint8Array.from(list);
        var padded = new Uint8Array(length + 8);
        padded.set(bytes, 5);
        var held = { list: list, bytes: bytes, buffer: bytes.slice().buffer, view: padded.subarray(5, 5 + length) };
        Object.keys(held).forEach(function (form) {
          var name = 'probe_' + n + '_' + form;
          window.__DORVALINT_BRIDGE__.invoke(name, { modelName: 'base', audioData: held[form], language: null })
            .then(answer(name), refusal(name));
        });
      });
      window.__DORVALINT_BRIDGE__.invoke('probe_out_of_range', { audioData: [1, 300] });
    )JS");
    const std::size_t expected_calls = lengths.size() * forms.size() + 1;
    ASSERT_TRUE(pump_until(
        [&] {
            std::lock_guard held(lock);
            return seen.size() >= expected_calls;
        },
        30000));

    for (std::size_t n = 0; n < lengths.size(); ++n) {
        std::vector<std::uint8_t> expected(lengths[n]);
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint8_t((i * 7919 + (i >> 9)) & 255);
        for (const std::string& form : forms) {
            const CommandRequest& recording = seen.at("probe_" + std::to_string(n) + "_" + form);
            EXPECT_EQ(args::Reader(recording).byte_list("audioData"), expected) << lengths[n] << " bytes as " << form;
            EXPECT_EQ(recording.bytes.count("audioData"), 1u) << "carried apart, " << form;
            EXPECT_EQ(recording.args.dump(), R"({"modelName":"base","language":null})");
        }
    }
    const CommandRequest& out_of_range = seen.at("probe_out_of_range");
    EXPECT_THROW(args::Reader(out_of_range).byte_list("audioData"), args::ArgumentError);
    EXPECT_EQ(out_of_range.args.dump(), R"({"audioData":[1,300]})");

    // Once those are answered, something on the page takes a call's bytes
    // before the back end does; last, a caller speaks to the channel itself
    // (which takes the channel over from the wrapper) with an id that would
    // change the script.
    w->page()->runJavaScript(R"JS(
      var stolen = window.__DORVALINT_BRIDGE__.invoke('probe_stolen', { audioData: [1, 2] });
      for (var id = 1; id < 1000; id++) window.__DORVALINT_BRIDGE__.takeParcels([String(id)], 0);
      stolen.then(answer('probe_stolen'), refusal('probe_stolen')).then(function () {
        new QWebChannel(qt.webChannelTransport, function (channel) {
          var backend = channel.objects.dorvalint;
          var forged = "1');window.__forged=1;('";
          backend.reply.connect(function (id, ok, payload) {
            if (id === forged) window.__answers.probe_forged = { ok: ok, error: payload };
          });
          backend.invoke_carrying(forged, 'probe_forged', '{}');
        });
      });
    )JS");
    // The page's own view of the refused calls.
    std::optional<QString> answers;
    ASSERT_TRUE(pump_until(
        [&] {
            answers = page_answer(
                *w->page(),
                "JSON.stringify([window.__answers.probe_stolen, window.__answers.probe_forged, window.__forged === 1])");
            return answers && !answers->contains("null");
            // Right after its load the page's own start-up work keeps it busy for seconds on a loaded machine.
        },
        30000))
        << answers.value_or("").toStdString();
    EXPECT_EQ(answers->toStdString(), R"([{"ok":false,"error":"The call's recording could not be taken from the page"},)"
                                      R"({"ok":false,"error":"Invalid call id for a call with bytes"},false])");
    {
        std::lock_guard held(lock);
        EXPECT_EQ(seen.count("probe_stolen"), 0u);
        EXPECT_EQ(seen.count("probe_forged"), 0u);
    }
    EXPECT_TRUE(sh.destroy_window("main"));
}

// The web channel holds a call's whole text in the page and in the program
// before the back end can weigh it: the page's wrapper holds the texts of its
// unanswered calls to the bound on waiting calls and refuses a call past it.
TEST_F(QtShellTest, ThePageRefusesACallWhileItsUnansweredCallsHoldTheBound) {
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<std::function<void(CommandReply)>> held;
    shell::Hooks hooks;
    hooks.command = [&](CommandRequest request, std::function<void(CommandReply)> reply) {
        if (request.name.rfind("probe_", 0) != 0) return false;
        std::lock_guard hold(lock);
        seen.push_back(request.name);
        if (request.name == "probe_small")
            reply(CommandReply::success(nullptr));
        else
            held.push_back(std::move(reply));
        return true;
    };
    shell::qt::QtShell sh(*context_, hooks, nullptr, profile_);
    shell::qt::WebWindow* w = open_main_page(sh);
    ASSERT_NE(w, nullptr);
    // Texts of 30 Mi + 10 units: two fit in the 64 Mi units, a third does not, a small call still does.
    w->page()->runJavaScript(R"JS(
      window.__answers = {};
      window.__pad = 'x'.repeat(30 * 1024 * 1024);
      window.__call = function (name, args) {
        window.__DORVALINT_BRIDGE__.invoke(name, args).then(
          function () { window.__answers[name] = 'ok'; },
          function (error) { window.__answers[name] = String(error); });
      };
      ['probe_1', 'probe_2', 'probe_3'].forEach(function (name) { window.__call(name, { pad: window.__pad }); });
      window.__call('probe_small', {});
    )JS");
    const auto answers = [&](const char* names) {
        std::optional<QString> got;
        pump_until(
            [&] {
                got = page_answer(*w->page(), QString("JSON.stringify([%1].map(function (n) { return "
                                                      "window.__answers[n] || null; }))")
                                                  .arg(names));
                return got && !got->contains("null");
            },
            30000);
        return got.value_or("").toStdString();
    };
    // Refused behind the two pads; the page's own start-up calls may still be
    // unanswered and count too, a few bytes each.
    const auto refused_behind_two_pads = [](const std::string& answer) {
        static const std::regex form(
            R"(Command arguments are too large: 31457290 bytes while (\d+) bytes of earlier calls wait to be )"
            R"(decoded, at most 67108864 are taken at once)");
        std::smatch found;
        if (!std::regex_search(answer, found, form)) return false;
        const auto waiting = std::stoull(found[1].str());
        return waiting >= 62914580 && waiting < 62914580 + 4096;
    };
    const std::string first = answers("'probe_3', 'probe_small'");
    EXPECT_TRUE(refused_behind_two_pads(first)) << first;
    EXPECT_TRUE(first.ends_with(R"(,"ok"])")) << first;
    ASSERT_TRUE(pump_until(
        [&] {
            std::lock_guard hold(lock);
            return held.size() == 2;
        },
        30000));
    // Decoded is not enough: the texts count until the calls are answered. Once one is, a large call goes again.
    page_answer(*w->page(), "window.__call('probe_4', { pad: window.__pad }); 'sent'");
    const std::string fourth = answers("'probe_4'");
    EXPECT_TRUE(refused_behind_two_pads(fourth)) << fourth;
    {
        std::lock_guard hold(lock);
        held.front()(CommandReply::success(nullptr));
    }
    EXPECT_EQ(answers("'probe_1'"), R"(["ok"])");
    page_answer(*w->page(), "window.__call('probe_5', { pad: window.__pad }); 'sent'");
    ASSERT_TRUE(pump_until(
        [&] {
            std::lock_guard hold(lock);
            return held.size() == 3;
        },
        30000));
    {
        std::lock_guard hold(lock);
        EXPECT_EQ(seen, (std::vector<std::string>{"probe_1", "probe_2", "probe_small", "probe_5"}));
        for (std::size_t i = 1; i < held.size(); ++i) held[i](CommandReply::success(nullptr));
    }
    EXPECT_EQ(answers("'probe_2', 'probe_5'"), R"(["ok","ok"])");
    EXPECT_TRUE(sh.destroy_window("main"));
}

TEST_F(QtShellTest, SingleInstanceSocketOnlyInAFolderNobodyElseCanEnter) {
    namespace fs = std::filesystem;
    fs::path base = fs::temp_directory_path() / ("single-instance-" + std::to_string(::getpid()));
    fs::create_directories(base / "open");
    fs::create_directories(base / "private");
    fs::permissions(base / "open", fs::perms::all);
    fs::permissions(base / "private", fs::perms::owner_all);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string saved_value = saved ? saved : "";

    ::setenv("XDG_RUNTIME_DIR", (base / "private").c_str(), 1);
    shell::qt::SingleInstance ours("dorvalint-test", nullptr, nullptr);
    EXPECT_EQ(fs::path(ours.socket_path().toStdString()).parent_path(), base / "private");

    // A folder others may write to could hold someone else's socket posing as us.
    ::setenv("XDG_RUNTIME_DIR", (base / "open").c_str(), 1);
    shell::qt::SingleInstance elsewhere("dorvalint-test", nullptr, nullptr);
    EXPECT_NE(fs::path(elsewhere.socket_path().toStdString()).parent_path(), base / "open");

    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(base);
}

namespace {
CommandReply plugin_call(shell::qt::QtShell& sh, const std::string& command, json args) {
    std::optional<CommandReply> answer;
    shell::qt::handle_plugin_call(sh, "main", command, args, [&](CommandReply r) { answer = std::move(r); });
    EXPECT_TRUE(answer) << command << " answers at once";
    return answer ? *answer : CommandReply::failure("no answer");
}

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(QtShellTest, APickedFileReplacedByALinkOrAPipeIsNeitherWrittenNorRead) {
    namespace fs = std::filesystem;
    shell::qt::QtShell sh(*context_, {}, nullptr, profile_);
    fs::path dir = fs::temp_directory_path() / ("picked-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path picked = dir / "triggers.json";
    const fs::path elsewhere = dir / "not-picked.txt";
    std::ofstream(elsewhere) << "keep me";
    sh.allow_path(QString::fromStdString(picked.string()));

    // A picked path that does not exist yet (a save dialog's answer) is created.
    EXPECT_TRUE(plugin_call(sh, "plugin:fs|write_text_file", {{"path", picked}, {"contents", "first"}}).ok);
    EXPECT_EQ(plugin_call(sh, "plugin:fs|read_text_file", {{"path", picked}}).value, "first");

    // Afterwards someone puts a symbolic link in its place.
    fs::remove(picked);
    fs::create_symlink(elsewhere, picked);
    auto write = plugin_call(sh, "plugin:fs|write_text_file", {{"path", picked}, {"contents", "overwritten"}});
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.error.rfind("Could not write " + picked.string() + ": ", 0), 0u) << write.error;
    EXPECT_FALSE(plugin_call(sh, "plugin:fs|read_text_file", {{"path", picked}}).ok);
    EXPECT_EQ(file_text(elsewhere), "keep me");

    // Or a pipe nobody writes to: refused at once instead of blocking the GUI thread.
    fs::remove(picked);
    ASSERT_EQ(::mkfifo(picked.c_str(), 0600), 0);
    EXPECT_FALSE(plugin_call(sh, "plugin:fs|read_text_file", {{"path", picked}}).ok);
    EXPECT_FALSE(plugin_call(sh, "plugin:fs|write_text_file", {{"path", picked}, {"contents", "x"}}).ok);
    fs::remove_all(dir);
}

TEST_F(QtShellTest, CallArgumentsAreBoundInSizeAndNesting) {
    using shell::qt::parse_call_arguments;
    EXPECT_EQ(parse_call_arguments(R"({"a":[1,{"b":"[[[["}]})").value(), json::parse(R"({"a":[1,{"b":"[[[["}]})"));
    struct Case {
        QString text;
        std::string error;
    } cases[] = {
        {"[1]", "Command arguments must be a JSON object"},
        {"{", "Command arguments must be a JSON object"},
        {"null", "Command arguments must be a JSON object"},
        {QString("{\"a\":") + QString("[").repeated(257) + QString("]").repeated(257) + "}",
         "Command arguments are nested deeper than 256 levels"},
        {QString("{\"a\":\"") + QString("x").repeated(32 << 20) + "\"}",
         "Command arguments are too large: 33554440 bytes, at most 33554432 are accepted"},
        {QString("{\"a\":\"") + QString(QChar(0xE9)).repeated(17 << 20) + "\"}",
         "Command arguments are too large: 35651592 bytes, at most 33554432 are accepted"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_call_arguments(c.text);
        ASSERT_FALSE(parsed) << c.error;
        EXPECT_EQ(parsed.error(), c.error);
    }
    // Brackets inside strings, escaped quotes included, are not nesting.
    QString quoted = QString("{\"a\":\"\\\"") + QString("[").repeated(1000) + "\"}";
    EXPECT_TRUE(parse_call_arguments(quoted));
    // 256 levels in all, the object itself included, are fine.
    QString deepest = QString("{\"a\":") + QString("[").repeated(255) + QString("]").repeated(255) + "}";
    EXPECT_TRUE(parse_call_arguments(deepest));
}

TEST_F(QtShellTest, LaunchesAtTheSameMomentLeaveExactlyOneListening) {
    namespace fs = std::filesystem;
    fs::path runtime = fs::temp_directory_path() / ("single-instance-race-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string saved_value = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    constexpr int kLaunches = 8;
    for (int round = 0; round < 3; ++round) {
        // Each launch on a thread of its own, all let go at one moment; each keeps
        // its instance until every launch has decided.
        std::barrier start(kLaunches);
        std::atomic<int> decided{0};
        std::vector<shell::qt::SingleInstance::Claim> claims(kLaunches);
        std::vector<std::unique_ptr<QThread>> launches;
        for (int i = 0; i < kLaunches; ++i) {
            launches.emplace_back(QThread::create([&, i] {
                shell::qt::SingleInstance instance("dorvalint-race-test", nullptr, nullptr);
                start.arrive_and_wait();
                claims[i] = instance.claim({"dorvalint"}, "/");
                ++decided;
                // The one that listens answers the others, as a running instance would.
                while (decided < kLaunches) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            }));
            launches.back()->start();
        }
        for (auto& t : launches) t->wait();
        int listening = int(std::count(claims.begin(), claims.end(), shell::qt::SingleInstance::Claim::Listening));
        int forwarded = int(std::count(claims.begin(), claims.end(), shell::qt::SingleInstance::Claim::Forwarded));
        EXPECT_EQ(listening, 1) << "round " << round;
        EXPECT_EQ(forwarded, kLaunches - 1) << "round " << round;
    }
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
}
