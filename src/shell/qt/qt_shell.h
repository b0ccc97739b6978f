#pragma once
// The Qt implementation of the shell: every operation runs on the GUI thread.
#include <QObject>
#include <QPointer>
#include <asio/thread_pool.hpp>
#include <map>
#include <memory>
#include <set>

#include "shell/app_context.h"
#include "shell/qt/bridge_script.h"
#include "shell/qt/compositor_watch.h"
#include "shell/qt/waiting_calls.h"
#include "shell/shell.h"

class QWebEngineProfile;
class QSystemTrayIcon;

namespace dorva::shell::qt {

class WebWindow;

class QtShell : public QObject, public Shell {
public:
    QtShell(const AppContextConfig& context, Hooks hooks, std::unique_ptr<os::GlobalShortcuts> shortcuts,
            QWebEngineProfile* profile);

    bool window_exists(const std::string& label) override;
    std::vector<std::string> window_labels() override;
    Status create_window(const WindowSpec& spec) override;
    Status show_window(const std::string& label) override;
    // Shows the window once its page has loaded or first called the back end (GUI thread).
    void show_when_ready(const std::string& label);
    Status hide_window(const std::string& label) override;
    Status unminimize_window(const std::string& label) override;
    Status minimize_window(const std::string& label) override;
    Status focus_window(const std::string& label) override;
    Status close_window(const std::string& label) override;
    Status destroy_window(const std::string& label) override;
    Status set_window_position(const std::string& label, int x, int y) override;
    Outcome<bool> is_window_visible(const std::string& label) override;
    Outcome<bool> is_window_minimized(const std::string& label) override;
    Outcome<bool> is_window_focused(const std::string& label) override;
    Status add_window_event_handler(const std::string& label, std::function<void(WindowEvent&)> handler) override;
    Outcome<std::vector<Screen>> screens() override;
    Status emit(const std::string& event, const ordered_json& payload) override;
    Status eval_script(const std::string& label, const std::string& script) override;
    Status reload_page(const std::string& label) override;
    Status create_tray(const TraySpec& spec) override;
    bool tray_available() override;
    os::GlobalShortcuts& global_shortcuts() override { return *shortcuts_; }
    std::filesystem::path resource_dir() override;
    void exit(int code) override;
    void restart() override;

    // GUI thread only.
    // From the end of the run on, a page whose render process ends stays down, unreported.
    void run_ending();
    void close_all_windows();                                      // at the end of the run, without asking the handlers
    bool restart_requested() const { return restart_requested_; }  // the run ended for a restart
    WebWindow* find(const std::string& label) const;
    const AppContextConfig& context() const { return context_; }
    const Hooks& hooks() const { return hooks_; }
    void emit_to(const std::string& label, const std::string& event, const ordered_json& payload);
    // The tray icon's own message; false when no tray host shows the icon.
    bool show_tray_message(const QString& text);
    // Shown by every bridged page created afterwards.
    void add_startup_notice(StartupNotice notice) { notices_.push_back(std::move(notice)); }
    // Paths the user picked in a dialog during this run; file access is limited to them.
    void allow_path(const QString& path);
    bool path_allowed(const QString& path) const;

private:
    Status with_window(const std::string& label, const std::function<Status(WebWindow&)>& fn);
    Outcome<bool> window_state(const std::string& label, bool (*read)(const WebWindow&));
    WebWindow* make_window(const WindowSpec& spec);
    void handle_page_call(const std::string& label, const QString& command, const QString& args, ByteArguments bytes,
                          WaitingCalls::Share share, std::function<void(CommandReply)> reply);

    const AppContextConfig& context_;
    Hooks hooks_;
    std::unique_ptr<os::GlobalShortcuts> shortcuts_;
    QWebEngineProfile* profile_;
    std::map<std::string, QPointer<WebWindow>> windows_;
    std::set<QString> allowed_paths_;
    std::vector<StartupNotice> notices_;
    CompositorWatch compositor_;
    QSystemTrayIcon* tray_ = nullptr;
    bool restart_requested_ = false;
    WaitingCalls waiting_calls_;
    // Parses the pages' call arguments in arrival order, off the GUI thread.
    // Last, so it stops before the members its work uses go.
    asio::thread_pool call_decoder_{1};
};

}  // namespace dorva::shell::qt
