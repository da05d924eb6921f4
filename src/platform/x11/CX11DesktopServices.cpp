#include "CX11DesktopServices.h"

#include "COwnWindowInput.h"
#include "X11GlobalKeys.h"
#include "X11Monitors.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace {
// Windows vanish between a query and the next; such errors are expected, never fatal.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// One display connection per thread, so the click driver's thread and the GUI thread never
// share Xlib state.
struct Connection
{
    Display *display = nullptr;
    Window root = 0;
    bool shm = false;
    // The shared-memory image of the last capture, kept for the next one of that size: the
    // click driver measures the same rectangle again and again.
    XImage *shmImage = nullptr;
    XShmSegmentInfo shmSegment{};
    bool clientIds = false;
    // The server lists the monitors and marks the primary one (RandR 1.5).
    bool monitorList = false;
    // The root window holds what the monitors show. Not so under XWayland, whose root stays
    // empty while the compositor shows the windows; then only our own windows can be read.
    bool rootReadable = true;
    Atom activeWindow = 0;
    Atom clientListStacking = 0;
    Atom wmName = 0;
    Atom wmPid = 0;
    Atom wmState = 0;
    Atom wmStateAbove = 0;
    Atom supportingWmCheck = 0;
    Atom utf8String = 0;

    Connection()
    {
        static std::once_flag handlerInstalled;
        std::call_once(handlerInstalled, [] { XSetErrorHandler(ignoreXError); });
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        root = DefaultRootWindow(display);
        shm = XShmQueryExtension(display);
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        clientIds = XResQueryExtension(display, &eventBase, &errorBase) &&
                    XResQueryVersion(display, &major, &minor) &&
                    (major > 1 || (major == 1 && minor >= 2));
        monitorList = X11Monitors::hasMonitorList(display);
        rootReadable = !(monitorList && X11Monitors::isXWayland(display, root));
        const char *names[] = {"_NET_ACTIVE_WINDOW",
                               "_NET_CLIENT_LIST_STACKING",
                               "_NET_WM_NAME",
                               "_NET_WM_PID",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_ABOVE",
                               "_NET_SUPPORTING_WM_CHECK",
                               "UTF8_STRING"};
        Atom atoms[8];
        XInternAtoms(display, const_cast<char **>(names), 8, False, atoms);
        activeWindow = atoms[0];
        clientListStacking = atoms[1];
        wmName = atoms[2];
        wmPid = atoms[3];
        wmState = atoms[4];
        wmStateAbove = atoms[5];
        supportingWmCheck = atoms[6];
        utf8String = atoms[7];
    }
    ~Connection()
    {
        releaseShmImage();
        if (display)
            XCloseDisplay(display);
    }
    void releaseShmImage()
    {
        if (!shmImage)
            return;
        XShmDetach(display, &shmSegment);
        XDestroyImage(shmImage);
        shmdt(shmSegment.shmaddr);
        shmImage = nullptr;
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

Connection &connection()
{
    thread_local Connection c;
    return c;
}

QByteArray rawProperty(const Connection &c, Window window, Atom property, Atom type, int *format)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    QByteArray result;
    if (XGetWindowProperty(c.display, window, property, 0, 1 << 20, False, type, &actualType,
                           &actualFormat, &count, &remaining, &data) == Success &&
        data && actualType == type) {
        // Xlib hands 32-bit items over as longs.
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        result = QByteArray(reinterpret_cast<const char *>(data), int(count) * itemSize);
        *format = actualFormat;
    }
    if (data)
        XFree(data);
    return result;
}

std::vector<unsigned long> numberProperty(const Connection &c, Window window, Atom property,
                                          Atom type)
{
    int format = 0;
    const QByteArray raw = rawProperty(c, window, property, type, &format);
    std::vector<unsigned long> values;
    if (format != 32)
        return values;
    values.resize(raw.size() / sizeof(long));
    std::memcpy(values.data(), raw.constData(), values.size() * sizeof(long));
    return values;
}

Window firstWindow(const Connection &c, Window window, Atom property)
{
    const auto values = numberProperty(c, window, property, XA_WINDOW);
    return values.empty() ? 0 : Window(values.front());
}

// A window manager is running when the root names a check window that names itself.
bool windowManagerRuns(const Connection &c)
{
    const Window check = firstWindow(c, c.root, c.supportingWmCheck);
    return check != 0 && firstWindow(c, check, c.supportingWmCheck) == check;
}

Window topLevelAncestor(const Connection &c, Window window)
{
    while (window) {
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(c.display, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == c.root)
            return window;
        window = parent;
    }
    return 0;
}

// The window's children, from the bottom of the stacking order up; empty when they cannot be
// read.
std::vector<Window> childWindows(const Connection &c, Window window)
{
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display, window, &rootReturn, &parent, &children, &count))
        return {};
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    return list;
}

