#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class CShopSim;
class ProgramPlace;
class QProcess;

// Drives the real program through the manual trial flow against the local shop, as a user
// would: it starts the program from its folder, lets it log in by itself, opens an item of
// the trial home with a click, and presses F2. Every wait runs this process's event loop,
// so a shop served from this process keeps answering.
class CManualRun
{
public:
    // The window title the settings give the program.
    static const QString kTitle;
    // The toolbar picture of the settings dialog: its tile's colour.
    static constexpr quint32 kSettingsTileColour = 0xe67e22;
    // The same for the run log ("运行记录").
    static constexpr quint32 kRunLogTileColour = 0x3949ab;

    CManualRun(const CShopSim &sim, const ProgramPlace &folder);
    ~CManualRun();

    // Settings for a run: the shop's addresses, automatic login with the account, the click
    // mode (main/showcursor), and the three button positions worked out from the item page's
    // document origin on the screen, each moved by `shift` (screen pixels), in the group of
    // the desktop's size.
    void writeSettings(const QString &account, const QString &password, int showCursor,
                       const QPoint &origin, const QPoint &shift = QPoint());
    // The same into any settings file, for runs that drive other pages of the program.
    static void writeShopSettings(const QString &iniPath, const CShopSim &sim,
                                  const QString &account, const QString &password, int showCursor,
                                  const QPoint &origin, const QPoint &shift = QPoint());
    // Starts the program and waits until its manual page shows the trial home; measures the
    // document origin meanwhile.
    bool start(int timeoutMs = 60000);
    // The two halves of start(): the program started, and then its manual page at the trial
    // home, for runs that do something in between (set the shop's addresses).
    bool launch();
    bool waitAtHome(int timeoutMs = 60000);
    // The trial home's document origin on the screen, as start() measured it.
    QPoint documentOrigin() const { return m_origin; }
    // Clicks the trial home's cell (of the first row, the one in view) and waits until the
    // item's answer has been found.
    bool openItem(int cell, int timeoutMs = 30000);
    // Presses F2 and waits until the program has judged the application (success or not).
    bool applyWithF2(int timeoutMs = 60000);
    // The program's last judgement: "申请成功" or "申请失败"; empty before any.
    QString lastResult() const;
    bool isRunning() const;
    QProcess *process() const { return m_program.get(); }
    // Waits for the program to end by itself (the user closes it).
    void waitForExit();
    void stop();

    // Waits, running the event loop, until the condition holds; false when the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    // A distance on the page in screen pixels.
    static QPoint pagePixels(const QPoint &pos);
    int logCount(const QString &text) const;

    const CShopSim &m_sim;
    const ProgramPlace &m_folder;
    std::unique_ptr<QProcess> m_program;
    QPoint m_origin{-1, -1};
};
