#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification service, played on the session bus of the test's own
// dbus-run-session: it records every notification the program shows.
class CFakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString summary;
        QString body;
        // Pairs of action key and label.
        QStringList actions;
        uint id = 0;
    };

    CFakeNotifications();
    ~CFakeNotifications() override;

    // Takes the service's name on the session bus; false without a bus.
    bool serve();
    const QList<Shown> &shown() const { return m_shown; }
    // What the service says it can do; as most desktops, markup in bodies by default.
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }
    // The bodies shown so far.
    QStringList bodies() const;
    // The user presses a notification's button, or the notification closes otherwise.
    void invoke(uint id, const QString &actionKey) { emit ActionInvoked(id, actionKey); }
    void close(uint id) { emit NotificationClosed(id, 2); }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

public slots:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);

private:
    QDBusConnection m_bus;
    QList<Shown> m_shown;
    QStringList m_capabilities = {QStringLiteral("actions"), QStringLiteral("body"),
                                  QStringLiteral("body-markup")};
};