QPoint primaryOrigin(const Connection &c)
{
    return X11Monitors::primaryOrigin(c.display, c.root, c.monitorList);
}

// Moves the pointer to a point given in screen coordinates, which count from the primary
// monitor's corner; the root window's count from its own.
void movePointerTo(const Connection &c, const QPoint &screenPos)
{
    const QPoint onRoot = screenPos + primaryOrigin(c);
    XTestFakeMotionEvent(c.display, -1, onRoot.x(), onRoot.y(), CurrentTime);
}

QRect rootRect(const Connection &c)
{
    Window rootReturn = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(c.display, c.root, &rootReturn, &rootX, &rootY, &width, &height, &border,
                      &depth))
        return {};
    return {0, 0, int(width), int(height)};
}

// The process behind the connection that made the window, as the server knows it; for
// programs that do not announce their process id.
qint64 clientProcessId(const Connection &c, Window window)
{
    if (!c.clientIds)
        return 0;
    XResClientIdSpec pidQuery{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(c.display, 1, &pidQuery, &count, &values) != Success)
        return 0;
    qint64 pid = 0;
    for (long i = 0; i < count && pid <= 0; ++i) {
        if (values[i].spec.mask == XRES_CLIENT_ID_PID_MASK)
            pid = XResGetClientPid(&values[i]);
    }
    XResClientIdsDestroy(count, values);
    return qMax<qint64>(pid, 0);
}

qint64 windowPid(const Connection &c, Window window)
{
    const auto values = numberProperty(c, window, c.wmPid, XA_CARDINAL);
    return values.empty() ? clientProcessId(c, window) : qint64(values.front());
}

void sendToRoot(const Connection &c, Window window, Atom message, const long (&data)[5])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// A shared-memory image of that size, made or kept; null when the server cannot share ours.
XImage *shmImageOf(Connection &c, const QSize &size)
{
    if (c.shmImage && c.shmImage->width == size.width() && c.shmImage->height == size.height())
        return c.shmImage;
    c.releaseShmImage();
    const int screen = DefaultScreen(c.display);
    XShmSegmentInfo &segment = c.shmSegment;
    XImage *image = XShmCreateImage(c.display, DefaultVisual(c.display, screen),
                                    unsigned(DefaultDepth(c.display, screen)), ZPixmap, nullptr,
                                    &segment, unsigned(size.width()), unsigned(size.height()));
    if (!image)
        return nullptr;
    segment.shmid =
        shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    segment.shmaddr = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    const bool mapped = segment.shmaddr != reinterpret_cast<char *>(-1);
    const bool attached = mapped && XShmAttach(c.display, &segment);
    XSync(c.display, False);
    // Marked for removal at once, so the segment goes away with us whatever happens.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (mapped)
            shmdt(segment.shmaddr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    c.shmImage = image;
    return image;
}

int maskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    const unsigned long range = mask >> maskShift(mask);
    // Nearest 8-bit value, as other tools expand narrower channels.
    return int((((pixel & mask) >> maskShift(mask)) * 255 + range / 2) / range);
}

void copyPixels(const XImage *image, QImage *target, const QPoint &at)
{
    const bool plainRgb = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                          image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                          image->blue_mask == 0xff;
    for (int y = 0; y < image->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(target->scanLine(at.y() + y)) + at.x();
        if (plainRgb) {
            const auto *source =
                reinterpret_cast<const quint32 *>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x)
                line[x] = source[x] | 0xff000000u;
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(const_cast<XImage *>(image), x, y);
            line[x] = qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask));
        }
    }
}

// This process's windows that show on the screen, from the bottom of the stacking order up,
// with their places on the root window. Under a manager that frames windows, the frame's child
// is ours.
std::vector<std::pair<Window, QRect>> ownShownWindows(const Connection &c)
{
    std::vector<std::pair<Window, QRect>> shown;
    const qint64 self = getpid();
    for (const Window top : childWindows(c, c.root)) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(c.display, top, &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        std::vector<Window> candidates{top};
        const std::vector<Window> inner = childWindows(c, top);
        candidates.insert(candidates.end(), inner.cbegin(), inner.cend());
        for (const Window window : candidates) {
            XWindowAttributes own{};
            int x = 0;
            int y = 0;
            Window child = 0;
            if (windowPid(c, window) == self && XGetWindowAttributes(c.display, window, &own) &&
                own.map_state == IsViewable &&
                XTranslateCoordinates(c.display, window, c.root, 0, 0, &x, &y, &child)) {
                shown.emplace_back(window, QRect(x, y, own.width, own.height));
                break;
            }
        }
    }
    return shown;
}

