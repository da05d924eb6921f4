#include "CClickThread.h"

#include "CMouseMove.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

namespace {
constexpr qint64 kSliceMs = 20;
} // namespace

CClickThread::CClickThread() : m_thread(new QThread), m_driver(new CMouseMove)
{
    m_driver->moveToThread(m_thread);
    m_thread->start();
}

CClickThread::~CClickThread()
{
    stop();
}

bool CClickThread::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

bool CClickThread::stop(int timeoutMs)
{
    if (!m_thread)
        return true;
    m_thread->requestInterruption();
    m_thread->quit();
    const QDeadlineTimer deadline(timeoutMs);
    QCoreApplication *app = QCoreApplication::instance();
    const bool onAppThread = app && QThread::currentThread() == app->thread();
    while (!m_thread->wait(QDeadlineTimer(kSliceMs))) {
        if (deadline.hasExpired()) {
            // Deleting what the thread still uses would be worse than leaving it to the exit.
            qDebug().noquote() << QStringLiteral("点击线程未能及时结束");
            return false;
        }
        // A click into the program's own window waits for this thread to deliver it; without
        // this, each would wait for the other.
        if (onAppThread)
            QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
    }
    delete m_driver;
    delete m_thread;
    m_driver = nullptr;
    m_thread = nullptr;
    return true;
}
