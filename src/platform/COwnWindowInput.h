#pragma once

#include "CDesktopServices.h"

#include <QPoint>
#include <QString>

// This program's own top-level windows, reached through Qt rather than the window system:
// found by title among the application's widgets and clicked by delivering mouse events to
// them as the window system would. Callable from any thread; the work runs on the GUI
// thread, where the widgets live, and the caller waits for it.
class COwnWindowInput
{
public:
    COwnWindowInput() = delete;

    // The visible top-level widget with exactly that title, or 0.
    static CDesktopServices::WindowId find(const QString &title);
    // A left press and release at a position in screen pixels relative to the window's client
    // area; false when the window is not one of ours.
    static bool click(CDesktopServices::WindowId window, const QPoint &clientPos);
};