// Fills what this process's windows show of the visible area into the copy, whose top-left
// corner lies at `origin` on the root window; each window is read by itself, and the rest of
// the copy stays as it is.
void copyOwnWindows(const Connection &c, const QRect &visible, const QPoint &origin, QImage *copy)
{
    for (const auto &[window, place] : ownShownWindows(c)) {
        const QRect part = place & visible;
        if (part.isEmpty())
            continue;
        XImage *image =
            XGetImage(c.display, window, part.x() - place.x(), part.y() - place.y(),
                      unsigned(part.width()), unsigned(part.height()), AllPlanes, ZPixmap);
        if (!image)
            continue;
        copyPixels(image, copy, part.topLeft() - origin);
        XDestroyImage(image);
    }
}
} // namespace

CDesktopServices::WindowId CX11DesktopServices::foregroundWindow()
{
    const Connection &c = connection();
    if (!c.display)
        return 0;
    if (windowManagerRuns(c))
        return firstWindow(c, c.root, c.activeWindow);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(c.display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == c.root)
        return 0;
    return topLevelAncestor(c, focus);
}

QString CX11DesktopServices::windowTitle(WindowId window)
{
    const Connection &c = connection();
    if (!c.display || !window)
        return {};
    int format = 0;
    const QByteArray name = rawProperty(c, Window(window), c.wmName, c.utf8String, &format);
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    // Without the EWMH name, the classic one in whatever text encoding it was stored.
    XTextProperty property{};
    QString title;
    if (XGetWMName(c.display, Window(window), &property) && property.value) {
        char **list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(c.display, &property, &list, &count) >= Success && list) {
            if (count > 0)
                title = QString::fromUtf8(list[0]);
            XFreeStringList(list);
        }
        XFree(property.value);
    }
    return title;
}

qint64 CX11DesktopServices::windowProcessId(WindowId window)
{
    const Connection &c = connection();
    if (!c.display || !window)
        return 0;
    return windowPid(c, Window(window));
}

QList<CDesktopServices::WindowId> CX11DesktopServices::topLevelWindows()
{
    const Connection &c = connection();
    QList<WindowId> windows;
    if (!c.display)
        return windows;
    if (windowManagerRuns(c)) {
        // The stacking list runs from the bottom up.
        const auto stacking = numberProperty(c, c.root, c.clientListStacking, XA_WINDOW);
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            windows.append(WindowId(*it));
        return windows;
    }
    const std::vector<Window> children = childWindows(c, c.root);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(c.display, *it, &attributes) &&
            attributes.map_state == IsViewable && !attributes.override_redirect)
            windows.append(WindowId(*it));
    }
    return windows;
}

bool CX11DesktopServices::makeTopmost(WindowId window)
{
    const Connection &c = connection();
    if (!c.display || !window)
        return false;
    if (windowManagerRuns(c)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(c.display, Window(window), &attributes) &&
            attributes.map_state == IsUnmapped)
            XMapWindow(c.display, Window(window));
        // Source 2: a request on the user's behalf, which managers never refuse as stealing.
        const long add = 1;
        const long fromUser = 2;
        sendToRoot(c, Window(window), c.wmState, {add, long(c.wmStateAbove), 0, fromUser, 0});
        sendToRoot(c, Window(window), c.activeWindow, {fromUser, CurrentTime, 0, 0, 0});
    } else {
        XMapRaised(c.display, Window(window));
        XSetInputFocus(c.display, Window(window), RevertToParent, CurrentTime);
    }
    XSync(c.display, False);
    return true;
}

CDesktopServices::WindowId CX11DesktopServices::findOwnWindow(const QString &title)
{
    return COwnWindowInput::find(title);
}

bool CX11DesktopServices::clickOwnWindow(WindowId window, const QPoint &screenPos)
{
    const Connection &c = connection();
    if (!c.display || !window)
        return false;
    // The server knows where the window really is, frame and panels included; a window
    // that is gone or not on this screen has no place to click into.
    const QPoint onRoot = screenPos + primaryOrigin(c);
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(c.display, c.root, Window(window), onRoot.x(), onRoot.y(), &x, &y,
                               &child))
        return false;
    return COwnWindowInput::click(window, QPoint(x, y));
}

