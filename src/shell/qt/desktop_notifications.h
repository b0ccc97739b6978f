#pragma once
// Notifications through the session's notification service
// (org.freedesktop.Notifications on the session bus); where none answers,
// through the tray icon's own message.
#include <QObject>
#include <QString>
#include <functional>

#include "shell/notifications.h"

namespace dorva::shell::qt {

class DesktopNotifications : public QObject, public Notifications {
public:
    // `tray_message` shows the text on the tray icon, false when there is no tray to show it.
    DesktopNotifications(QString app_name, std::function<bool(const QString&)> tray_message, QObject* parent);
    void show(const std::string& text) override;

private:
    void show_on_gui(const QString& text);
    void show_on_tray(const QString& text, const QString& why);

    QString app_name_;
    std::function<bool(const QString&)> tray_message_;
};

}  // namespace dorva::shell::qt
