/*
 * Answers questions about an X server's monitors, asking the server anew on each call and keeping
 * nothing in between. hasMonitorList tells whether RandR's monitor calls can be used. Its result
 * goes into primaryOrigin, which turns to Xinerama without them, and must be true before
 * isXWayland is called.
 */
#include "X11Monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace X11Monitors {

bool hasMonitorList(Display *display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // The version is asked once the extension is known to exist; 1.5 and 2.0 pass, 1.4 does not.
    return XRRQueryExtension(display, &eventBase, &errorBase) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

QPoint primaryOrigin(Display *display, Window root, bool monitorList)
{
    if (monitorList) {
        int count = 0;
        XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
        // Index 0 stands when no monitor is marked primary.
        int primary = 0;
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) {
                primary = i;
                break;
            }
        }
        const QPoint origin =
            count > 0 ? QPoint(monitors[primary].x, monitors[primary].y) : QPoint();
        if (monitors)
            XRRFreeMonitors(monitors);
        if (count > 0)
            return origin;
    }
    int count = 0;
    XineramaScreenInfo *heads =
        XineramaIsActive(display) ? XineramaQueryScreens(display, &count) : nullptr;
    const QPoint origin = count > 0 ? QPoint(heads[0].x_org, heads[0].y_org) : QPoint();
    if (heads)
        XFree(heads);
    return origin;
}

bool isXWayland(Display *display, Window root)
{
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        char *name = XGetAtomName(display, monitors[i].name);
        // Eight characters are compared, so XWAYLAND0 matches as well.
        found = name && std::strncmp(name, "XWAYLAND", 8) == 0;
        if (name)
            XFree(name);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return found;
}

} // namespace X11Monitors
