#include "X11GlobalKeys.h"

#include "CDesktopServices.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

namespace {
// The server answers a grab with an error only later; the handler catches it for the grabbing
// connection while the grab is made. Xlib has one handler for the process: grabs are made one
// at a time, and errors of other connections meanwhile are ignored, as they always are here.
QMutex g_grabMutex;
Display *g_grabbing = nullptr;
int g_grabError = 0;

int catchGrabError(Display *display, XErrorEvent *event)
{
    if (display == g_grabbing && event->request_code == X_GrabKey)
        g_grabError = event->error_code;
    return 0;
}

// The key connections open now. Xlib's I/O error handler is one for the process: it says
// nothing of these, whose loss ends no process, and leaves the others to the handler before.
// Never destroyed: the desktop services, a static too, close their key connections at exit.
struct KeyConnections
{
    QMutex mutex;
    QList<Display *> displays;
};

KeyConnections &keyConnections()
{
    static auto *connections = new KeyConnections;
    return *connections;
}

XIOErrorHandler g_previousIOError = nullptr;

int onIOError(Display *display)
{
    KeyConnections &connections = keyConnections();
    QMutexLocker locker(&connections.mutex);
    if (connections.displays.contains(display) || !g_previousIOError)
        return 0;
    const XIOErrorHandler previous = g_previousIOError;
    locker.unlock();
    return previous(display);
}

unsigned int modifierMask(Display *display, KeySym lockKey)
{
    const KeyCode code = XKeysymToKeycode(display, lockKey);
    XModifierKeymap *map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && code != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == code)
                    mask = 1U << modifier;
            }
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}
} // namespace

X11GlobalKeys::X11GlobalKeys()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_lockMasks << LockMask;
    for (const KeySym lock : {KeySym(XK_Num_Lock), KeySym(XK_Scroll_Lock)}) {
        const unsigned int mask = modifierMask(m_display, lock);
        if (mask != 0 && !m_lockMasks.contains(mask))
            m_lockMasks << mask;
    }
    {
        KeyConnections &connections = keyConnections();
        QMutexLocker locker(&connections.mutex);
        if (connections.displays.isEmpty()) {
            const XIOErrorHandler previous = XSetIOErrorHandler(onIOError);
            if (previous != onIOError)
                g_previousIOError = previous;
        }
        connections.displays << m_display;
    }
    XSetIOErrorExitHandler(m_display, &X11GlobalKeys::connectionLost, this);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11GlobalKeys::readEvents);
}

X11GlobalKeys::~X11GlobalKeys()
{
    delete m_notifier;
    if (!m_display)
        return;
    // Closing the connection ends its grabs; one already lost only frees what it held.
    XCloseDisplay(m_display);
    KeyConnections &connections = keyConnections();
    QMutexLocker locker(&connections.mutex);
    connections.displays.removeOne(m_display);
}

void X11GlobalKeys::connectionLost(Display *display, void *keys)
{
    auto *self = static_cast<X11GlobalKeys *>(keys);
    if (display != self->m_display || !self->m_lost.isEmpty())
        return;
    self->m_lost = QStringLiteral("与 X 服务器的连接已断开");
    qDebug().noquote() << QStringLiteral("全局按键的 X 连接已断开:") << DisplayString(display);
    // Told once the Xlib call that failed has returned: the ones told may take grabs again.
    QMetaObject::invokeMethod(self, &X11GlobalKeys::tellLost, Qt::QueuedConnection);
}

void X11GlobalKeys::tellLost()
{
    m_notifier->setEnabled(false);
    const QList<quint64> lost = m_grabs.keys();
    m_grabs.clear();
    for (const quint64 grab : lost)
        CDesktopServices::globalKeyLost(grab, m_lost);
}

unsigned long X11GlobalKeys::keySymOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return XK_a + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return XK_0 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return XK_F1 + (qtKey - Qt::Key_F1);
    static const QHash<int, unsigned long> named = {{Qt::Key_Pause, XK_Pause},
                                                    {Qt::Key_Escape, XK_Escape},
                                                    {Qt::Key_Home, XK_Home},
                                                    {Qt::Key_End, XK_End},
                                                    {Qt::Key_Insert, XK_Insert},
                                                    {Qt::Key_Delete, XK_Delete},
                                                    {Qt::Key_PageUp, XK_Prior},
                                                    {Qt::Key_PageDown, XK_Next},
                                                    {Qt::Key_Space, XK_space},
                                                    {Qt::Key_Print, XK_Print},
                                                    {Qt::Key_ScrollLock, XK_Scroll_Lock}};
    return named.value(qtKey, 0);
}

