/*
 * Runs the blocking pick on a worker thread and brings its results back to the picker's own thread
 * as queued calls. The atomic cancel flag is what both threads share; the thread pointer doubles
 * as the sign that a pick is running.
 */
#include "CPointPicker.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QThread>

CPointPicker::CPointPicker(QObject *parent) : QObject(parent) {}

CPointPicker::~CPointPicker()
{
    if (!m_thread)
        return;
    // The worker uses this object, so it must have ended before the members go.
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
}

bool CPointPicker::start(int timeoutMs)
{
    if (m_thread)
        return false;
    m_cancel = false;
    m_thread = QThread::create([this, timeoutMs] {
        const CDesktopServices::PointPick pick =
            CDesktopServices::instance()->pickScreenPoint(timeoutMs, m_cancel, [this] {
                // Queued, so the signal is emitted on the picker's thread, not the worker's.
                QMetaObject::invokeMethod(
                    this, [this] { emit sigGrabbed(); }, Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            this, [this, pick] { finish(pick); }, Qt::QueuedConnection);
    });
    QCoreApplication::instance()->installEventFilter(this);
    m_thread->start();
    return true;
}

void CPointPicker::cancel()
{
    m_cancel = true;
}

void CPointPicker::finish(const CDesktopServices::PointPick &pick)
{
    QCoreApplication::instance()->removeEventFilter(this);
    m_thread->wait();
    delete m_thread;
    // Cleared before the signal, so a slot may call start() again at once.
    m_thread = nullptr;
    emit sigFinished(pick);
}

bool CPointPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancel();
        // Esc is used up here and does not also close a dialog.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
