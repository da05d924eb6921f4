#pragma once

#include <QPoint>
#include <QProcess>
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

    // Settings for a walk: the shop's addresses, automatic login as buyer1 with real-pointer
    // clicks, the random tab shown, the categories read from the shop, the list scroll offset.
    void writeSettings();
    // Starts the program with the environment (the program folder needs its "debug" marker:
    // the run follows the log), waits until the manual tab shows the trial home, opens the
    // random tab, waits until the list start page stands still at its offset and writes the
    // positions worked out from it.
    bool startAndCalibrate(const QProcessEnvironment &environment, int timeoutMs = 60000);
    // Opens the picker with the start button, ticks the categories (as "name&id") with the
    // keyboard and confirms.
    bool pick(const QStringList &picks);
    // Waits for the walk's final message box (or the program's end); false when the time is up.
    bool waitForEnd(int timeoutMs);

    // What the last step that failed was waiting for; empty when none failed.
    QString failure() const { return m_failure; }
    QProcess *process() const { return m_program.get(); }
    bool isRunning() const;
    void stop();

private:
    void writeShopSettings(const QPoint &origin) const;
    bool fail(const QString &what);

    const CShopSim &m_sim;
    const ProgramCopy &m_folder;
    std::unique_ptr<QProcess> m_program;
    QString m_failure;
};
