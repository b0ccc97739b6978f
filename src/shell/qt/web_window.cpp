#include "shell/qt/web_window.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <cstdlib>

#include "common/log.h"
#include "shell/qt/asset_scheme.h"
#include "shell/qt/compositor_watch.h"
#include "shell/qt/drawn_shape.h"
#include "shell/qt/screen_fit.h"
#include "shell/qt/screens.h"
#include "shell/qt/x11_window_state.h"

namespace dorva::shell::qt {

namespace {

// Only the scheme and host of a refused address are logged: the rest may hold a transcript.
std::string scheme_and_host(const QUrl& url) {
    return (url.scheme() + (url.host().isEmpty() ? QString() : "://" + url.host())).toStdString();
}

// How often, and how many times, a shown window looks for the window manager's frame: a
// busy window manager frames a new window seconds late.
constexpr std::chrono::milliseconds kFrameCheck(50);
constexpr int kFrameChecks = 200;
// How long the framed window must stay inside its screen before the watch ends:
// a window manager may still apply a request it had before our fit, and put the
// window back where it hangs off the screen.
constexpr int kInsideChecks = 20;

}  // namespace

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        bool grant = feature == MediaAudioCapture && is_own_url(origin);
        setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
    // A window a script or a link asks for is never made (createWindow gives
    // none), whatever its address: logged here, where the address is known.
    connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest& request) {
        log::out("🚫 Refused to open " + scheme_and_host(request.requestedUrl()) +
                 " in a new window: our pages open no windows");
    });
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (is_own_url(url)) return true;
    // Nothing goes to the system's browser or mail program: our pages show no
    // link to another address, and the engine tells a script's navigation or
    // a script's click on a link apart from the user's own click on a link
    // of ours no better than by the type "link clicked", which both carry.
    (void)type;
    (void)is_main_frame;
    log::out("🚫 Refused to open " + scheme_and_host(url) + " outside the program: our pages link to no other address");
    return false;  // dropped files and foreign pages never replace ours
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return nullptr; }

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                           const QString& source) {
    // Pages log whole transcripts: copy them to the terminal only when asked.
    static const bool copy = std::getenv("DORVALINT_PAGE_CONSOLE") != nullptr;
    if (copy)
        log::out("[page] " + message.toStdString() + " (" + source.toStdString() + ":" + std::to_string(line) + ")");
}

WebWindow::WebWindow(const WindowSpec& spec, QWebEngineProfile* profile, EventHandler on_event)
    : label_(spec.label), on_event_(std::move(on_event)) {
    Qt::WindowFlags flags = Qt::Window;
    if (!spec.decorations) flags |= Qt::FramelessWindowHint;
    if (spec.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    // Not managed: no window manager stacks a focused full-screen window over it.
    if (spec.above_fullscreen) flags |= Qt::X11BypassWindowManagerHint;
    if (spec.skip_taskbar) flags |= Qt::Tool;
    if (!spec.focus) flags |= Qt::WindowDoesNotAcceptFocus;
    if (spec.input_passthrough) flags |= Qt::WindowTransparentForInput;
    if (spec.decorations && (!spec.minimizable || !spec.maximizable || !spec.closable)) {
        // Naming the title-bar buttons one by one leaves out the others. (A
        // frameless window has no buttons, and Qt would add a frame for them.)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (spec.minimizable) flags |= Qt::WindowMinimizeButtonHint;
        if (spec.maximizable) flags |= Qt::WindowMaximizeButtonHint;
        if (spec.closable) flags |= Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags);
    if (!spec.focus) setAttribute(Qt::WA_ShowWithoutActivating);
    if (spec.transparent) setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QString::fromStdString(spec.title));
    resize(spec.width, spec.height);
    if (spec.min_width > 0 || spec.min_height > 0) setMinimumSize(spec.min_width, spec.min_height);
    if (!spec.resizable) setFixedSize(spec.width, spec.height);
    if (const auto& at = spec.position)
        move(at->unit == PixelUnit::Logical ? QPoint(at->x, at->y) : logical_point(at->x, at->y));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    page_ = new GuardedPage(profile, view_);
    if (spec.transparent) page_->setBackgroundColor(Qt::transparent);
    if (!spec.webview_focus) {
        // The view hands focus to the widget it renders into, made later: catch that one too.
        view_->setFocusPolicy(Qt::NoFocus);
        view_->installEventFilter(this);
        page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    }
    view_->setPage(page_);
    layout->addWidget(view_);

    connect(page_, &QWebEnginePage::loadStarted, this, [this] { loaded_ = false; });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) { loaded_ = ok; });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &WebWindow::page_lost);
    skip_taskbar_ = spec.skip_taskbar;
    keeps_on_screen_ = spec.decorations && !spec.above_fullscreen;
    frame_watch_.setInterval(kFrameCheck);
    connect(&frame_watch_, &QTimer::timeout, this, [this] {
        const bool framed = frame() != geometry();
        inside_checks_ = framed && !keep_on_screen() ? inside_checks_ + 1 : 0;
        if (inside_checks_ >= kInsideChecks || ++frame_checks_ >= kFrameChecks) frame_watch_.stop();
    });
}

