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

class QtClipboardOwner : public os::ClipboardOwner {
public:
    Status set_text(std::string_view utf8_text) override {
        QString text = QString::fromUtf8(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
        auto done = run_on_gui_within(kGuiBound, [text]() -> bool {
            QClipboard* c = clipboard();
            if (!c) return false;
            c->setText(text, QClipboard::Clipboard);
            return c->ownsClipboard();
        });
        if (!done) return Status::fail("the GUI thread did not answer in time");
        return *done ? Status::ok() : Status::fail("the clipboard could not be taken");
    }

    Status clear() override {
        auto done = run_on_gui_within(kGuiBound, []() -> bool {
            QClipboard* c = clipboard();
            if (!c) return false;
            c->clear(QClipboard::Clipboard);
            return true;
        });
        if (!done) return Status::fail("the GUI thread did not answer in time");
        return *done ? Status::ok() : Status::fail("the clipboard cannot be reached");
    }
};

}  // namespace

std::unique_ptr<os::ClipboardOwner> make_qt_clipboard_owner() { return std::make_unique<QtClipboardOwner>(); }

}  // namespace dorva::shell::qt
