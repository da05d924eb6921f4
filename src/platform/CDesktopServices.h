#pragma once

#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

// The window-system services the program relies on: window queries, input and screen copies.
// Every position and rectangle here is in screen pixels (device pixels), whatever scaling Qt
// applies to the interface; backends convert where they meet Qt. Screen coordinates start at
// the primary monitor's top-left corner, so a monitor left of or above it has negative ones.
// Callable from any thread.
class CDesktopServices
{
public:
    // A top-level window; 0 means none.
    using WindowId = quint64;

    virtual ~CDesktopServices();

    // The window that has the user's attention, or 0.
    virtual WindowId foregroundWindow() = 0;
    // The window's title; empty when it has none or is gone.
    virtual QString windowTitle(WindowId window) = 0;
    // The id of the process that owns the window; 0 when unknown.
    virtual qint64 windowProcessId(WindowId window) = 0;
    // Every top-level window, the top of the stacking order first.
    virtual QList<WindowId> topLevelWindows() = 0;
    // Shows the window, keeps it above ordinary windows and brings it to the front.
    virtual bool makeTopmost(WindowId window) = 0;

    // This program's own visible top-level window with exactly that title, or 0.
    virtual WindowId findOwnWindow(const QString &title) = 0;
    // A left press and release delivered to one of this program's own windows, where a real
    // click at that screen position would land in it: the position is turned into the
    // window's own through the window's real place on the screen (beside a panel, inside a
    // frame, moved, on another monitor, scaled). Returns once the window has handled both;
    // false when the window is not ours or its place is unknown.
    virtual bool clickOwnWindow(WindowId window, const QPoint &screenPos) = 0;
    // Whether another window shows above the window at a screen position: a screen locker, a
    // notification or a window kept above covers what the window shows there, though the
    // window manager may still call the window active. False when nothing is known of it.
    virtual bool coveredAt(WindowId window, const QPoint &screenPos) = 0;
    // A left press and release with the real pointer at a screen position; the pointer stays.
    virtual void clickScreen(const QPoint &screenPos) = 0;
    // Where the real pointer is now.
    virtual QPoint cursorPosition() = 0;
    // Moves the real pointer to a screen position without pressing anything.
    virtual void movePointer(const QPoint &screenPos) = 0;

    // What picking one point on the screen came to.
    struct PointPick
    {
        enum Outcome
        {
            // A left press landed at pos.
            Picked,
            // Another button was pressed, or the caller cancelled.
            Cancelled,
            // Nothing was pressed in time.
            TimedOut,
            // The pointer could not be had (another program holds it).
            Unavailable
        };
        Outcome outcome = Unavailable;
        QPoint pos;
    };
    // Waits for the next press anywhere on the screen, with the pointer held for this program
    // alone: the press and its release reach no window. A left press is picked; any other
    // button, or `cancel` turning true, cancels. `grabbed` is called once the pointer is held.
    // Blocks the calling thread until then, so it runs on a thread of its own.
    virtual PointPick pickScreenPoint(int timeoutMs, const std::atomic<bool> &cancel,
                                      const std::function<void()> &grabbed) = 0;

    // A copy of the screen rectangle as 32-bit pixels (QImage::Format_RGB32, top row first);
    // the parts outside the screen are black. A null image when nothing could be copied.
    virtual QImage copyScreen(const QRect &rect) = 0;

    // The executable file name (no folder) of a process; empty when unknown.
    virtual QString processExeName(qint64 pid) = 0;

    // The whole desktop, every monitor, in screen coordinates; empty when there is none.
    virtual QRect desktopRect() = 0;

    // Asks the desktop not to blank or lock the screen until the hold is released; `reason`
    // is what a desktop that lists such holds shows. Holds are independent: the screen may
    // sleep again once every one is released. Returns the hold, never 0; the log says which
    // way the desktop was asked. Called on a thread with an event loop, which brings the
    // desktop's answer.
    virtual quint64 holdScreenAwake(const QString &reason) = 0;
    // Lets a hold go; unknown or already released holds are ignored.
    virtual void releaseScreenAwake(quint64 hold) = 0;

    // Takes a key combination (the first of the sequence) for this program whichever window
    // has the focus, until the grab is released: `pressed` runs at every press, on the
    // calling thread, which must run an event loop. Grabs of the same key are independent.
    // Returns the grab, or 0 with why when the key cannot be had (another program holds it,
    // no X server, a key this keyboard lacks).
    virtual quint64 grabGlobalKey(const QKeySequence &key, const std::function<void()> &pressed,
                                  QString *why) = 0;
    // Lets a grab go; unknown or already released grabs are ignored.
    virtual void releaseGlobalKey(quint64 grab) = 0;
    // Whoever took a grab hears through `lost` when it stops working after it was had (the
    // connection that held it is gone), with why; a null `lost` forgets. Called once.
    static void onGlobalKeyLost(quint64 grab, const std::function<void(const QString &)> &lost);
    // A backend tells that a grab it gave stopped working.
    static void globalKeyLost(quint64 grab, const QString &why);

    // The Qt platform to start with in this environment: X11 ("xcb", through XWayland) in a
    // Wayland session, where only X11 gives the program its clicks and screen copies; empty to
    // leave the choice to Qt (the user set one, or there is no X server to reach).
    static QString qtPlatformFor(const QProcessEnvironment &environment);
    // Applies that choice before the application object is made; returns a line for the log
    // that says what was chosen and why, empty when there was nothing to choose.
    static QString prepareQtPlatform();

    // The backend in use: the one installed last, else the X11 backend, made on first use.
    static CDesktopServices *instance();
    // Installs a backend (tests install the fake); nullptr goes back to the X11 backend.
    // Call it before other threads use the services.
    static void setInstance(std::unique_ptr<CDesktopServices> services);
};
