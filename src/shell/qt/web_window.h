#pragma once
// A top-level window holding one web view, known to the shell by its label.
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"

class QWebEngineView;
class QWebEngineProfile;

namespace dorva::shell::qt {

class PageBridge;
class CompositorWatch;
class DrawnShape;

// Keeps the page on our own scheme: other navigations and every new window are
// refused with a log line (nothing goes to the system's browser), only our
// origin may use the microphone.
class GuardedPage : public QWebEnginePage {
    Q_OBJECT
public:
    GuardedPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};

class WebWindow : public QWidget {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const std::string& label, WindowEvent& event)>;
    WebWindow(const WindowSpec& spec, QWebEngineProfile* profile, EventHandler on_event);

    const std::string& label() const { return label_; }
    GuardedPage* page() const { return page_; }
    PageBridge* bridge() const { return bridge_; }
    void set_bridge(PageBridge* bridge) { bridge_ = bridge; }
    bool page_ready() const { return loaded_ && !render_gone_; }
    void load(const QUrl& url);
    // Loads the page again from the address last given to load().
    void reload_page();
    // Shows the window once its page has loaded, at the latest after `limit`;
    // a show or hide before that stands.
    void show_when_ready(std::chrono::milliseconds limit);
    // A show that show_when_ready() is waiting for happens now.
    void show_if_pending();
    void setVisible(bool visible) override;
    // Closes without asking the handlers (destroy).
    void destroy_now();
    // The run is ending: a render process that ends from now on (a signal sent
    // to the program's process group, at a session's end or by `timeout`,
    // reaches the web engine's processes too) is expected, so its page is
    // neither reported lost nor loaded again.
    void run_ending() { lifetime_ = Lifetime::run_ending; }
    // A translucent window follows whether a compositing manager blends it:
    // without one it is cut to what its page draws.
    void follow_compositor(CompositorWatch& watch);
    // Called on a close request before the handler every window has.
    void add_event_handler(std::function<void(WindowEvent& event)> handler) {
        own_handlers_.push_back(std::move(handler));
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // focus off the web view when asked; exposure
    bool event(QEvent* event) override;                          // window states on every native window the widget gets

private:
    void page_lost(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code);
    void follow_minimized();  // the view hidden while the window is minimized off the screen
    // A framed window is kept inside the available area of the screen it is on;
    // false when it was inside already.
    bool keep_on_screen();
    // The window's frame as the window manager last said it.
    QRect frame() const;

    std::string label_;
    QUrl url_;
    QWebEngineView* view_;
    GuardedPage* page_;
    PageBridge* bridge_ = nullptr;
    EventHandler on_event_;
    std::vector<std::function<void(WindowEvent& event)>> own_handlers_;
    bool loaded_ = false;
    bool render_gone_ = false;
    enum class Lifetime { running, run_ending, destroying };
    Lifetime lifetime_ = Lifetime::running;
    bool skip_taskbar_ = false;
    bool view_put_away_ = false;  // hidden while the window is minimized off the screen
    bool show_pending_ = false;
    bool keeps_on_screen_ = false;
    // After a show, until the window manager has put its frame round the
    // window (after the map, with no event of its own) or a while has passed.
    QTimer frame_watch_;
    int frame_checks_ = 0;
    int inside_checks_ = 0;  // checks in a row that found the framed window inside its screen
    QRect last_fit_;
    DrawnShape* shape_ = nullptr;
};

}  // namespace dorva::shell::qt
