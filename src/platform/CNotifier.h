#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

// Desktop notifications through the freedesktop notification service on the session bus: a
// long run that ends or stops tells a user who is not watching. Without a bus or a service
// nothing is shown, and the log says so. Never waits for the service.
class CNotifier
{
public:
    CNotifier() = delete;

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