bool CX11DesktopServices::coveredAt(WindowId window, const QPoint &screenPos)
{
    const Connection &c = connection();
    if (!c.display || !window)
        return false;
    // The server's stacking order holds every window that shows, also those no manager
    // lists (override-redirect: screen lockers, notifications, menus).
    const Window top = topLevelAncestor(c, Window(window));
    const std::vector<Window> stack = childWindows(c, c.root);
    auto above = std::find(stack.cbegin(), stack.cend(), top);
    if (!top || above == stack.cend())
        return false;
    const QPoint onRoot = screenPos + primaryOrigin(c);
    for (++above; above != stack.cend(); ++above) {
        XWindowAttributes attributes{};
        // An input-only window shows nothing; an unmapped one is not there.
        if (!XGetWindowAttributes(c.display, *above, &attributes) ||
            attributes.map_state != IsViewable || attributes.c_class != InputOutput)
            continue;
        const int border = 2 * attributes.border_width;
        if (QRect(attributes.x, attributes.y, attributes.width + border, attributes.height + border)
                .contains(onRoot))
            return true;
    }
    return false;
}

void CX11DesktopServices::clickScreen(const QPoint &screenPos)
{
    const Connection &c = connection();
    if (!c.display)
        return;
    movePointerTo(c, screenPos);
    XTestFakeButtonEvent(c.display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(c.display, Button1, False, CurrentTime);
    XSync(c.display, False);
}

QPoint CX11DesktopServices::cursorPosition()
{
    const Connection &c = connection();
    if (!c.display)
        return {};
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(c.display, c.root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
        return {};
    return QPoint(rootX, rootY) - primaryOrigin(c);
}

void CX11DesktopServices::movePointer(const QPoint &screenPos)
{
    const Connection &c = connection();
    if (!c.display)
        return;
    movePointerTo(c, screenPos);
    XSync(c.display, False);
}

CDesktopServices::PointPick
CX11DesktopServices::pickScreenPoint(int timeoutMs, const std::atomic<bool> &cancel,
                                     const std::function<void()> &grabbed)
{
    const Connection &c = connection();
    PointPick pick;
    if (!c.display)
        return pick;
    const QDeadlineTimer deadline(timeoutMs);
    const Cursor crosshair = XCreateFontCursor(c.display, XC_crosshair);
    // Held by another client for a moment (a press not yet released, a menu closing): the
    // pointer is asked for again for up to a second.
    const QDeadlineTimer grabDeadline(qMin(timeoutMs, 1000));
    int status = GrabFrozen;
    for (;;) {
        status = XGrabPointer(c.display, c.root, False, ButtonPressMask | ButtonReleaseMask,
                              GrabModeAsync, GrabModeAsync, None, crosshair, CurrentTime);
        if (status == GrabSuccess || grabDeadline.hasExpired() || cancel.load())
            break;
        QThread::msleep(50);
    }
    if (status != GrabSuccess) {
        XFreeCursor(c.display, crosshair);
        XSync(c.display, False);
        pick.outcome = cancel.load() ? PointPick::Cancelled : PointPick::Unavailable;
        return pick;
    }
    XSync(c.display, False);
    if (grabbed)
        grabbed();

    // The pick ends with the release of the picked press, so that goes nowhere either.
    bool pressed = false;
    bool done = false;
    pick.outcome = PointPick::TimedOut;
    while (!done) {
        while (!done && XPending(c.display) > 0) {
            XEvent event{};
            XNextEvent(c.display, &event);
            // Wheel turns (buttons 4 to 7) are neither a pick nor a refusal.
            const bool wheel = event.xbutton.button >= 4 && event.xbutton.button <= 7;
            if (event.type == ButtonPress && !pressed && !wheel) {
                if (event.xbutton.button == Button1) {
                    pressed = true;
                    pick.outcome = PointPick::Picked;
                    pick.pos =
                        QPoint(event.xbutton.x_root, event.xbutton.y_root) - primaryOrigin(c);
                } else {
                    pick.outcome = PointPick::Cancelled;
                    done = true;
                }
            } else if (event.type == ButtonRelease && pressed && !wheel) {
                done = true;
            }
        }
        if (done)
            break;
        if (cancel.load() && !pressed) {
            pick.outcome = PointPick::Cancelled;
            break;
        }
        // A press whose release never comes in time still counts.
        if (deadline.hasExpired())
            break;
        pollfd descriptor{ConnectionNumber(c.display), POLLIN, 0};
        poll(&descriptor, 1, 50);
    }
    XUngrabPointer(c.display, CurrentTime);
    XFreeCursor(c.display, crosshair);
    XSync(c.display, False);
    return pick;
}

QImage CX11DesktopServices::copyScreen(const QRect &rect)
{
    Connection &c = connection();
    if (!c.display || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const QRect root = rootRect(c);
    if (root.isEmpty())
        return {};
    QImage copy(rect.size(), QImage::Format_RGB32);
    if (copy.isNull())
        return {};
    const QRect area = rect.translated(primaryOrigin(c));
    const QRect visible = area & root;
    if (visible != area || !c.rootReadable)
        copy.fill(Qt::black);
    if (visible.isEmpty())
        return copy;
    if (c.rootReadable && c.shm) {
        XImage *image = shmImageOf(c, visible.size());
        if (image && XShmGetImage(c.display, c.root, image, visible.x(), visible.y(), AllPlanes)) {
            copyPixels(image, &copy, visible.topLeft() - area.topLeft());
            return copy;
        }
        // A server that cannot reach our memory (another host, another namespace) never will.
        c.releaseShmImage();
        c.shm = false;
    }
    if (c.rootReadable) {
        XImage *image =
            XGetImage(c.display, c.root, visible.x(), visible.y(), unsigned(visible.width()),
                      unsigned(visible.height()), AllPlanes, ZPixmap);
        if (image) {
            copyPixels(image, &copy, visible.topLeft() - area.topLeft());
            XDestroyImage(image);
            return copy;
        }
        // A root that cannot be read now never will be: from here on our windows stand for
        // the screen, which is where every change the program waits for shows.
        c.rootReadable = false;
        copy.fill(Qt::black);
    }
    copyOwnWindows(c, visible, area.topLeft(), &copy);
    return copy;
}

QRect CX11DesktopServices::desktopRect()
{
    const Connection &c = connection();
    if (!c.display)
        return {};
    return rootRect(c).translated(-primaryOrigin(c));
}

QString CX11DesktopServices::processExeName(qint64 pid)
{
    if (pid <= 0)
        return {};
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // The kernel marks an executable replaced or removed since the start.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

CX11DesktopServices::CX11DesktopServices() = default;

CX11DesktopServices::~CX11DesktopServices()
{
    m_keys.reset();
    m_awake.reset();
    if (m_saverDisplay)
        XCloseDisplay(m_saverDisplay);
}

quint64 CX11DesktopServices::holdScreenAwake(const QString &reason)
{
    QMutexLocker locker(&m_awakeMutex);
    // Made on first use: the session bus is reached only once the application runs.
    if (!m_awake)
        m_awake = std::make_unique<CScreenAwake>(
            QDBusConnection::sessionBus(), [this](bool on) { return suspendScreenSaver(on); });
    return m_awake->hold(reason);
}

void CX11DesktopServices::releaseScreenAwake(quint64 hold)
{
    QMutexLocker locker(&m_awakeMutex);
    if (m_awake)
        m_awake->release(hold);
}

// Suspending the screen saver stops its timer and the display's power saving timers alike,
// for as long as the suspending connection lives, and leaves the user's own settings as they
// are; switching DPMS off instead would outlive a crash of the program.
bool CX11DesktopServices::suspendScreenSaver(bool on)
{
    if (on && !m_saverDisplay)
        m_saverDisplay = XOpenDisplay(nullptr);
    if (!m_saverDisplay)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Suspension came with version 1.1 of the extension.
    const bool able = XScreenSaverQueryExtension(m_saverDisplay, &eventBase, &errorBase) &&
                      XScreenSaverQueryVersion(m_saverDisplay, &major, &minor) &&
                      (major > 1 || (major == 1 && minor >= 1));
    if (able && on) {
        XScreenSaverSuspend(m_saverDisplay, True);
        XSync(m_saverDisplay, False);
        return true;
    }
    // Closing the connection ends its suspension.
    XCloseDisplay(m_saverDisplay);
    m_saverDisplay = nullptr;
    return false;
}

quint64 CX11DesktopServices::grabGlobalKey(const QKeySequence &key,
                                           const std::function<void()> &pressed, QString *why)
{
    QMutexLocker locker(&m_keysMutex);
    if (!m_keys)
        m_keys = std::make_unique<X11GlobalKeys>();
    return m_keys->grab(key, pressed, why);
}

void CX11DesktopServices::releaseGlobalKey(quint64 grab)
{
    QMutexLocker locker(&m_keysMutex);
    if (m_keys)
        m_keys->release(grab);
}
