// Test tool: another X client with a text field that has the keyboard focus,
// for the paste tests. Usage: text_field_client TITLE [CLASS]. Prints
// "ready WINDOW-ID" once shown, then "text HEX" (the field's UTF-8 as hex)
// after every change and "focus lost" when the field loses the focus.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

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
    // The window's class comes from the application's name.
    if (argc > 2) QCoreApplication::setApplicationName(QString::fromUtf8(argv[2]));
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
    QTimer::singleShot(300, [&] { say("ready " + QByteArray::number(static_cast<qulonglong>(field.winId()))); });
    return app.exec();
}
