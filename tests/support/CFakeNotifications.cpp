#include "CFakeNotifications.h"

namespace {
const QString kConnection = QStringLiteral("kelmora-fake-notifications");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// A connection of its own: the program's calls travel through the bus daemon as they do to
// a real service.
CFakeNotifications::CFakeNotifications()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{
}

CFakeNotifications::~CFakeNotifications()
{
    m_bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(kConnection);
}

bool CFakeNotifications::serve()
{
    return m_bus.isConnected() && m_bus.registerService(kService) &&
           m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots |
                                    QDBusConnection::ExportAllSignals);
}

QStringList CFakeNotifications::bodies() const
{
    QStringList bodies;
    for (const Shown &shown : m_shown)
        bodies << shown.body;
    return bodies;
}

uint CFakeNotifications::Notify(const QString &, uint, const QString &, const QString &summary,
                                const QString &body, const QStringList &actions,
                                const QVariantMap &, int)
{
    // Ids from 1 up, never 0, as the service hands them out.
    const uint id = uint(m_shown.size()) + 1;
    m_shown.append({summary, body, actions, id});
    return id;
}
