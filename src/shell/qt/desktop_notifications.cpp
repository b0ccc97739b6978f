#include "shell/qt/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "common/log.h"
#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
// The service's own default for how long a notification stays.
constexpr int kServiceDefaultTimeout = -1;
}  // namespace

DesktopNotifications::DesktopNotifications(QString app_name, std::function<bool(const QString&)> tray_message,
                                           QObject* parent)
    : QObject(parent), app_name_(std::move(app_name)), tray_message_(std::move(tray_message)) {}

void DesktopNotifications::show(const std::string& text) {
    // The bus connection and the tray icon belong to the GUI thread; the caller never waits.
    post_to_gui([this, text = QString::fromStdString(text)] { show_on_gui(text); });
}

void DesktopNotifications::show_on_gui(const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        show_on_tray(text, "no session bus");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    call << app_name_ << uint(0) << QString() << app_name_ << text << QStringList() << QVariantMap()
         << kServiceDefaultTimeout;
    // Asked without waiting: a service that is slow to answer never holds the GUI thread.
    // One that is not there (no owner and none to start) answers with an error at once.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, text](QDBusPendingCallWatcher* done) {
        QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            show_on_tray(text, reply.error().message());
        } else {
            log::out("🔔 Notification shown by the notification service (id " + std::to_string(reply.value()) + ")");
        }
        done->deleteLater();
    });
}

void DesktopNotifications::show_on_tray(const QString& text, const QString& why) {
    if (tray_message_ && tray_message_(text)) {
        log::out("🔔 Notification shown on the tray icon (no notification service: " + why.toStdString() + ")");
    } else {
        log::out("⚠️ Notification not shown: no notification service (" + why.toStdString() + ") and no tray");
    }
}

}  // namespace dorva::shell::qt
