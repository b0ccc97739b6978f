/*
 * Turns requests from the rest of the program into work on Qt windows, pages and one tray icon,
 * and carries the pages' commands the other way. Windows sit in a map by label that has no lock:
 * requests meant for other threads hop through run_on_gui or post_to_gui, and the methods without
 * a hop belong on the GUI thread. A page's command comes from its bridge, is decoded on
 * call_decoder_, and then goes back to the GUI thread for the shell's own operations or into the
 * command hook. At the end run_shell calls run_ending, then close_all_windows, and deletes the
 * profile after that.
 */
#include "shell/qt/qt_shell.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <asio/post.hpp>
#include <cstdlib>

#include "common/log.h"
#include "common/runtime.h"
#include "shell/qt/asset_scheme.h"
#include "shell/qt/bridge_script.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/gui_thread.h"
#include "shell/qt/page_bridge.h"
#include "shell/qt/screens.h"
#include "shell/qt/shell_plugins.h"
#include "shell/qt/web_window.h"

namespace dorva::shell::qt {

namespace {
Status no_window(const std::string& label) { return Status::fail("window not found: " + label); }

// A page slower than this to load shows in a window that is already open.
constexpr std::chrono::milliseconds kReadyShowLimit(2000);

// The 5 s is kGuiAnswerLimit (5000 ms), which the calls here get by leaving run_on_gui's limit at
// its default; change the two together.
const char* const kGuiUnanswered = "the GUI thread did not take up the call within 5 s";
Status unanswered() { return Status::fail(kGuiUnanswered); }
// run_on_gui takes its result type from the fallback it is given, so a call answering Outcome<T>
// needs a failure of that same type.
template <class T>
Outcome<T> unanswered_outcome() {
    return Outcome<T>::fail(kGuiUnanswered);
}

// Expects four bytes a pixel with no padding between rows: a 32 x 32 icon has rows of 128 bytes
// and needs 4096 in all.
QIcon icon_from(const AppIcon& icon) {
    // This QImage merely points into icon.rgba; the copy below gives the icon pixels of its own,
    // independent of the context's buffer.
    QImage image(icon.rgba.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}
}  // namespace

// Needs the QApplication to exist already, since pixmaps cannot be made without it.
QtShell::QtShell(const AppContextConfig& context, Hooks hooks, std::unique_ptr<os::GlobalShortcuts> shortcuts,
                 QWebEngineProfile* profile)
    : context_(context), hooks_(std::move(hooks)), shortcuts_(std::move(shortcuts)), profile_(profile) {
    if (!context_.icon.rgba.empty()) QApplication::setWindowIcon(icon_from(context_.icon));
}

// Answers null both for an unknown label and for an entry whose window has been deleted meanwhile.
// The bare pointer is good for the current piece of GUI work; do not keep it across a return to
// the event loop.
WebWindow* QtShell::find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

// Replaces whatever entry the label had, so create_window checks for duplicates first. Channel and
// script are put in place before load, because the script has to be there when the document is
// created. A window without the capability gets no bridge: its page can send no commands and emit
// passes it over.
WebWindow* QtShell::make_window(const WindowSpec& spec) {
    auto* window = new WebWindow(spec, profile_, hooks_.window_event);
    windows_[spec.label] = window;
    // The label may belong to a newer window by the time this runs: destroy "main", create "main"
    // again, and the first one's signal must leave the second's entry alone. Hence the test for an
    // entry that is already null or still names this window. The captured pointer is compared, not
    // followed.
    connect(window, &QObject::destroyed, this, [this, label = spec.label, window] {
        auto it = windows_.find(label);
        if (it != windows_.end() && (it->second.isNull() || it->second.data() == window)) windows_.erase(it);
    });
    if (context_.has_capability(spec.label)) {
        // The bridge is the window's child and goes with it, which is what lets these callbacks
        // hold the window by bare pointer. The address is read anew at each check, so a page that
        // has navigated elsewhere is judged by where it is now.
        auto* bridge = new PageBridge(
            spec.label, [window] { return is_own_url(window->page()->url()); },
            [window](const QString& script, std::function<void(const QVariant&)> result) {
                // Has to be the world the bridge script is injected into below, as script worlds
                // do not see each other's variables.
                window->page()->runJavaScript(script, QWebEngineScript::MainWorld, std::move(result));
            },
            [this](const std::string& label, const QString& command, const QString& args, ByteArguments bytes,
                   WaitingCalls::Share share, std::function<void(CommandReply)> reply) {
                handle_page_call(label, command, args, std::move(bytes), std::move(share), std::move(reply));
            },
            window, std::chrono::seconds(10), &waiting_calls_);
        auto* channel = new QWebChannel(window->page());
        channel->registerObject("dorvalint", bridge);
        window->page()->setWebChannel(channel);
        QWebEngineScript script;
        script.setName("dorvalint-bridge");
        // The notices are written into the script's text here; run_shell therefore has to add its
        // storage notice before it creates the windows.
        script.setSourceCode(bridge_script(notices_));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        window->page()->scripts().insert(script);
        window->set_bridge(bridge);
    }
    if (spec.transparent) window->follow_compositor(compositor_);
    window->load(asset_url(spec.page));
    // Start-up windows do not show here: run_shell clears their visible flag and calls
    // show_when_ready after creation.
    if (spec.visible) window->show();
    return window;
}

void QtShell::handle_page_call(const std::string& label, const QString& command, const QString& args_text,
                               ByteArguments bytes, WaitingCalls::Share share, std::function<void(CommandReply)> reply) {
    // What the page then asks about its window holds for a shown window.
    if (WebWindow* w = find(label)) w->show_if_pending();
    // The bridge lets such a text through without taking a share for it, so that the page gets
    // this error and not the one about waiting calls.
    if (surely_too_large(args_text)) {
        reply(CommandReply::failure(too_large_error(std::size_t(args_text.size()))));
        return;
    }
    // Parsing a long text here would hold up the windows, so it goes to the decoder. The reply may
    // be called from there, because the bridge's replier posts its signal to the GUI thread
    // itself.
    asio::post(call_decoder_, [this, label, name = command.toStdString(), args_text = args_text,
                               bytes = std::move(bytes), reply = std::move(reply), share = std::move(share)]() mutable {
        // What the decoding or the command hook throws becomes the page's answer; without this the
        // page would be left waiting for one.
        try {
            auto args = parse_call_arguments(args_text);
            // The text is no longer needed: its memory and its share go now, not when the call is answered.
            args_text = QString();
            share.release();
            if (!args) return reply(CommandReply::failure(args.error()));
            // Searching backwards from position 0 tests the prefix alone: "plugin:window|x" gives
            // 0, while "my-plugin:x" gives npos and goes on to the command hook.
            if (name.rfind("plugin:", 0) == 0) {
                // The shell's own operations touch widgets: they run on the GUI thread.
                auto shared = std::make_shared<const ordered_json>(std::move(args.value()));
                post_to_gui(
                    [this, label, name, shared, reply] { handle_plugin_call(*this, label, name, *shared, reply); });
                return;
            }
            // A key is carried as bytes or given in the arguments, never both.
            for (const auto& carried : bytes) args.value().erase(carried.first);
            CommandRequest request{name, std::move(args.value()), label, std::move(bytes)};
            // By returning true the hook takes over the duty to answer, now or later. False, or no
            // hook at all, means that nobody will, so the failure is sent here.
            bool handled = hooks_.command && hooks_.command(std::move(request), reply);
            if (!handled) reply(CommandReply::failure("Command " + name + " not found"));
        } catch (const std::exception& e) {
            reply(CommandReply::failure("Command " + name + " failed: " + e.what()));
        } catch (...) {
            reply(CommandReply::failure("Command " + name + " failed"));
        }
    });
}

// Looks the window up and uses it within one piece of GUI work, so it cannot be deleted in
// between. fn may capture the caller's locals by reference: run_on_gui either drops the call
// before it starts or waits for its end.
Status QtShell::with_window(const std::string& label, const std::function<Status(WebWindow&)>& fn) {
    return run_on_gui(
        [&]() -> Status {
            WebWindow* w = find(label);
            return w ? fn(*w) : no_window(label);
        },
        unanswered());
}

// A GUI thread that does not answer reads as false, the same as an unknown label.
bool QtShell::window_exists(const std::string& label) {
    return run_on_gui([&] { return find(label) != nullptr; }, false);
}

// An empty list can also mean that the GUI thread did not answer.
std::vector<std::string> QtShell::window_labels() {
    return run_on_gui(
        [&] {
            std::vector<std::string> out;
            for (const auto& [label, w] : windows_)
                if (w) out.push_back(label);
            return out;
        },
        std::vector<std::string>{});
}

void QtShell::run_ending() {
    for (auto& [label, w] : windows_)
        if (w) w->run_ending();
}

// Deletes the windows outright instead of asking them to close, so that no page is left when
// run_shell deletes the profile, which must outlive its pages.
void QtShell::close_all_windows() {
    // Each deletion sets off the destroyed handler from make_window, which erases from windows_.
    // Walking a map moved aside keeps that from invalidating the loop's iterator.
    auto windows = std::move(windows_);
    // A moved-from map is valid but its content is unspecified; the handlers must find it empty.
    windows_.clear();
    for (auto& [label, w] : windows)
        if (w) delete w.data();
}

Status QtShell::create_window(const WindowSpec& spec) {
    return run_on_gui(
        [&]() -> Status {
            // Checked in the same piece of GUI work that creates the window, so of two threads
            // asking for one label the second gets this failure.
            if (find(spec.label)) return Status::fail("a window with the label `" + spec.label + "` already exists");
            make_window(spec);
            return Status::ok();
        },
        unanswered());
}

Status QtShell::show_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.show();
        return Status::ok();
    });
}

