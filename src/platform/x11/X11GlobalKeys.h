#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>

struct _XDisplay;
class QSocketNotifier;

// Keys taken for this program on the root window, whichever window has the focus: passive
// grabs on a display connection of their own, whose socket the event loop of the thread that
// made them watches. A grab is made for every combination of the lock modifiers (Caps Lock,
// Num Lock, Scroll Lock) too, so the key works whatever lights are on. A connection lost to the
// server ends no process here: its grabs are told lost (CDesktopServices::globalKeyLost) and
// no key is had any more.
class X11GlobalKeys : public QObject
{
public:
    X11GlobalKeys();
    ~X11GlobalKeys() override;

    // See CDesktopServices::grabGlobalKey.
    quint64 grab(const QKeySequence &key, const std::function<void()> &pressed, QString *why);
    void release(quint64 grab);

    // The X key symbol of a Qt key, 0 for a key without one here.
    static unsigned long keySymOf(int qtKey);

private:
    struct Grab
    {
        unsigned int keycode = 0;
        unsigned int modifiers = 0;
        std::function<void()> pressed;
    };
    // Grabs or lets go of the key with every lock variant; false when the server refused.
    bool setGrabbed(const Grab &grab, bool on);
    bool heldByOther(const Grab &grab, quint64 except) const;
    void readEvents();
    // Called by Xlib when the connection breaks, instead of ending the process.
    static void connectionLost(_XDisplay *display, void *keys);
    void tellLost();

    _XDisplay *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QHash<quint64, Grab> m_grabs;
    quint64 m_lastGrab = 0;
    // The modifiers a lock key sets, which a press may carry beside the grabbed ones.
    QList<unsigned int> m_lockMasks;
    // Why the connection is gone; the display is not used again once it is.
    QString m_lost;
};
