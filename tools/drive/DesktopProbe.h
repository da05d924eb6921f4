#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QStringList>

// What a person at the screen does and sees, for driving the real program from outside: the
// X tools for input and window lookups, and pixel searches in a copy of the screen. Positions
// are screen pixels from the primary monitor's top-left corner, as the program counts them;
// Qt's view of the screens (not the program's) says where that corner is.
namespace DesktopProbe {

// Runs xdotool on this process's display and returns what it printed, trimmed.
QString xdotool(const QStringList &args);
// The ids of the visible windows whose title is exactly this one.
QStringList windowsNamed(const QString &title);
// Where the window of that title lies on the screen; empty when there is none.
QRect windowRect(const QString &title);
// Moves and sizes the window of that title as a user does (out of its maximised state);
// false when there is no such window.
bool placeWindow(const QString &title, const QRect &rect);
// A left click at the screen position.
void click(const QPoint &pos);
// Moves the pointer to the screen position.
void movePointer(const QPoint &pos);
// A key press and release, by xdotool's key name ("F2", "Return").
void key(const QString &name);
// The primary monitor as it is now, as a person sees it: (0,0) is its top-left corner. In a
// Wayland session the compositor's picture, since XWayland's root window shows nothing.
QImage screenshot();
// Screen pixels per unit of Qt's interface (the scale factor).
qreal pixelRatio();
// The primary monitor's top-left corner on the X root window, in screen pixels.
QPoint primaryOrigin();
// The whole desktop (every monitor) in screen pixels, from the primary monitor's corner.
QRect desktopRect();
// The first pixel of the colour, row by row from the top; (-1,-1) when there is none.
QPoint firstPixel(const QImage &image, QRgb colour);
// The bounding box of every pixel of the colour; empty when there is none.
QRect colourBox(const QImage &image, QRgb colour);

// The text shown in the area of the image, read with tesseract (simplified Chinese and
// digits), without any white space; empty when it cannot be read.
QString readText(const QImage &image, const QRect &area);

} // namespace DesktopProbe
