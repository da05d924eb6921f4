/*
 * Keeps the process-wide backend and the callbacks for lost key grabs, each behind its own mutex,
 * and picks the Qt platform from environment variables. That pick has to be applied before the
 * application object exists, since Qt reads QT_QPA_PLATFORM while constructing it.
 */
#include "CDesktopServices.h"

#include "x11/CX11DesktopServices.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_instanceMutex;
std::unique_ptr<CDesktopServices> g_instance;
QMutex g_lostMutex;
QHash<quint64, std::function<void(const QString &)>> g_lost;

bool isWaylandSession(const QProcessEnvironment &environment)
{
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}
} // namespace

CDesktopServices::~CDesktopServices() = default;

CDesktopServices *CDesktopServices::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CX11DesktopServices>();
    // The caller borrows the pointer beyond the lock; a later setInstance destroys the object it
    // points to.
    return g_instance.get();
}

void CDesktopServices::setInstance(std::unique_ptr<CDesktopServices> services)
{
    QMutexLocker locker(&g_instanceMutex);
    // The old backend is destroyed with the mutex held, so its destructor must not call
    // instance(), which would deadlock.
    g_instance = std::move(services);
}

void CDesktopServices::onGlobalKeyLost(quint64 grab,
                                       const std::function<void(const QString &)> &lost)
{
    QMutexLocker locker(&g_lostMutex);
    if (lost)
        g_lost.insert(grab, lost);
    else
        g_lost.remove(grab);
}

void CDesktopServices::globalKeyLost(quint64 grab, const QString &why)
{
    QMutexLocker locker(&g_lostMutex);
    // Taking the entry out makes a second report, or an unknown grab, yield an empty function that
    // is not called.
    const auto lost = g_lost.take(grab);
    locker.unlock();
    // Outside the lock: the one told may forget or take other grabs.
    if (lost)
        lost(why);
}

QString CDesktopServices::qtPlatformFor(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
        !isWaylandSession(environment) || environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    // For example, WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 and no QT_QPA_PLATFORM gets here.
    return QStringLiteral("xcb");
}

QString CDesktopServices::prepareQtPlatform()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString platform = qtPlatformFor(environment);
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
        return QStringLiteral("Wayland 会话: 通过 XWayland 使用 X11 (QT_QPA_PLATFORM=%1)")
            .arg(platform);
    }
    // An empty choice has several causes; only a Wayland session lacking both variables earns the
    // warning.
    if (isWaylandSession(environment) && environment.value(QStringLiteral("DISPLAY")).isEmpty() &&
        environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return QStringLiteral("Wayland 会话没有 XWayland (DISPLAY 未设置): 程序无法点击和截屏");
    return {};
}
