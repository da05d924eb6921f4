#pragma once

#include "CDesktopServices.h"
#include "CScreenAwake.h"

#include <QMutex>

#include <memory>

class X11GlobalKeys;
struct _XDisplay;

// The desktop services on an X server: EWMH for the window queries when a window manager runs
// (plain X otherwise), XTest for the real pointer, MIT-SHM or GetImage for screen copies (of
// our own windows where the root window shows nothing, as under XWayland), RandR or Xinerama
// for the primary monitor, whose corner is the origin of screen coordinates.
// This program's own windows are found and clicked through Qt (COwnWindowInput). Each calling
// thread gets its own display connection; global keys are grabbed on one of their own. The
// screen is kept awake through the desktop's
// screen saver service on the session bus, else by suspending the X server's screen saver.
class CX11DesktopServices : public CDesktopServices
{
public:
    CX11DesktopServices();
    ~CX11DesktopServices() override;

    WindowId foregroundWindow() override;
    QString windowTitle(WindowId window) override;
    qint64 windowProcessId(WindowId window) override;
    QList<WindowId> topLevelWindows() override;
    bool makeTopmost(WindowId window) override;
    WindowId findOwnWindow(const QString &title) override;
    bool clickOwnWindow(WindowId window, const QPoint &screenPos) override;
    bool coveredAt(WindowId window, const QPoint &screenPos) override;
    void clickScreen(const QPoint &screenPos) override;
    QPoint cursorPosition() override;
    void movePointer(const QPoint &screenPos) override;
    PointPick pickScreenPoint(int timeoutMs, const std::atomic<bool> &cancel,
                              const std::function<void()> &grabbed) override;
    QImage copyScreen(const QRect &rect) override;
    QString processExeName(qint64 pid) override;
    QRect desktopRect() override;
    quint64 holdScreenAwake(const QString &reason) override;
    void releaseScreenAwake(quint64 hold) override;
    quint64 grabGlobalKey(const QKeySequence &key, const std::function<void()> &pressed,
                          QString *why) override;
    void releaseGlobalKey(quint64 grab) override;

private:
    bool suspendScreenSaver(bool on);

    QMutex m_awakeMutex;
    std::unique_ptr<CScreenAwake> m_awake;
    // The connection that holds the screen saver suspended: the server cancels the suspension
    // when it closes, so a program that ends or crashes never leaves the screen awake.
    _XDisplay *m_saverDisplay = nullptr;
    // Made on the first grab, on the thread that grabs; kept until the end, as a handler
    // running inside it may release the last grab.
    QMutex m_keysMutex;
    std::unique_ptr<X11GlobalKeys> m_keys;
};
