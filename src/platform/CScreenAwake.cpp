/*
 * Turns each screen hold into an asynchronous Inhibit call to the desktop's screen saver service
 * and into the UnInhibit that ends it. A hold starts as Asking; the answer settles it on the bus,
 * on the fallback or on neither, and a release that comes earlier is only marked and carried out
 * by the answer. The table of holds and the count of fallback users are shared state under one
 * mutex, which has to be free when ask() is called. Each pending Inhibit reply owns a reference to
 * that state, so an answer can arrive after the CScreenAwake object is gone.
 */
#include "CScreenAwake.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
// Desktops serve the interface at one of these paths (KDE and older ones at the short one).
const QStringList kPaths = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                            QStringLiteral("/ScreenSaver")};
// A service that does not answer in this time is taken as absent.
constexpr int kReplyTimeoutMs = 5000;
} // namespace

struct CScreenAwake::State
{
    enum class Way
    {
        // No answer yet, so there is no cookie to give back and release() may only mark the hold.
        Asking,
        Bus,
        Fallback,
        // Neither way worked; the entry stays so that its id remains valid until release, which
        // then just removes it.
        None
    };
    struct Hold
    {
        QString reason;
        Way way = Way::Asking;
        QString path;
        // The service's number for this inhibition; UnInhibit must name it, on the same path that
        // granted it.
        uint cookie = 0;
        bool released = false;
    };

    QDBusConnection bus;
    Fallback fallback;
    QMutex mutex;
    QHash<quint64, Hold> holds;
    // Incremented before use, so the first id is 1 and 0 stays free to mean no hold.
    quint64 lastId = 0;
    // Holds sharing the one fallback: it is switched on for the first and off after the last.
    int fallbackHolds = 0;

    State(const QDBusConnection &connection, Fallback fallbackWay)
        : bus(connection), fallback(std::move(fallbackWay))
    {
    }

    // Sends the call and returns, so it may run with the mutex held; a failure is only logged.
    void uninhibit(const QString &path, uint cookie)
    {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kService, path, kService, QStringLiteral("UnInhibit"))
            << cookie;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [](QDBusPendingCallWatcher *finished) {
                             if (finished->isError())
                                 qDebug().noquote()
                                     << QStringLiteral("屏幕保护服务未能解除保持唤醒:") +
                                            finished->error().message();
                             finished->deleteLater();
                         });
    }

    // Locked by the caller.
    bool fallbackOnLocked(const QString &reason, const QString &why)
    {
        // Only the first hold switches the fallback on. If that fails the count stays 0, so the
        // next hold tries again.
        if (fallbackHolds == 0 && !(fallback && fallback(true))) {
            qDebug().noquote() << QStringLiteral("无法保持屏幕唤醒(") + why +
                                      QStringLiteral("),屏幕可能变暗或锁定:") + reason;
            return false;
        }
        ++fallbackHolds;
        qDebug().noquote() << QStringLiteral("屏幕保持唤醒: 暂停 X11 屏幕保护(") + why +
                                  QStringLiteral("):") + reason;
        return true;
    }

    void fallbackOffLocked()
    {
        if (--fallbackHolds == 0 && fallback)
            fallback(false);
    }

    // Call without the mutex: it is not recursive and is taken here to copy the reason.
    void ask(const std::shared_ptr<State> &self, quint64 id, int pathIndex)
    {
        QString reason;
        {
            QMutexLocker locker(&mutex);
            reason = holds.value(id).reason;
        }
        const QString path = kPaths.at(pathIndex);
        const QDBusMessage call =
            QDBusMessage::createMethodCall(kService, path, kService, QStringLiteral("Inhibit"))
            << QCoreApplication::applicationName() << reason;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs));
        // Capturing self by value is what keeps the state alive until the reply or its timeout.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [self, id, pathIndex, path](QDBusPendingCallWatcher *finished) {
                             finished->deleteLater();
                             const QDBusPendingReply<uint> reply = *finished;
                             self->answered(self, id, pathIndex, path, reply);
                         });
    }

    // Settles a hold. With two paths, an unknown object at index 0 leads to index 1; the same
    // error there fails 1 + 1 < 2 and goes to the fallback. Other errors, a timeout included, go
    // to the fallback at once.
    void answered(const std::shared_ptr<State> &self, quint64 id, int pathIndex,
                  const QString &path, const QDBusPendingReply<uint> &reply)
    {
        const QString error = reply.error().name();
        // The service is there but not at this path: the other one is asked.
        if (reply.isError() && pathIndex + 1 < kPaths.size() &&
            (error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
             error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))) {
            ask(self, id, pathIndex + 1);
            return;
        }
        QMutexLocker locker(&mutex);
        auto found = holds.find(id);
        if (found == holds.end())
            return;
        Hold &hold = *found;
        if (!reply.isError()) {
            hold.way = Way::Bus;
            hold.path = path;
            hold.cookie = reply.value();
            qDebug().noquote() << QStringLiteral("屏幕保持唤醒: 桌面屏幕保护服务 ") + kService +
                                      QStringLiteral(":") + hold.reason;
        } else {
            hold.way = fallbackOnLocked(hold.reason, QStringLiteral("桌面屏幕保护服务没有应答: ") +
                                                         reply.error().message())
                           ? Way::Fallback
                           : Way::None;
        }
        // Released while the call was under way: if the answer brought cookie 42, UnInhibit 42
        // goes out right here.
        if (hold.released)
            letGoLocked(found);
    }

    // Locked by the caller. The hold is copied first because erasing invalidates the iterator and
    // what it refers to.
    void letGoLocked(QHash<quint64, Hold>::iterator found)
    {
        const Hold hold = *found;
        holds.erase(found);
        if (hold.way == Way::Bus)
            uninhibit(hold.path, hold.cookie);
        else if (hold.way == Way::Fallback)
            fallbackOffLocked();
        if (hold.way != Way::None)
            qDebug().noquote() << QStringLiteral("屏幕不再保持唤醒:") + hold.reason;
    }
};

CScreenAwake::CScreenAwake(const QDBusConnection &bus, Fallback fallback)
    : m_state(std::make_shared<State>(bus, std::move(fallback)))
{
}

// Holds still asked for end with their answers, which keep the state alive.
CScreenAwake::~CScreenAwake() = default;

// Returns the id before it is known whether the screen will stay awake; the outcome appears only
// in the log.
quint64 CScreenAwake::hold(const QString &reason)
{
    QMutexLocker locker(&m_state->mutex);
    const quint64 id = ++m_state->lastId;
    State::Hold made;
    made.reason = reason;
    m_state->holds.insert(id, made);
    if (!m_state->bus.isConnected()) {
        m_state->holds[id].way =
            m_state->fallbackOnLocked(reason, QStringLiteral("没有桌面会话总线"))
                ? State::Way::Fallback
                : State::Way::None;
        return id;
    }
    // ask() locks the mutex itself, so keeping it here would deadlock.
    locker.unlock();
    m_state->ask(m_state, id, 0);
    return id;
}

void CScreenAwake::release(quint64 hold)
{
    QMutexLocker locker(&m_state->mutex);
    auto found = m_state->holds.find(hold);
    if (found == m_state->holds.end() || found->released)
        return;
    // Marks the hold in both cases, so a second release during the wait finds it set and does
    // nothing.
    found->released = true;
    if (found->way != State::Way::Asking)
        m_state->letGoLocked(found);
}
