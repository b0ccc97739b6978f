// Dialogs for the page, opened without a nested event loop: the call is
// answered when the user closes the dialog, and every other call of the page
// is served meanwhile.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "common/command_args.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/shell_plugins.h"

namespace dorva::shell::qt {

namespace {

QString optional_text(const args::Reader& in, const char* key) {
    auto v = in.optional_text(key);
    return v ? QString::fromStdString(*v) : QString();
}

// [{name, extensions}] -> "Name (*.a *.b);;..."
QString filter_arg(const args::Reader& in, const char* key) {
    const ordered_json* list = in.optional_list(key);
    if (!list) return {};
    QStringList parts;
    for (const ordered_json& f : *list) {
        auto name = f.is_object() ? f.find("name") : f.end();
        auto extensions = f.is_object() ? f.find("extensions") : f.end();
        if (!f.is_object() || name == f.end() || !name->is_string() || extensions == f.end() || !extensions->is_array())
            in.fail(key, "expected a list of {name, extensions} objects");
        QStringList patterns;
        for (const ordered_json& ext : *extensions) {
            if (!ext.is_string()) in.fail(key, "expected the extensions as a list of strings");
            patterns << "*." + QString::fromStdString(ext.get<std::string>());
        }
        parts << QString("%1 (%2)").arg(QString::fromStdString(name->get<std::string>()), patterns.join(' '));
    }
    return parts.join(";;");
}

QString title_or_product(const QString& title, const QtShell& shell) {
    return title.isEmpty() ? QString::fromStdString(shell.context().product_name) : title;
}

// Opens the dialog; the call is answered from its finished signal. One that
// comes while the user works in another program (a question after a monitor
// change, say) appears without taking the keyboard, so what they type goes on
// to their own window and a click answers it. It is then not modal either:
// Qt activates a modal window when it maps it.
void open_dialog(QDialog* dialog) {
    if (QApplication::activeWindow()) return dialog->open();
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->setWindowModality(Qt::NonModal);  // a message box is modal from its start
    dialog->show();
}

// Opens a file dialog; its answer is the picked path(s), or null when cancelled.
void open_file_dialog(QtShell& shell, QFileDialog* dialog, bool many, const PluginReply& reply) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QFileDialog> guard(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog, [&shell, guard, many, reply](int result) {
        QStringList picked = result == QDialog::Accepted && guard ? guard->selectedFiles() : QStringList();
        if (picked.isEmpty()) return reply(CommandReply::success(nullptr));
        for (const QString& p : picked) shell.allow_path(p);
        if (!many) return reply(CommandReply::success(picked.first().toStdString()));
        ordered_json out = ordered_json::array();
        for (const QString& p : picked) out.push_back(p.toStdString());
        reply(CommandReply::success(std::move(out)));
    });
    open_dialog(dialog);
}

void open_message_box(QMessageBox* box, bool answers_yes_no, const PluginReply& reply) {
    // The page's text as it is: rich text would render its markup and load
    // the local files its images name.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMessageBox> guard(box);
    QObject::connect(box, &QDialog::finished, box, [guard, answers_yes_no, reply](int) {
        if (!answers_yes_no) return reply(CommandReply::success(nullptr));
        auto button = guard ? guard->standardButton(guard->clickedButton()) : QMessageBox::NoButton;
        reply(CommandReply::success(button == QMessageBox::Yes || button == QMessageBox::Ok));
    });
    open_dialog(box);
}

}  // namespace

void dialog_call(QtShell& shell, const std::string& command, const std::string& op, const ordered_json& args,
                 QWidget* parent, PluginReply reply) {
    args::Reader in(command, args);
    if (op == "open" || op == "save") {
        QString title = optional_text(in, "title");
        QString start = optional_text(in, "defaultPath");
        bool directory = op == "open" && in.optional_boolean("directory").value_or(false);
        bool multiple = op == "open" && in.optional_boolean("multiple").value_or(false);
        QString filters = filter_arg(in, "filters");
        auto* dialog = new QFileDialog(parent, title, start, filters);
        if (op == "save") {
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
        } else if (directory) {
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
        } else {
            dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
        return open_file_dialog(shell, dialog, multiple && !directory, reply);
    }
    if (op == "ask" || op == "confirm" || op == "message") {
        QString message = QString::fromStdString(in.text("message"));
        QString title = title_or_product(optional_text(in, "title"), shell);
        if (op == "message") {
            return open_message_box(new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, parent),
                                    false, reply);
        }
        auto buttons = op == "ask" ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel;
        return open_message_box(new QMessageBox(QMessageBox::Question, title, message, buttons, parent), true, reply);
    }
    reply(CommandReply::failure("Unknown dialog operation: " + op));
}

}  // namespace dorva::shell::qt
