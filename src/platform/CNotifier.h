#pragma once

#include <QDBusConnection>
#include <QString>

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
};
