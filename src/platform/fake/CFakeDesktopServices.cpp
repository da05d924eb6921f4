/*
 * Answers the desktop calls from values a test has set and writes down what was asked of it.
 * Scripted queues for foreground, screen and picks are used up from the front before any standing
 * value applies. Methods lock one mutex that is not recursive, so those that call note(), cursor()
 * or recordClick() do so without holding it. Callbacks run outside the lock as well, which lets
 * them call back into this object.
 */
#include "CFakeDesktopServices.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>

#include <algorithm>

void CFakeDesktopServices::setWindows(const QList<FakeWindow> &topFirst)
{
    QMutexLocker locker(&m_mutex);
    m_windows = topFirst;
}

void CFakeDesktopServices::setProcessExeName(qint64 pid, const QString &exeName)
{
    QMutexLocker locker(&m_mutex);
    m_exeNames.insert(pid, exeName);
}

// A title names one window: setting it again replaces the earlier one.
void CFakeDesktopServices::setOwnWindow(WindowId window, const QString &title)
{
    QMutexLocker locker(&m_mutex);
    m_ownWindows.insert(title, window);
}

void CFakeDesktopServices::setForeground(WindowId window)
{
    QMutexLocker locker(&m_mutex);
    m_foreground = window;
}

void CFakeDesktopServices::queueForeground(const QList<WindowId> &answers)
{
    QMutexLocker locker(&m_mutex);
    m_foregroundQueue.append(answers);
}

void CFakeDesktopServices::setDesktop(const QRect &desktop)
{
    QMutexLocker locker(&m_mutex);
    m_desktop = desktop;
}

// Converted once here to the format copyScreen() cuts its copies in; queued images are handed out
// as they were given.
void CFakeDesktopServices::setScreen(const QImage &screen)
{
    QMutexLocker locker(&m_mutex);
    m_screen = screen.convertToFormat(QImage::Format_RGB32);
}

void CFakeDesktopServices::queueScreens(const QList<QImage> &images)
{
    QMutexLocker locker(&m_mutex);
    m_screenQueue.append(images);
}

void CFakeDesktopServices::setOnClick(const std::function<void(const Click &)> &onClick)
{
    QMutexLocker locker(&m_mutex);
    m_onClick = onClick;
}

void CFakeDesktopServices::queuePick(const PointPick &answer)
{
    QMutexLocker locker(&m_mutex);
    m_picks.append(answer);
}

void CFakeDesktopServices::note(const QString &event)
{
    QMutexLocker locker(&m_mutex);
    m_events.append(event);
}

QList<CFakeDesktopServices::Click> CFakeDesktopServices::clicks() const
{
    QMutexLocker locker(&m_mutex);
    return m_clicks;
}

QStringList CFakeDesktopServices::events() const
{
    QMutexLocker locker(&m_mutex);
    return m_events;
}

int CFakeDesktopServices::foregroundQueries() const
{
    QMutexLocker locker(&m_mutex);
    return m_foregroundQueries;
}

int CFakeDesktopServices::captures() const
{
    QMutexLocker locker(&m_mutex);
    return m_captures;
}

QPoint CFakeDesktopServices::cursor() const
{
    QMutexLocker locker(&m_mutex);
    return m_cursor;
}

// With 5 set and 7, 0 queued, three queries answer 7, 0 and 5: a queued 0 is an answer too. Each
// query is counted and recorded, whichever source it came from.
CDesktopServices::WindowId CFakeDesktopServices::foregroundWindow()
{
    QMutexLocker locker(&m_mutex);
    ++m_foregroundQueries;
    m_events.append(QStringLiteral("foreground"));
    return m_foregroundQueue.isEmpty() ? m_foreground : m_foregroundQueue.takeFirst();
}

// Locked by the caller. The pointer leads into m_windows, so use it only while the lock is held;
// the callers copy the field out before unlocking.
const CFakeDesktopServices::FakeWindow *CFakeDesktopServices::windowLocked(WindowId window) const
{
    for (const FakeWindow &candidate : m_windows) {
        if (candidate.id == window)
            return &candidate;
    }
    return nullptr;
}

QString CFakeDesktopServices::windowTitle(WindowId window)
{
    QMutexLocker locker(&m_mutex);
    const FakeWindow *found = windowLocked(window);
    return found ? found->title : QString();
}

