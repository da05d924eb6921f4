#include "CFakeScreenSaver.h"

namespace {
const QString kConnection = QStringLiteral("kelmora-fake-screensaver");
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
// Cookies that no counting from 0 or 1 would guess.
constexpr uint kFirstCookie = 7001;
} // namespace

// A connection of its own: the program's calls travel through the bus daemon as they do to
// a real service.
CFakeScreenSaver::CFakeScreenSaver()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{
}

CFakeScreenSaver::~CFakeScreenSaver()
{
    if (!m_path.isEmpty())
        m_bus.unregisterObject(m_path);
    m_bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(kConnection);
}

bool CFakeScreenSaver::serve(const QString &path)
{
    m_path = path;
    return m_bus.isConnected() && m_bus.registerService(kService) &&
           m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
}

uint CFakeScreenSaver::Inhibit(const QString &applicationName, const QString &reason)
{
    const uint cookie = kFirstCookie + uint(m_inhibited.size()) * 13;
    m_inhibited.append({applicationName, reason, cookie});
    return cookie;
}

void CFakeScreenSaver::UnInhibit(uint cookie)
{
    m_released.append(cookie);
}
