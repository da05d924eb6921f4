#include "CDesktopServices.h"

#include "x11/CX11DesktopServices.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_instanceMutex;
std::unique_ptr<CDesktopServices> g_instance;
} // namespace

CDesktopServices::~CDesktopServices() = default;

CDesktopServices *CDesktopServices::instance()
{
    QMutexLocker locker(&g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CX11DesktopServices>();
    return g_instance.get();
}

void CDesktopServices::setInstance(std::unique_ptr<CDesktopServices> services)
{
    QMutexLocker locker(&g_instanceMutex);
    g_instance = std::move(services);
}
