#pragma once

#include <QPoint>

// Xlib's display and window by their own names, without bringing Xlib's macros along.
typedef struct _XDisplay Display;
typedef unsigned long Window;

// The monitors of an X server. Apart from the rest of the backend, since the RandR headers
// claim common names (Connection) for themselves.
namespace X11Monitors {

// The server lists the monitors and marks the primary one (RandR 1.5).
bool hasMonitorList(Display *display);
// Where the primary monitor's top-left corner lies on the root window: the listed primary
// monitor (else the first listed), else Xinerama's first head, else the root's own corner.
// Asked each time, since monitors come and go while the program runs.
QPoint primaryOrigin(Display *display, Window root, bool monitorList);
// XWayland names its monitors after itself; needs the monitor list.
bool isXWayland(Display *display, Window root);

} // namespace X11Monitors