// An unknown label is passed over silently.
void QtShell::show_when_ready(const std::string& label) {
    if (WebWindow* w = find(label)) w->show_when_ready(kReadyShowLimit);
}

Status QtShell::hide_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.hide();
        return Status::ok();
    });
}

Status QtShell::unminimize_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        // Clears the minimized bit and keeps the others: a window both minimized (1) and maximized
        // (2) goes from 3 to 2 and comes back maximized.
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        return Status::ok();
    });
}

Status QtShell::minimize_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.showMinimized();
        return Status::ok();
    });
}

bool QtShell::tray_available() {
    // Asked from the GUI thread by the close handling; elsewhere a stuck GUI thread answers as before.
    return run_on_gui([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, true);
}

// Success means that the requests were made. The window system may still leave the focus
// elsewhere; is_window_focused tells.
Status QtShell::focus_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.raise();
        w.activateWindow();
        return Status::ok();
    });
}

// The window may refuse to close, and close()'s own answer is not passed on, so success does not
// mean that the window is gone.
Status QtShell::close_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.close();
        return Status::ok();
    });
}

Status QtShell::destroy_window(const std::string& label) {
    return with_window(label, [this, label](WebWindow& w) {
        // Taken out first, so the label is free and find no longer answers a window that is on its
        // way out.
        windows_.erase(label);
        w.destroy_now();
        return Status::ok();
    });
}