void WebWindow::follow_compositor(CompositorWatch& watch) {
    if (shape_ || !testAttribute(Qt::WA_TranslucentBackground)) return;
    shape_ = new DrawnShape(*this, *view_);
    shape_->set_composited(watch.composited());
    connect(&watch, &CompositorWatch::changed, shape_, [shape = shape_](bool on) { shape->set_composited(on); });
}

QRect WebWindow::frame() const {
    if (auto extents = frame_extents(*this)) return geometry().marginsAdded(*extents);
    return frameGeometry();
}

bool WebWindow::keep_on_screen() {
    const QRect frame = this->frame();
    QScreen* on = QGuiApplication::screenAt(frame.center());
    if (!on) on = screen();
    if (!on) return false;
    const QRect fitted = fitted_frame(frame, on->availableGeometry());
    if (fitted == frame) return false;
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    setGeometry(fitted.marginsRemoved(margins));
    // Asked again while the window manager catches up: said once.
    if (fitted == last_fit_) return true;
    last_fit_ = fitted;
    log::out("🪟 Window '" + label_ + "' kept on its screen: " + std::to_string(fitted.width()) + "x" +
             std::to_string(fitted.height()) + " at (" + std::to_string(fitted.x()) + ", " +
             std::to_string(fitted.y()) + ")");
    return true;
}

void WebWindow::load(const QUrl& url) {
    url_ = url;
    render_gone_ = false;
    page_->load(url);
}

void WebWindow::reload_page() {
    log::out("🔄 Loading the page of window '" + label_ + "' again");
    load(url_);
}

// A page whose render process ended shows nothing and answers nothing until it
// is loaded again; the handlers may hold that back for a while.
void WebWindow::page_lost(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
    render_gone_ = true;
    if (lifetime_ == Lifetime::run_ending) return;
    const char* how = status == QWebEnginePage::NormalTerminationStatus     ? "ended"
                      : status == QWebEnginePage::AbnormalTerminationStatus ? "ended abnormally"
                      : status == QWebEnginePage::CrashedTerminationStatus  ? "crashed"
                                                                            : "was killed";
    log::out("⚠️ The page of window '" + label_ + "' lost its render process (it " + how + ", exit code " +
             std::to_string(exit_code) + ")");
    if (lifetime_ == Lifetime::destroying) return;
    WindowEvent window_event(WindowEvent::Kind::PageLost);
    for (const auto& handler : own_handlers_) handler(window_event);
    if (on_event_) on_event_(label_, window_event);
    if (!window_event.reload_deferred()) reload_page();
}

void WebWindow::show_when_ready(std::chrono::milliseconds limit) {
    show_pending_ = true;
    connect(page_, &QWebEnginePage::loadFinished, this, &WebWindow::show_if_pending);
    QTimer::singleShot(limit, this, &WebWindow::show_if_pending);
}

void WebWindow::show_if_pending() {
    if (show_pending_) show();
}

void WebWindow::setVisible(bool visible) {
    show_pending_ = false;
    QWidget::setVisible(visible);
}

void WebWindow::destroy_now() {
    lifetime_ = Lifetime::destroying;
    close();
    deleteLater();
}

bool WebWindow::event(QEvent* event) {
    // The web view makes Qt replace the native window (its surface changes),
    // so the state goes on each new one.
    if (event->type() == QEvent::WinIdChange && skip_taskbar_ && internalWinId()) keep_out_of_taskbar(*this);
    if (event->type() == QEvent::WinIdChange && windowHandle()) windowHandle()->installEventFilter(this);
    if (event->type() == QEvent::WindowStateChange) follow_minimized();
    if (keeps_on_screen_ && event->type() == QEvent::Show) {
        last_fit_ = QRect();
        keep_on_screen();
        frame_checks_ = 0;
        inside_checks_ = 0;
        frame_watch_.start();
    }
    return QWidget::event(event);
}

// The web engine stops a page's frames when its view is hidden, not when the
// window is minimized: the page's animations would go on, each frame a redraw of
// the whole view, in a window nobody sees. The view is hidden while the window
// is minimized and off the screen (without a window manager a minimized window
// stays on it).
void WebWindow::follow_minimized() {
    const bool away = isVisible() && isMinimized() && windowHandle() && !windowHandle()->isExposed();
    if (away == view_put_away_) return;
    view_put_away_ = away;
    view_->setVisible(!away);
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) follow_minimized();
    if (watched == view_ && event->type() == QEvent::ChildPolished) {
        if (auto* part = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            part->setFocusPolicy(Qt::NoFocus);
    }
    return QWidget::eventFilter(watched, event);
}

void WebWindow::closeEvent(QCloseEvent* event) {
    if (lifetime_ == Lifetime::destroying) {
        event->accept();
        return;
    }
    WindowEvent window_event(WindowEvent::Kind::CloseRequested);
    for (const auto& handler : own_handlers_) handler(window_event);
    if (on_event_) on_event_(label_, window_event);
    if (window_event.close_prevented()) {
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

}  // namespace dorva::shell::qt
