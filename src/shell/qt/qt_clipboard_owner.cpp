#include "shell/qt/qt_clipboard_owner.h"

#include <QClipboard>
#include <QGuiApplication>

#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

namespace {

// The GUI thread answers within a frame or two; longer means it is stuck.
constexpr std::chrono::milliseconds kGuiBound{2000};

QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

Status unanswered() { return Status::fail("the GUI thread did not answer in time"); }

class QtClipboardOwner : public os::ClipboardOwner {
public:
    Status set_text(std::string_view utf8_text) override {
        if (!QCoreApplication::instance()) return Status::fail("the clipboard cannot be reached");
        QString text = QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
        return run_on_gui(
            [&text]() -> Status {
                QClipboard* c = clipboard();
                if (!c) return Status::fail("the clipboard cannot be reached");
                c->setText(text, QClipboard::Clipboard);
                return c->ownsClipboard() ? Status::ok() : Status::fail("the clipboard could not be taken");
            },
            unanswered(), kGuiBound);
    }

    Status clear() override {
        if (!QCoreApplication::instance()) return Status::fail("the clipboard cannot be reached");
        return run_on_gui(
            []() -> Status {
                QClipboard* c = clipboard();
                if (!c) return Status::fail("the clipboard cannot be reached");
                c->clear(QClipboard::Clipboard);
                return Status::ok();
            },
            unanswered(), kGuiBound);
    }
};

}  // namespace

std::unique_ptr<os::ClipboardOwner> make_qt_clipboard_owner() { return std::make_unique<QtClipboardOwner>(); }

}  // namespace dorva::shell::qt
