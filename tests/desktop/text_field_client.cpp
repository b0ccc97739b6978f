// Test tool: another X client with a text field that has the keyboard focus,
// for the paste tests. Usage: text_field_client TITLE [CLASS] (CLASS becomes
// the class part of WM_CLASS exactly as given). Prints
// "ready WINDOW-ID" once shown, then "text HEX" (the field's UTF-8 as hex)
// after every change and "focus lost" when the field loses the focus.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_field_client TITLE [CLASS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QString::fromUtf8(argv[1]));
    field.resize(400, 40);
    field.move(100, 600);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say("text " + text.toUtf8().toHex()); });
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget* old, QWidget*) {
        if (old == &field) say("focus lost");
    });
    field.show();
    if (argc > 2) {
        // Qt capitalises the class it sets; a word processor's is lower case.
        auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        XClassHint hint{const_cast<char*>("text_field_client"), argv[2]};
        XSetClassHint(x11->display(), static_cast<Window>(field.winId()), &hint);
        XFlush(x11->display());
    }
    QTimer::singleShot(300, [&] { say("ready " + QByteArray::number(static_cast<qulonglong>(field.winId()))); });
    return app.exec();
}
