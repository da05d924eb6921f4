#include "CNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The one action a notification of ours offers.
const QString kActionKey = QStringLiteral("kelmora-action");
// A service that does not answer in this time has not shown the notification.
constexpr int kReplyTimeoutMs = 10000;
const QString kBodyMarkup = QStringLiteral("body-markup");

// The actions of the notifications shown on one bus connection, by the id the service gave
// them, until the user invokes one or the notification closes.
class ActionListener : public QObject
{
    Q_OBJECT

public:
    static ActionListener *on(const QDBusConnection &bus)
    {
        static QHash<QString, QPointer<ActionListener>> listeners;
        QPointer<ActionListener> &listener = listeners[bus.name()];
        if (!listener) {
            listener = new ActionListener;
            QDBusConnection connection(bus);
            connection.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), listener,
                               SLOT(actionInvoked(uint, QString)));
            connection.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"),
                               listener, SLOT(notificationClosed(uint, uint)));
        }
        return listener;
    }
    void add(uint id, const std::function<void()> &invoked) { m_actions.insert(id, invoked); }

public slots:
    void actionInvoked(uint id, const QString &key)
    {
        if (key != kActionKey)
            return;
        const std::function<void()> invoked = m_actions.take(id);
        if (invoked)
            invoked();
    }
    void notificationClosed(uint id, uint) { m_actions.remove(id); }

private:
    QHash<uint, std::function<void()>> m_actions;
};

void show(const QString &summary, const QString &body, const QStringList &actions,
          const std::function<void()> &invoked, ActionListener *listener,
          const QDBusConnection &bus, const QString &text);

void send(const QString &summary, const QString &body, const QString &actionLabel,
          const std::function<void()> &invoked, const QDBusConnection &bus)
{
    const QString text = summary + QLatin1Char(' ') + body;
    if (!bus.isConnected()) {
        qDebug().noquote() << QStringLiteral("没有桌面会话总线,通知未显示:") + text;
        emit CNotifier::watch()->unavailable(QStringLiteral("没有桌面会话总线"));
        return;
    }
    // Listening before the notification exists: the user can answer it as soon as it shows.
    ActionListener *listener = invoked ? ActionListener::on(bus) : nullptr;
    QStringList actions;
    if (invoked)
        actions << kActionKey << actionLabel;
    // The body is text of the shop's (titles, reasons): a service that reads markup in bodies
    // gets it escaped, so that it shows as written and never loads an image or a link.
    // Asked each time, without waiting: the answer comes back through the event loop.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                            QStringLiteral("GetCapabilities"));
    auto *asking = new QDBusPendingCallWatcher(bus.asyncCall(ask, kReplyTimeoutMs));
    QObject::connect(
        asking, &QDBusPendingCallWatcher::finished, asking,
        [summary, body, actions, invoked, bus, text,
         listener = QPointer<ActionListener>(listener)](QDBusPendingCallWatcher *answered) {
            const QDBusPendingReply<QStringList> capabilities = *answered;
            answered->deleteLater();
            // Without an answer, as most services do: markup read.
            const bool markup =
                capabilities.isError() || capabilities.value().contains(kBodyMarkup);
            show(summary, markup ? body.toHtmlEscaped() : body, actions, invoked, listener, bus,
                 text);
        });
}

void show(const QString &summary, const QString &body, const QStringList &actions,
          const std::function<void()> &invoked, ActionListener *listener,
          const QDBusConnection &bus, const QString &text)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Application name, no notification to replace, no icon, summary, body, the actions as
    // pairs of key and label, no hints, the server's own display time.
    call << QStringLiteral("Kelmora") << uint(0) << QString() << summary << body << actions
         << QVariantMap() << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [text, invoked, listener = QPointer<ActionListener>(listener)](
                         QDBusPendingCallWatcher *finished) {
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             qDebug().noquote() << QStringLiteral("桌面通知未显示(") +
                                                       reply.error().message() +
                                                       QStringLiteral("):") + text;
                             emit CNotifier::watch()->unavailable(reply.error().message());
                         } else if (listener) {
                             listener->add(reply.value(), invoked);
                         }
                         finished->deleteLater();
                     });
}
} // namespace

CNotifierWatch *CNotifier::watch()
{
    static CNotifierWatch watch;
    return &watch;
}

void CNotifier::notify(const QString &summary, const QString &body)
{
    notify(summary, body, QDBusConnection::sessionBus());
}

void CNotifier::notify(const QString &summary, const QString &body, const QDBusConnection &bus)
{
    send(summary, body, QString(), {}, bus);
}

void CNotifier::notify(const QString &summary, const QString &body, const QString &actionLabel,
                       const std::function<void()> &invoked)
{
    notify(summary, body, actionLabel, invoked, QDBusConnection::sessionBus());
}

void CNotifier::notify(const QString &summary, const QString &body, const QString &actionLabel,
                       const std::function<void()> &invoked, const QDBusConnection &bus)
{
    send(summary, body, actionLabel, invoked, bus);
}

#include "CNotifier.moc"