bool X11GlobalKeys::setGrabbed(const Grab &grab, bool on)
{
    const Window root = DefaultRootWindow(m_display);
    // Every combination of the lock modifiers beside the key's own.
    QList<unsigned int> variants{0};
    for (const unsigned int lock : std::as_const(m_lockMasks)) {
        const QList<unsigned int> before = variants;
        for (const unsigned int variant : before)
            variants << (variant | lock);
    }
    QMutexLocker locker(&g_grabMutex);
    g_grabbing = m_display;
    g_grabError = 0;
    XSync(m_display, False);
    const XErrorHandler previous = XSetErrorHandler(catchGrabError);
    for (const unsigned int variant : std::as_const(variants)) {
        if (on)
            XGrabKey(m_display, int(grab.keycode), grab.modifiers | variant, root, False,
                     GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(m_display, int(grab.keycode), grab.modifiers | variant, root);
    }
    XSync(m_display, False);
    XSetErrorHandler(previous);
    g_grabbing = nullptr;
    const bool refused = g_grabError != 0;
    locker.unlock();
    if (refused && on) {
        // The variants that were had go too: half a key is no key.
        for (const unsigned int variant : std::as_const(variants))
            XUngrabKey(m_display, int(grab.keycode), grab.modifiers | variant, root);
        XSync(m_display, False);
    }
    // Events read meanwhile wait in Xlib's queue, where the socket does not show them.
    QMetaObject::invokeMethod(this, &X11GlobalKeys::readEvents, Qt::QueuedConnection);
    return !refused;
}

bool X11GlobalKeys::heldByOther(const Grab &grab, quint64 except) const
{
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it.key() != except && it->keycode == grab.keycode && it->modifiers == grab.modifiers)
            return true;
    }
    return false;
}

quint64 X11GlobalKeys::grab(const QKeySequence &key, const std::function<void()> &pressed,
                            QString *why)
{
    const auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return quint64(0);
    };
    if (!m_display)
        return refuse(QStringLiteral("无法连接 X 服务器"));
    if (!m_lost.isEmpty())
        return refuse(m_lost);
    if (key.isEmpty())
        return refuse(QStringLiteral("没有设置按键"));
    const QKeyCombination combination = key[0];
    const KeySym sym = keySymOf(combination.key());
    const KeyCode code = sym ? XKeysymToKeycode(m_display, sym) : 0;
    if (code == 0)
        return refuse(QStringLiteral("键盘上没有这个键"));
    Grab grab;
    grab.keycode = code;
    grab.pressed = pressed;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        grab.modifiers |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        grab.modifiers |= ControlMask;
    if (modifiers & Qt::AltModifier)
        grab.modifiers |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        grab.modifiers |= Mod4Mask;
    // This connection holds it already for another grab: nothing to ask the server.
    if (!heldByOther(grab, 0) && !setGrabbed(grab, true))
        return refuse(QStringLiteral("已被其他程序占用"));
    if (!m_lost.isEmpty())
        return refuse(m_lost);
    m_grabs.insert(++m_lastGrab, grab);
    return m_lastGrab;
}

void X11GlobalKeys::release(quint64 grab)
{
    const auto found = m_grabs.constFind(grab);
    if (found == m_grabs.cend())
        return;
    const Grab gone = *found;
    m_grabs.erase(found);
    if (m_lost.isEmpty() && !heldByOther(gone, 0))
        setGrabbed(gone, false);
}

void X11GlobalKeys::readEvents()
{
    if (!m_display || !m_lost.isEmpty())
        return;
    QList<std::function<void()>> handlers;
    unsigned int locks = 0;
    for (const unsigned int lock : std::as_const(m_lockMasks))
        locks |= lock;
    while (m_lost.isEmpty() && XPending(m_display) > 0) {
        XEvent event{};
        XNextEvent(m_display, &event);
        if (event.type != KeyPress)
            continue;
        const unsigned int modifiers = event.xkey.state & ~locks;
        for (const Grab &grab : std::as_const(m_grabs)) {
            if (grab.keycode == event.xkey.keycode && grab.modifiers == modifiers)
                handlers << grab.pressed;
        }
    }
    // After the reading: a handler may release its grab.
    for (const auto &handler : std::as_const(handlers))
        handler();
}
