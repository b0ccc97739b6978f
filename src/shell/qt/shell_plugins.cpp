/*
 * Carries out the plugin commands of a page: dialogs, file access, window operations and events.
 * handle_plugin_call splits the command into group and operation, asks the app context whether the
 * calling window may use it, and hands it to the function for that group; the outcome, good or
 * bad, goes back as a CommandReply. Dialogs and file access are tied together through the shell: a
 * path picked in an open or save dialog is recorded there, and fs_call turns down a path the shell
 * does not allow. Widgets are used directly, so all of it belongs on the GUI thread.
 */
#include "shell/qt/shell_plugins.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

#include "shell/qt/qt_shell.h"
#include "shell/qt/screens.h"
#include "shell/qt/web_window.h"

namespace dorva::shell::qt {

namespace {

// A missing key and a value of another type both give the fallback, so a malformed argument is
// treated like an absent one.
QString text_arg(const json& args, const char* key, const QString& fallback = {}) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

// Only a real JSON true counts; a number or the text "true" gives false.
bool bool_arg(const json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// [{name, extensions}] -> "Name (*.a *.b);;..."
QString filter_arg(const json& args) {
    // A filter named Images with the extensions png and jpg becomes "Images (*.png *.jpg)".
    // Entries that are not objects are skipped, and one without a name is called Files.
    QStringList parts;
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) return {};
    for (const json& f : *it) {
        if (!f.is_object()) continue;
        QStringList patterns;
        if (auto e = f.find("extensions"); e != f.end() && e->is_array())
            for (const json& ext : *e)
                if (ext.is_string()) patterns << "*." + QString::fromStdString(ext.get<std::string>());
        parts << QString("%1 (%2)").arg(text_arg(f, "name", "Files"), patterns.join(' '));
    }
    return parts.join(";;");
}

// The monitor in physical pixels, as the shell's screen list has it.
json monitor_json(const QScreen* s) {
    // Qt gives a null screen for a point outside every screen, for instance; the page then
    // receives JSON null.
    if (!s) return nullptr;
    const Screen screen = screen_of(*s);
    return {{"name", screen.name},
            {"position", {{"x", screen.x}, {"y", screen.y}}},
            {"size", {{"width", screen.width}, {"height", screen.height}}},
            {"scaleFactor", screen.scale_factor}};
}

// Each dialog blocks here until the user answers, while Qt runs a nested event loop. A cancelled
// file dialog is a success with null, not a failure, so the page can tell it from an error.
CommandReply dialog_call(QtShell& shell, const std::string& op, const json& args, QWidget* parent) {
    QString title = text_arg(args, "title");
    if (op == "open") {
        QString start = text_arg(args, "defaultPath");
        if (bool_arg(args, "directory")) {
            QString dir = QFileDialog::getExistingDirectory(parent, title, start);
            if (dir.isEmpty()) return CommandReply::success(nullptr);
            // The choice must be recorded before the reply goes out, since the page may use the
            // path in its next file call.
            shell.allow_path(dir);
            return CommandReply::success(dir.toStdString());
        }
        if (bool_arg(args, "multiple")) {
            QStringList files = QFileDialog::getOpenFileNames(parent, title, start, filter_arg(args));
            if (files.isEmpty()) return CommandReply::success(nullptr);
            json out = json::array();
            for (const QString& f : files) {
                // Each picked file is allowed by itself; the folder that holds them is not passed
                // on.
                shell.allow_path(f);
                out.push_back(f.toStdString());
            }
            return CommandReply::success(out);
        }
        QString file = QFileDialog::getOpenFileName(parent, title, start, filter_arg(args));
        if (file.isEmpty()) return CommandReply::success(nullptr);
        shell.allow_path(file);
        return CommandReply::success(file.toStdString());
    }
    if (op == "save") {
        QString file = QFileDialog::getSaveFileName(parent, title, text_arg(args, "defaultPath"), filter_arg(args));
        if (file.isEmpty()) return CommandReply::success(nullptr);
        // The file need not exist yet: allowing its path is what lets a later write_text_file
        // create it.
        shell.allow_path(file);
        return CommandReply::success(file.toStdString());
    }
    QString message = text_arg(args, "message");
    if (op == "ask" || op == "confirm") {
        auto buttons = op == "ask" ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel;
        auto answer = QMessageBox::question(parent, title.isEmpty() ? "Dorvalint" : title, message, buttons);
        // Yes and Ok give true. Closing the box counts as No or Cancel, so it gives false.
        return CommandReply::success(answer == QMessageBox::Yes || answer == QMessageBox::Ok);
    }
    if (op == "message") {
        QMessageBox::information(parent, title.isEmpty() ? "Dorvalint" : title, message);
        return CommandReply::success(nullptr);
    }
    return CommandReply::failure("Unknown dialog operation: " + op);
}

// The path is checked once, ahead of the operations, so even "exists" reveals nothing about a path
// that is not allowed. A new operation belongs below that check.
CommandReply fs_call(QtShell& shell, const std::string& op, const json& args) {
    QString path = text_arg(args, "path");
    if (path.isEmpty()) return CommandReply::failure("A path is required");
    if (!shell.path_allowed(path)) return CommandReply::failure("forbidden path: " + path.toStdString());
    if (op == "exists") return CommandReply::success(QFileInfo::exists(path));
    if (op == "mkdir") {
        // mkpath also creates missing parents and succeeds when the folder is already there; mkdir
        // needs the parent and fails on an existing folder.
        bool ok = bool_arg(args, "recursive") ? QDir().mkpath(path) : QDir().mkdir(path);
        return ok ? CommandReply::success(nullptr) : CommandReply::failure("Could not create folder " + path.toStdString());
    }
    if (op == "read_text_file") {
        // Opened without the text flag, so line endings reach the page as they are in the file.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return CommandReply::failure("Could not read " + path.toStdString() + ": " + f.errorString().toStdString());
        return CommandReply::success(f.readAll().toStdString());
    }
    if (op == "write_text_file") {
        auto it = args.find("contents");
        // Checked before the file is opened, because opening truncates it and a bad call would
        // otherwise wipe the old contents.
        if (it == args.end() || !it->is_string()) return CommandReply::failure("The contents must be a text");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return CommandReply::failure("Could not write " + path.toStdString() + ": " + f.errorString().toStdString());
        QByteArray bytes = QByteArray::fromStdString(it->get<std::string>());
        // The comparison is in UTF-8 bytes, not characters; write returns -1 on an error, which
        // also differs from the size.
        if (f.write(bytes) != bytes.size()) return CommandReply::failure("Could not write all of " + path.toStdString());
        return CommandReply::success(nullptr);
    }
    return CommandReply::failure("Unknown file operation: " + op);
}

// An operation acts on the window named by "label", or on the calling window when none is given.
// The queries that need no window come first, so they work even when the label matches nothing.
CommandReply window_call(QtShell& shell, const std::string& caller, const std::string& op, const json& args) {
    std::string label = text_arg(args, "label", QString::fromStdString(caller)).toStdString();
    if (op == "get_all_windows") {
        json out = json::array();
        for (const auto& l : shell.window_labels()) out.push_back(l);
        return CommandReply::success(out);
    }
    if (op == "primary_monitor") return CommandReply::success(monitor_json(QGuiApplication::primaryScreen()));
    if (op == "available_monitors") {
        json out = json::array();
        for (QScreen* s : QGuiApplication::screens()) out.push_back(monitor_json(s));
        return CommandReply::success(out);
    }
    if (op == "cursor_position") {
        QPoint p = QCursor::pos();
        return CommandReply::success({{"x", p.x()}, {"y", p.y()}});
    }
    if (op == "monitor_from_point") {
        QPoint p(args.value("x", 0), args.value("y", 0));
        return CommandReply::success(monitor_json(QGuiApplication::screenAt(p)));
    }
    WebWindow* w = shell.find(label);
    // Everything below uses w, so operations on a window have to stay after this check.
    if (!w) return CommandReply::failure("window not found: " + label);
    qreal scale = w->devicePixelRatioF();
    // Lets each operation below fit on one line: the comma runs the action first and then yields
    // the reply, null unless a value is passed.
    auto ok = [](json v = nullptr) { return CommandReply::success(std::move(v)); };
    if (op == "show") return w->show(), ok();
    if (op == "hide") return w->hide(), ok();
    // close() sends a close event that its receiver may refuse, so success here means the request
    // was made, not that the window is gone.
    if (op == "close") return w->close(), ok();
    if (op == "destroy") return shell.destroy_window(label) ? ok() : CommandReply::failure("could not destroy " + label);
    if (op == "is_visible") return ok(w->isVisible());
    if (op == "is_focused") return ok(w->isActiveWindow());
    if (op == "is_minimized") return ok(w->isMinimized());
    if (op == "is_maximized") return ok(w->isMaximized());
    if (op == "is_fullscreen") return ok(w->isFullScreen());
    if (op == "is_decorated") return ok(!(w->windowFlags() & Qt::FramelessWindowHint));
    if (op == "is_always_on_top") return ok(bool(w->windowFlags() & Qt::WindowStaysOnTopHint));
    // A window of fixed size has equal minimum and maximum sizes; any difference leaves room to
    // resize.
    if (op == "is_resizable") return ok(w->minimumSize() != w->maximumSize());
    if (op == "is_enabled") return ok(w->isEnabled());
    if (op == "is_closable" || op == "is_minimizable" || op == "is_maximizable") return ok(true);
    if (op == "title") return ok(w->windowTitle().toStdString());
    if (op == "scale_factor") return ok(scale);
    if (op == "theme") return ok("light");
    if (op == "current_monitor") return ok(monitor_json(w->screen()));
    if (op == "inner_size" || op == "outer_size") {
        QSize s = op == "inner_size" ? w->size() : w->frameGeometry().size();
        // Qt's sizes are logical and the page is given physical ones: a width of 800 at scale 1.5
        // is reported as 1200.
        return ok({{"width", int(s.width() * scale)}, {"height", int(s.height() * scale)}});
    }
    if (op == "inner_position" || op == "outer_position") {
        // geometry() leaves out the window manager's frame, while frameGeometry() includes it.
        QPoint p = op == "inner_position" ? w->geometry().topLeft() : w->frameGeometry().topLeft();
        return ok({{"x", int(p.x() * scale)}, {"y", int(p.y() * scale)}});
    }
    if (op == "set_position") {
        // The reverse of the position queries: a physical x of 300 at scale 1.5 moves the window
        // to logical 200. A missing coordinate counts as 0.
        w->move(int(args.value("x", 0) / scale), int(args.value("y", 0) / scale));
        return ok();
    }
    if (op == "set_size") {
        w->resize(int(args.value("width", w->width()) / scale), int(args.value("height", w->height()) / scale));
        return ok();
    }
    if (op == "internal_toggle_maximize") return (w->isMaximized() ? w->showNormal() : w->showMaximized()), ok();
    if (op == "create") return CommandReply::failure("Pages cannot create windows");
    return CommandReply::failure("Unknown window operation: " + op);
}

}  // namespace

CommandReply handle_plugin_call(QtShell& shell, const std::string& window, const std::string& command,
                                const json& args) {
    // "plugin:GROUP|OPERATION"
    std::string rest = command.substr(std::string("plugin:").size());
    // In "plugin:window|set_size" the bar is at index 6 of the rest, giving group "window" and
    // operation "set_size". The prefix is cut off by length without a check, so callers must pass
    // only commands that start with it.
    auto bar = rest.find('|');
    if (bar == std::string::npos) return CommandReply::failure("Command " + command + " not found");
    std::string group = rest.substr(0, bar);
    std::string op = rest.substr(bar + 1);
    // Asked before any group is looked at, so a new group is covered as long as it is added below.
    if (!shell.context().allows(window, group, op))
        return CommandReply::failure(group + "." + op + " not allowed for window " + window);
    // The calling window becomes the parent, which keeps the dialog in front of it; with a null
    // parent Qt shows a dialog of its own.
    if (group == "dialog") return dialog_call(shell, op, args, shell.find(window));
    if (group == "fs") return fs_call(shell, op, args);
    if (group == "window") return window_call(shell, window, op, args);
    if (group == "event") {
        std::string event = text_arg(args, "event").toStdString();
        // Answered before the event name is checked, and nothing is registered here, so both
        // succeed even without a name.
        if (op == "listen" || op == "unlisten") return CommandReply::success(nullptr);
        if (event.empty()) return CommandReply::failure("An event name is required");
        // An event sent without a payload carries JSON null.
        json payload = args.value("payload", json(nullptr));
        if (op == "emit") {
            (void)shell.emit(event, payload);
            return CommandReply::success(nullptr);
        }
        if (op == "emit_to") {
            shell.emit_to(text_arg(args, "target").toStdString(), event, payload);
            return CommandReply::success(nullptr);
        }
    }
    // Reached by an allowed call whose group has no branch above, and by an event operation that
    // is none of those handled.
    return CommandReply::failure("Command " + command + " not found");
}

}  // namespace dorva::shell::qt