qint64 CFakeDesktopServices::windowProcessId(WindowId window)
{
    QMutexLocker locker(&m_mutex);
    const FakeWindow *found = windowLocked(window);
    return found ? found->pid : 0;
}

QList<CDesktopServices::WindowId> CFakeDesktopServices::topLevelWindows()
{
    QMutexLocker locker(&m_mutex);
    QList<WindowId> ids;
    for (const FakeWindow &window : std::as_const(m_windows))
        ids.append(window.id);
    return ids;
}

// Moves the window to the front of the list: 3, 7, 9 becomes 9, 3, 7 when 9 is raised. The
// foreground window does not change with it, and an unknown window leaves no event.
bool CFakeDesktopServices::makeTopmost(WindowId window)
{
    QMutexLocker locker(&m_mutex);
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i).id == window) {
            m_windows.move(i, 0);
            m_events.append(QStringLiteral("top %1").arg(window));
            return true;
        }
    }
    return false;
}

CDesktopServices::WindowId CFakeDesktopServices::findOwnWindow(const QString &title)
{
    QMutexLocker locker(&m_mutex);
    return m_ownWindows.value(title, 0);
}

// Records first and calls back afterwards, so the callback already finds the click in the record.
// Only a screen click moves the cursor; one delivered to an own window leaves it alone.
void CFakeDesktopServices::recordClick(const Click &click, const QString &event)
{
    std::function<void(const Click &)> onClick;
    {
        QMutexLocker locker(&m_mutex);
        m_clicks.append(click);
        m_events.append(event);
        if (click.kind == Click::Screen)
            m_cursor = click.pos;
        // Copied under the lock and run after it, so the callback may set a new screen or even
        // replace itself.
        onClick = m_onClick;
    }
    if (onClick)
        onClick(click);
}

// Succeeds for whatever window is given, without looking it up among the own windows.
bool CFakeDesktopServices::clickOwnWindow(WindowId window, const QPoint &screenPos)
{
    recordClick({Click::OwnWindow, window, screenPos},
                QStringLiteral("click %1 %2,%3").arg(window).arg(screenPos.x()).arg(screenPos.y()));
    return true;
}

// The window is ignored, since covers lie over all of them. A cover of 10 x 10 at 0,0 contains 9,9
// but not 10,10.
bool CFakeDesktopServices::coveredAt(WindowId, const QPoint &screenPos)
{
    QMutexLocker locker(&m_mutex);
    return std::any_of(m_covers.cbegin(), m_covers.cend(),
                       [&screenPos](const QRect &cover) { return cover.contains(screenPos); });
}

void CFakeDesktopServices::setCovers(const QList<QRect> &covers)
{
    QMutexLocker locker(&m_mutex);
    m_covers = covers;
}

void CFakeDesktopServices::clickScreen(const QPoint &screenPos)
{
    recordClick({Click::Screen, 0, screenPos},
                QStringLiteral("press %1,%2").arg(screenPos.x()).arg(screenPos.y()));
}

QPoint CFakeDesktopServices::cursorPosition()
{
    return cursor();
}

void CFakeDesktopServices::movePointer(const QPoint &screenPos)
{
    QMutexLocker locker(&m_mutex);
    m_cursor = screenPos;
    m_events.append(QStringLiteral("move %1,%2").arg(screenPos.x()).arg(screenPos.y()));
}

// Polls until there is an answer, a cancel or the time limit, in that order: a queued answer wins
// even when cancel is already set or the limit is 0.
CDesktopServices::PointPick
CFakeDesktopServices::pickScreenPoint(int timeoutMs, const std::atomic<bool> &cancel,
                                      const std::function<void()> &grabbed)
{
    note(QStringLiteral("pick"));
    // Runs before the first look at the queue, so an answer queued from here is taken at once.
    if (grabbed)
        grabbed();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            // Locked anew in each round and free during the sleep, so another thread can queue the
            // answer.
            QMutexLocker locker(&m_mutex);
            if (!m_picks.isEmpty())
                return m_picks.takeFirst();
        }
        if (cancel.load())
            return {PointPick::Cancelled, {}};
        if (deadline.hasExpired())
            return {PointPick::TimedOut, {}};
        QThread::msleep(5);
    }
}