Status QtShell::set_window_position(const std::string& label, int x, int y) {
    return with_window(label, [x, y](WebWindow& w) {
        w.move(logical_point(x, y));
        return Status::ok();
    });
}

// Keeps "no" apart from "could not tell": a missing window or an unanswered call is a failure, not
// false. The reader is a plain function pointer, so the lambdas passed in cannot capture anything.
Outcome<bool> QtShell::window_state(const std::string& label, bool (*read)(const WebWindow&)) {
    return run_on_gui(
        [&] {
            WebWindow* w = find(label);
            return w ? Outcome<bool>::ok(read(*w)) : Outcome<bool>::fail(no_window(label).error());
        },
        unanswered_outcome<bool>());
}

Outcome<bool> QtShell::is_window_visible(const std::string& label) {
    return window_state(label, [](const WebWindow& w) { return w.isVisible(); });
}

Outcome<bool> QtShell::is_window_minimized(const std::string& label) {
    return window_state(label, [](const WebWindow& w) { return w.isMinimized(); });
}

Outcome<bool> QtShell::is_window_focused(const std::string& label) {
    return window_state(label, [](const WebWindow& w) { return w.isActiveWindow(); });
}

Status QtShell::add_window_event_handler(const std::string& label, std::function<void(WindowEvent&)> handler) {
    return with_window(label, [&](WebWindow& w) {
        // Moving out of the caller's parameter works because with_window runs this at most once,
        // while the caller still waits.
        w.add_event_handler(std::move(handler));
        return Status::ok();
    });
}

Outcome<std::vector<Screen>> QtShell::screens() {
    return run_on_gui(
        [] {
            std::vector<Screen> found = list_screens();
            // Made a failure so that a successful answer holds at least one screen.
            if (found.empty()) return Outcome<std::vector<Screen>>::fail("the display reports no screen");
            return Outcome<std::vector<Screen>>::ok(std::move(found));
        },
        unanswered_outcome<std::vector<Screen>>());
}

// The payload becomes text before the hop, so the caller's object need not outlive this call and
// one text serves all windows. Success means queued, not delivered.
Status QtShell::emit(const std::string& event, const ordered_json& payload) {
    QString name = QString::fromStdString(event);
    QString text = QString::fromStdString(to_json_text(payload));
    post_to_gui([this, name, text] {
        for (const auto& [label, w] : windows_)
            if (w && w->bridge()) w->bridge()->send_event(name, text);
    });
    return Status::ok();
}

