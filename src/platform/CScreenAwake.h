#pragma once

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Keeps the screen from blanking or locking while a hold lasts: the freedesktop ScreenSaver
// inhibition on the session bus where a service answers, else a fallback the backend gives
// (on X11 the server's own screen saver suspended). Never waits for the bus: a hold asked for
// is granted when the answer comes, and one released before that is let go as soon as it
// does. The log says which way each hold was made. Answers arrive on the thread that asked,
// through its event loop.
class CScreenAwake
{
public:
    // Turns the fallback on (true) or off (false); answers whether it could.
    using Fallback = std::function<bool(bool on)>;

    CScreenAwake(const QDBusConnection &bus, Fallback fallback);
    ~CScreenAwake();

    // A new hold, never 0.
    quint64 hold(const QString &reason);
    // Lets a hold go; unknown or already released holds are ignored.
    void release(quint64 hold);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
