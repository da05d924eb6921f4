#include "CLocalWait.h"

#include <atomic>

namespace {
// Waits ended by the application's quitting, since the start of the run.
std::atomic<int> g_interruptions{0};
} // namespace

CLocalWait::CLocalWait(int timeoutMs, QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(qMax(1, timeoutMs));
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_loop.quit();
    });
}

void CLocalWait::finish()
{
    m_finished = true;
    m_deadline.stop();
    m_loop.quit();
}

CLocalWait::Outcome CLocalWait::exec()
{
    if (!m_finished) {
        m_deadline.start();
        // Ends by finish(), by the deadline, or by the application's exit, which ends every
        // running loop and makes every new one return at once.
        m_loop.exec();
        m_deadline.stop();
    }
    if (m_finished)
        return Outcome::Finished;
    if (m_timedOut)
        return Outcome::TimedOut;
    ++g_interruptions;
    return Outcome::Interrupted;
}

CLocalWait::QuitCheck::QuitCheck() : m_start(g_interruptions.load()) {}

bool CLocalWait::QuitCheck::quitting() const
{
    return g_interruptions.load() != m_start;
}
