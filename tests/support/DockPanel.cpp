// A panel as desktops have one: a dock window along one edge of the screen that reserves its
// width or height (an EWMH strut) and is painted in one colour (#2d8f4e). Usage:
// kelmora-dock-panel [EDGE] [SIZE], EDGE one of top, bottom (the default), left, right.
// Prints "ready" once it is shown and runs until it is stopped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    const char *edge = argc > 2 ? argv[1] : "bottom";
    const int size = std::atoi(argc > 2 ? argv[2] : argc > 1 ? argv[1] : "40");
    Display *display = XOpenDisplay(nullptr);
    if (!display || size <= 0)
        return 1;
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);

    // The panel's rectangle, and its strut: left, right, top, bottom, then the start and end
    // of each along its edge.
    int x = 0;
    int y = 0;
    int width = screenWidth;
    int height = screenHeight;
    long strut[12] = {};
    if (std::strcmp(edge, "top") == 0) {
        height = size;
        strut[2] = size;
        strut[9] = screenWidth - 1;
    } else if (std::strcmp(edge, "bottom") == 0) {
        y = screenHeight - size;
        height = size;
        strut[3] = size;
        strut[11] = screenWidth - 1;
    } else if (std::strcmp(edge, "left") == 0) {
        width = size;
        strut[0] = size;
        strut[5] = screenHeight - 1;
    } else if (std::strcmp(edge, "right") == 0) {
        x = screenWidth - size;
        width = size;
        strut[1] = size;
        strut[7] = screenHeight - 1;
    } else {
        return 1;
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x2d8f4e;
    const Window panel =
        XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(display, panel, "panel");

    Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&dock), 1);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(strut), 12);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(strut), 4);
    // Placed by us, where the window manager leaves it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, panel, &hints);

    XMapWindow(display, panel);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
