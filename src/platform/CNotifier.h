#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Says when a notification could not be shown (no session bus, no service, a refusal), so
// that the window can tell the user the tip line is all there is.
class CNotifierWatch : public QObject
{
    Q_OBJECT

signals:
    void unavailable(const QString &why);
};

// Desktop notifications through the freedesktop notification service on the session bus: a
// long run that ends or stops tells a user who is not watching. Without a bus or a service
// nothing is shown, and the log says so. Never waits for the service.
class CNotifier
{
public:
    CNotifier() = delete;

    // Says when a notification could not be shown.
    static CNotifierWatch *watch();

    // On the user's session bus.
    static void notify(const QString &summary, const QString &body);
    static void notify(const QString &summary, const QString &body, const QDBusConnection &bus);

    // With a button: `invoked` runs (on the thread that asked, which runs an event loop) when
    // the user presses it, matched by the notification's id; never when the notification
    // closes otherwise or the service shows no buttons.
    static void notify(const QString &summary, const QString &body, const QString &actionLabel,
                       const std::function<void()> &invoked);
    static void notify(const QString &summary, const QString &body, const QString &actionLabel,
                       const std::function<void()> &invoked, const QDBusConnection &bus);
};
