#include "shell/qt/qt_clipboard_owner.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

namespace {

// The GUI thread answers within a frame or two; longer means it is stuck.
constexpr std::chrono::milliseconds kGuiBound{2000};
// Qt takes a selection over with the time of the last X event it handled; when
// another program took it at a later time the server ignores the take-over.
// Between attempts the GUI thread handles that program's notice, and with it
// the later time.
constexpr int kTakeOverAttempts = 3;
constexpr std::chrono::milliseconds kTakeOverPause{20};

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

Status unanswered() { return Status::fail("the GUI thread did not answer in time"); }
Status not_taken() { return Status::fail("the X server kept another owner of the clipboard"); }

xcb_connection_t* qt_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t selection_atom(xcb_connection_t* connection, os::Selection which) {
    if (which == os::Selection::Primary) return XCB_ATOM_PRIMARY;
    static constexpr char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

// The selection's owner as the X server names it (Qt's own answer is what it
// tried, not what happened); none when it cannot be asked.
std::optional<xcb_window_t> owner_on_server(os::Selection which) {
    xcb_connection_t* connection = qt_connection();
    if (!connection) return std::nullopt;
    xcb_atom_t selection = selection_atom(connection, which);
    if (selection == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return std::nullopt;
    xcb_window_t owner = reply->owner;
    std::free(reply);
    return owner;
}

// Whether the server names a window of Qt's connection, that is of this
// program, as the selection's owner.
bool server_names_us_owner(os::Selection which) {
    auto owner = owner_on_server(which);
    if (!owner || *owner == XCB_NONE) return false;
    const xcb_setup_t* setup = xcb_get_setup(qt_connection());
    return (*owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool server_names_no_owner(os::Selection which) {
    auto owner = owner_on_server(which);
    return owner && *owner == XCB_NONE;
}

// Retried from a thread other than the GUI thread, which handles X events
// between the attempts.
Status on_gui_with_retries(const std::function<Status()>& step) {
    const int attempts = on_gui_thread() ? 1 : kTakeOverAttempts;
    Status done = not_taken();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(kTakeOverPause);
        done = run_on_gui(step, unanswered(), kGuiBound);
        if (done || done.error() != not_taken().error()) return done;
    }
    return done;
}

class QtClipboardOwner : public os::ClipboardOwner {
public:
    Status set_text(std::string_view utf8_text, os::Selection which) override {
        if (!QCoreApplication::instance()) return Status::fail("the clipboard cannot be reached");
        QString text = QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
        const QClipboard::Mode mode = which == os::Selection::Primary ? QClipboard::Selection : QClipboard::Clipboard;
        auto take_over = [&text, mode, which]() -> Status {
            QClipboard* c = clipboard();
            if (!c) return Status::fail("the clipboard cannot be reached");
            c->setText(text, mode);
            return server_names_us_owner(which) ? Status::ok() : not_taken();
        };
        return on_gui_with_retries(take_over);
    }

    Status clear() override {
        if (!QCoreApplication::instance()) return Status::fail("the clipboard cannot be reached");
        // Giving the clipboard up is a take-over by no one, with the same times.
        return on_gui_with_retries([]() -> Status {
            QClipboard* c = clipboard();
            if (!c) return Status::fail("the clipboard cannot be reached");
            c->clear(QClipboard::Clipboard);
            return server_names_no_owner(os::Selection::Clipboard) ? Status::ok() : not_taken();
        });
    }
};

}  // namespace

std::unique_ptr<os::ClipboardOwner> make_qt_clipboard_owner() { return std::make_unique<QtClipboardOwner>(); }

}  // namespace dorva::shell::qt
