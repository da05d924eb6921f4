// A panel as desktops have one: a dock window along the bottom of the screen that reserves its
// height (an EWMH strut) and is painted in one colour (#2d8f4e). Usage: kelmora-dock-panel
// [HEIGHT]. Prints "ready" once it is shown and runs until it is stopped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int height = argc > 1 ? std::atoi(argv[1]) : 40;
    Display *display = XOpenDisplay(nullptr);
    if (!display || height <= 0)
        return 1;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int top = DisplayHeight(display, screen) - height;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x2d8f4e;
    const Window panel = XCreateWindow(display, RootWindow(display, screen), 0, top,
                                       unsigned(width), unsigned(height), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(display, panel, "panel");

    Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&dock), 1);
    // left, right, top, bottom, then the start and end of each: the bottom edge, full width.
    long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(strut), 12);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(strut), 4);
    // Placed by us, where the window manager leaves it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = 0;
    hints.y = top;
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
