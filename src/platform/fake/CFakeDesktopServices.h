#pragma once

#include "CDesktopServices.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>

// Desktop services driven by a test: a scripted desktop of windows and processes, scripted
// foreground answers and screen images, and a record of every click and capture. Thread safe,
// so a test can read the record while the click driver's thread works.
class CFakeDesktopServices : public CDesktopServices
{
public:
    struct FakeWindow
    {
        WindowId id = 0;
        QString title;
        qint64 pid = 0;
    };
    struct Click
    {
        enum Kind
        {
            OwnWindow,
            Screen
        };
        Kind kind = Screen;
        WindowId window = 0;
        QPoint pos;
    };

    // The desktop: windows from the top of the stacking order down, and process names.
    void setWindows(const QList<FakeWindow> &topFirst);
    void setProcessExeName(qint64 pid, const QString &exeName);
    // This program's own windows, found by title for clicks by message.
    void setOwnWindow(WindowId window, const QString &title);

    // The foreground window; answers queued with queueForeground come first, one per query.
    void setForeground(WindowId window);
    void queueForeground(const QList<WindowId> &answers);

    // The screen: captures cut from this image (black outside it); images queued with
    // queueScreens are answered first, one per capture, whatever rectangle is asked for.
    void setScreen(const QImage &screen);
    void queueScreens(const QList<QImage> &images);
    // The desktop's rectangle in screen coordinates; 1366 x 768 from (0,0) until set.
    void setDesktop(const QRect &desktop);
    // Screen areas another window covers, over every window of the program (a screen locker
    // over the whole screen, a notification in a corner); none until set.
    void setCovers(const QList<QRect> &covers);
    // Called after every click is recorded, e.g. to let the screen react.
    void setOnClick(const std::function<void(const Click &)> &onClick);
    // The answers of picks, one per pick, taken as soon as one is queued; a pick without an
    // answer waits for its cancel or its time limit, like a user who never clicks.
    void queuePick(const PointPick &answer);
    // Global key grabs are refused with this reason from now on; empty grants them again.
    void refuseGlobalKeys(const QString &why);
    // A press of the key, wherever the focus is: runs the handlers of its grabs; false when
    // nothing holds the key.
    bool pressGlobalKey(const QKeySequence &key);
    // The keys held now, in the portable text form.
    QStringList globalKeys() const;
    // Appends a line to the record of events, beside the clicks and captures.
    void note(const QString &event);

    QList<Click> clicks() const;
    // Every event in order: "click W x,y", "press x,y", "move x,y", "capture", "foreground",
    // "top W", "pick" (a pick holds the pointer), "awake on R" and "awake off R" (a screen
    // hold for the reason R made and released), "key on K" and "key off K" (a global key
    // grabbed and released) and the notes.
    QStringList events() const;
    int foregroundQueries() const;
    int captures() const;
    QPoint cursor() const;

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
    const FakeWindow *windowLocked(WindowId window) const;
    void recordClick(const Click &click, const QString &event);

    mutable QMutex m_mutex;
    QList<FakeWindow> m_windows;
    QList<QRect> m_covers;
    QHash<qint64, QString> m_exeNames;
    QHash<QString, WindowId> m_ownWindows;
    WindowId m_foreground = 0;
    QList<WindowId> m_foregroundQueue;
    QImage m_screen;
    QList<QImage> m_screenQueue;
    std::function<void(const Click &)> m_onClick;
    QList<Click> m_clicks;
    QStringList m_events;
    int m_foregroundQueries = 0;
    int m_captures = 0;
    QPoint m_cursor;
    QList<PointPick> m_picks;
    QRect m_desktop{0, 0, 1366, 768};
    // The reasons of the screen holds not yet released, by hold.
    QHash<quint64, QString> m_awakeHolds;
    quint64 m_lastAwakeHold = 0;
    struct KeyGrab
    {
        QKeySequence key;
        std::function<void()> pressed;
    };
    QHash<quint64, KeyGrab> m_keyGrabs;
    quint64 m_lastKeyGrab = 0;
    QString m_keyRefusal;
};
