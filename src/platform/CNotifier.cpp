#include "CNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// A service that does not answer in this time has not shown the notification.
constexpr int kReplyTimeoutMs = 10000;
} // namespace

void CNotifier::notify(const QString &summary, const QString &body)
{
    notify(summary, body, QDBusConnection::sessionBus());
}

void CNotifier::notify(const QString &summary, const QString &body, const QDBusConnection &bus)
{
    const QString text = summary + QLatin1Char(' ') + body;
    if (!bus.isConnected()) {
        qDebug().noquote() << QStringLiteral("没有桌面会话总线,通知未显示:") + text;
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Application name, no notification to replace, no icon, summary, body, no actions, no
    // hints, the server's own display time.
    call << QStringLiteral("Kelmora") << uint(0) << QString() << summary << body << QStringList()
         << QVariantMap() << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [text](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             qDebug().noquote() << QStringLiteral("桌面通知未显示(") +
                                                       finished->error().message() +
                                                       QStringLiteral("):") + text;
                         finished->deleteLater();
                     });
}