// Counts and records every call, also one for an empty rectangle, and a queued image is returned
// before the rectangle is looked at.
QImage CFakeDesktopServices::copyScreen(const QRect &rect)
{
    QMutexLocker locker(&m_mutex);
    ++m_captures;
    m_events.append(QStringLiteral("capture"));
    if (!m_screenQueue.isEmpty())
        return m_screenQueue.takeFirst();
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    QImage copy(rect.size(), QImage::Format_RGB32);
    copy.fill(Qt::black);
    // For a 100 x 50 screen and a 20 x 20 rectangle at 90,40 this is 10 x 10 at 90,40, drawn at
    // 0,0 of the copy. A rectangle starting at -10,-5 gets its part drawn at 10,5. Without a
    // screen image the part is empty and the copy stays black.
    const QRect part = rect & m_screen.rect();
    if (!part.isEmpty()) {
        QPainter painter(&copy);
        painter.drawImage(part.topLeft() - rect.topLeft(), m_screen, part);
    }
    return copy;
}

QString CFakeDesktopServices::processExeName(qint64 pid)
{
    QMutexLocker locker(&m_mutex);
    return m_exeNames.value(pid);
}

QRect CFakeDesktopServices::desktopRect()
{
    QMutexLocker locker(&m_mutex);
    return m_desktop;
}

// Ids count up from 1, as holders take 0 for no hold.
quint64 CFakeDesktopServices::holdScreenAwake(const QString &reason)
{
    QMutexLocker locker(&m_mutex);
    m_awakeHolds.insert(++m_lastAwakeHold, reason);
    m_events.append(QStringLiteral("awake on ") + reason);
    return m_lastAwakeHold;
}

void CFakeDesktopServices::releaseScreenAwake(quint64 hold)
{
    QMutexLocker locker(&m_mutex);
    // Taking the reason out of the table makes a second release of the same hold silent.
    if (m_awakeHolds.contains(hold))
        m_events.append(QStringLiteral("awake off ") + m_awakeHolds.take(hold));
}

void CFakeDesktopServices::refuseGlobalKeys(const QString &why)
{
    QMutexLocker locker(&m_mutex);
    m_keyRefusal = why;
}

// Compares only the first key combination of each sequence. Handlers run on the calling thread in
// no fixed order, as the grabs sit in a hash.
bool CFakeDesktopServices::pressGlobalKey(const QKeySequence &key)
{
    QList<std::function<void()>> handlers;
    {
        QMutexLocker locker(&m_mutex);
        for (const KeyGrab &grab : std::as_const(m_keyGrabs)) {
            if (grab.key[0] == key[0])
                handlers.append(grab.pressed);
        }
    }
    // Outside the lock: a handler may release its grab.
    for (const auto &handler : handlers)
        handler();
    return !handlers.isEmpty();
}

QStringList CFakeDesktopServices::globalKeys() const
{
    QMutexLocker locker(&m_mutex);
    QStringList keys;
    for (const KeyGrab &grab : m_keyGrabs)
        keys << grab.key.toString(QKeySequence::PortableText);
    return keys;
}

// Refusals return 0 and leave no event; an empty key gives its own reason even when a refusal is
// set. On success `why` is left untouched. The same key may be grabbed more than once, each grab
// with its own id.
quint64 CFakeDesktopServices::grabGlobalKey(const QKeySequence &key,
                                            const std::function<void()> &pressed, QString *why)
{
    QMutexLocker locker(&m_mutex);
    if (!m_keyRefusal.isEmpty() || key.isEmpty()) {
        if (why)
            *why = key.isEmpty() ? QStringLiteral("没有设置按键") : m_keyRefusal;
        return 0;
    }
    m_keyGrabs.insert(++m_lastKeyGrab, {key, pressed});
    m_events.append(QStringLiteral("key on ") + key.toString(QKeySequence::PortableText));
    return m_lastKeyGrab;
}

void CFakeDesktopServices::releaseGlobalKey(quint64 grab)
{
    QMutexLocker locker(&m_mutex);
    if (m_keyGrabs.contains(grab))
        m_events.append(QStringLiteral("key off ") +
                        m_keyGrabs.take(grab).key.toString(QKeySequence::PortableText));
}
