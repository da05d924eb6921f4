#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class CShopSim;
class ProgramCopy;

// Drives the real program through the random automatic mode against the local shop, as a
// user would: it shows the random tab, calibrates the list grid from where the page shows on
// the screen, ticks categories in the picker and lets the walk run to its final message.
// Every wait runs this process's event loop, so a shop served from this process keeps
// answering.
class CRandomRun
{
public:
    // The list pages' scroll offset in these runs: the whole grid fits the view below it.
    static constexpr int kScrollY = 400;

    CRandomRun(const CShopSim &sim, const ProgramCopy &folder);
    ~CRandomRun();

    // Settings for a walk: the shop's addresses, automatic login with the account and
    // real-pointer clicks, the random tab shown, the categories read from the shop on every
    // settings load, the list scroll offset.
    void writeSettings(const QString &account = QStringLiteral("buyer1"),
                       const QString &password = QStringLiteral("pass1"));
    // Starts the program with the folder's environment and `extra` (with the "debug" marker:
    // runs are followed through the log) and waits for its window.
    bool start(const QProcessEnvironment &extra = {}, int timeoutMs = 60000);
    // Waits until the manual tab shows the trial home (or, atOnce, does not wait: the random
    // tab is opened while the manual tab's first loads still run, as a user starting a night
    // does), opens the random tab, waits until the list start page stands still at its offset
    // and writes the positions worked out from it.
    bool calibrate(int timeoutMs = 60000, bool atOnce = false);
    bool startAndCalibrate(const QProcessEnvironment &extra = {}, int timeoutMs = 60000)
    {
        return start(extra, timeoutMs) && calibrate(timeoutMs);
    }
    // Switches the random page on as a user does: the toolbar's settings button, the box
    // 显示随机自动试用页面 by its key (Alt+R), OK by Return.
    bool switchOnInSettings(int timeoutMs = 30000);
    // Opens the picker with the start button, waits for a category fetch it runs, ticks the
    // categories (as "name&id") with the keyboard, confirms and waits for the picker to close; the
    // walk begins with the login.
    bool pick(const QStringList &picks, int timeoutMs = 30000);
    // Presses the pause button (暂停, or 继续 while paused): while a walk goes on, the right one of
    // the page's two green buttons (停止 and 暂停), once both show.
    bool pressPause();
    // Clicks the main window's tab `index` (0 the manual tab, 2 the random tab) where the
    // calibration saw it.
    bool showTab(int index);
    // Waits for the walk's final message box; false when the time is up or the program ended
    // first.
    bool waitForEnd(int timeoutMs);

    // What the last step that failed was waiting for; empty when none failed.
    QString failure() const { return m_failure; }
    QProcess *process() const { return m_program.get(); }
    bool isRunning() const;
    void stop();

    // The centre of the main window's tab `index` (0 the first) while the first tab is the
    // current one; (-1,-1) when no tab can be seen.
    static QPoint tabCentre(int index);

private:
    bool fail(const QString &what);

    const CShopSim &m_sim;
    const ProgramCopy &m_folder;
    std::unique_ptr<QProcess> m_program;
    QString m_account;
    QString m_password;
    QPoint m_origin;
    QList<QPoint> m_tabs;
    QString m_failure;
};
