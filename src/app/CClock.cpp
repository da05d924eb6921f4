#include "CClock.h"

#include <atomic>

namespace {
// Both threads read the clock (the log stamps every line); the shift is one atomic value.
std::atomic<qint64> g_shiftMs{0};
} // namespace

QDateTime CClock::now()
{
    return QDateTime::currentDateTime().addMSecs(g_shiftMs.load());
}

void CClock::shiftTo(const QDateTime &when)
{
    g_shiftMs = when.isValid() ? QDateTime::currentDateTime().msecsTo(when) : 0;
}
