#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class CShopSim;
class ProgramCopy;
class QProcess;

// Drives the real program's random walk against the local shop, as a user would: settings
// for the shop, the start, the calibration of the list grid on the random tab from the
// screen, and the start of a walk over picked categories with the start button and the
// category picker. Every wait runs this process's event loop, so a shop served from this
// process keeps answering.
class CRandomWalkRun
{
public:
    // The list pages' scroll offset in a walk: the whole grid fits the view below it.
    static constexpr int kScrollY = 400;

    CRandomWalkRun(const CShopSim &sim, const ProgramCopy &folder);
    ~CRandomWalkRun();

    // Settings for a walk with the account: the shop's addresses, the random tab shown, the
    // list address form, the categories renewed from the shop on every settings load.
    void writeSettings(const QString &account, const QString &password);
    // Starts the program with extra environment and waits for its window.
    bool start(const QProcessEnvironment &extra = {}, int timeoutMs = 60000);
    // Opens the random tab, waits until its list page has settled at the scroll offset and
    // writes the grid and the button positions worked out from it into the settings.
    bool calibrate(int timeoutMs = 60000);
    bool isCalibrated() const { return m_origin.x() >= 0; }
    // On the calibrated random tab: presses its start button, ticks the picks in the category
    // picker and confirms; the walk begins with the login.
    bool startWalk(const QStringList &picks, int timeoutMs = 30000);
    QProcess *process() const { return m_program.get(); }
    bool isRunning() const;
    void stop();

    // The centre of the main window's tab `index` (0 the first) while the first tab is the
    // current one; (-1,-1) when no tab can be seen.
    static QPoint tabCentre(int index);

private:
    const CShopSim &m_sim;
    const ProgramCopy &m_folder;
    std::unique_ptr<QProcess> m_program;
    QString m_account;
    QString m_password;
    QPoint m_origin{-1, -1};
};