// Sends at once, without queueing, so it can overtake an event that emit queued just before. A
// window that is missing or has no bridge drops the event.
void QtShell::emit_to(const std::string& label, const std::string& event, const ordered_json& payload) {
    WebWindow* w = find(label);
    if (w && w->bridge())
        w->bridge()->send_event(QString::fromStdString(event), QString::fromStdString(to_json_text(payload)));
}

Status QtShell::eval_script(const std::string& label, const std::string& script) {
    return with_window(label, [&](WebWindow& w) -> Status {
        // Success below means that the script was handed to a loaded page; its result or error is
        // not reported.
        if (!w.page_ready()) return Status::fail("the page of window " + label + " is not loaded");
        w.page()->runJavaScript(QString::fromStdString(script));
        return Status::ok();
    });
}

Status QtShell::reload_page(const std::string& label) {
    return with_window(label, [](WebWindow& w) {
        w.reload_page();
        return Status::ok();
    });
}

Status QtShell::create_tray(const TraySpec& spec) {
    return run_on_gui(
        [&]() -> Status {
            // There is room for one tray icon: a second call fails whatever its id.
            if (tray_) return Status::fail("tray icon " + spec.id + " already exists");
            // setContextMenu does not take ownership, so the menu must stay alive for as long as
            // the tray icon uses it.
            auto* menu = new QMenu();
            for (const TrayMenuItem& item : spec.menu) {
                if (item.separator) {
                    menu->addSeparator();
                    continue;
                }
                QAction* action = menu->addAction(QString::fromStdString(item.text));
                action->setObjectName(QString::fromStdString(item.id));
                // The id is copied because the click comes long after spec has gone.
                connect(action, &QAction::triggered, this, [this, id = item.id] {
                    if (hooks_.tray_menu) hooks_.tray_menu(id);
                });
            }
            tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
            tray_->setObjectName(QString::fromStdString(spec.id));
            tray_->setToolTip(QString::fromStdString(context_.product_name));
            tray_->setContextMenu(menu);  // Qt opens it on the right button only
            connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                TrayIconEvent event;
                // Qt reports a finished activation, not a press and a release, so the events carry
                // the button state Up. Other reasons return without reaching the hook.
                switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        event = {TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Up};
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        event = {TrayIconEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up};
                        break;
                    case QSystemTrayIcon::MiddleClick:
                        event = {TrayIconEvent::Kind::Click, MouseButton::Middle, ButtonState::Up};
                        break;
                    case QSystemTrayIcon::Context:
                        event = {TrayIconEvent::Kind::Click, MouseButton::Right, ButtonState::Up};
                        break;
                    default: return;
                }
                if (hooks_.tray_icon) hooks_.tray_icon(event);
            });
            // Without a tray host yet the icon appears once one starts.
            tray_->show();
            return Status::ok();
        },
        unanswered());
}

// False tells the caller that nothing was shown, for want of a tray icon or of a running tray.
bool QtShell::show_tray_message(const QString& text) {
    if (!tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
    tray_->showMessage(QString::fromStdString(context_.product_name), text, QSystemTrayIcon::Information);
    return true;
}

std::filesystem::path QtShell::resource_dir() {
    // An empty variable counts as unset. The fallback lies beside the executable: a program in
    // /opt/app/bin looks in /opt/app/bin/resources. Neither folder is checked for existence.
    if (const char* dir = std::getenv("DORVALINT_RESOURCE_DIR"); dir && *dir) return dir;
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "resources";
}

// Queued even from the GUI thread: a request made before the event loop runs waits for it, whereas
// QCoreApplication::exit called then would have no effect.
void QtShell::exit(int code) {
    post_to_gui([code] { QCoreApplication::exit(code); });
}

void QtShell::restart() {
    // The run ends as on quit, so the pages' storage is written out first;
    // run_shell then starts the program again.
    post_to_gui([this] {
        log::out("🔄 Restarting Dorvalint");
        // Set before the loop is told to end, since run_shell reads it after exec returns. The 0
        // below matters little: the process is replaced, or ends with 1 when that fails.
        restart_requested_ = true;
        QCoreApplication::exit(0);
    });
}

// A relative path is resolved against the current folder, here and in path_allowed: in /home/u,
// "notes.txt" and "/home/u/notes.txt" are one entry.
void QtShell::allow_path(const QString& path) { allowed_paths_.insert(QFileInfo(path).absoluteFilePath()); }

// Compares whole paths, so allowing a folder does not allow the files inside it.
bool QtShell::path_allowed(const QString& path) const {
    return allowed_paths_.count(QFileInfo(path).absoluteFilePath()) > 0;
}

}  // namespace dorva::shell::qt
