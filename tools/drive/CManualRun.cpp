#include "CManualRun.h"

#include "CConfig.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "ProgramPlace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <limits>

namespace {
const QString kAnswerFound = QStringLiteral("答案是:");
// The manual page's judgement lines, as logged (other lines may quote the words).
const QString kSuccess = QStringLiteral("[debug] 申请成功 ");
const QString kFailure = QStringLiteral("[debug] 申请失败 ");
const QString kAtHome = QStringLiteral("首页面地址:");
} // namespace

const QString CManualRun::kTitle = QStringLiteral("KelmoraV5.4.2");

CManualRun::CManualRun(const CShopSim &sim, const ProgramPlace &folder)
    : m_sim(sim), m_folder(folder)
{
}

CManualRun::~CManualRun()
{
    stop();
}

bool CManualRun::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void CManualRun::writeSettings(const QString &account, const QString &password, int showCursor,
                               const QPoint &origin, const QPoint &shift)
{
    writeShopSettings(m_folder.dataFilePath(QStringLiteral("cxauto.xdv")), m_sim, account, password,
                      showCursor, origin, shift);
}

void CManualRun::writeShopSettings(const QString &iniPath, const CShopSim &sim,
                                   const QString &account, const QString &password, int showCursor,
                                   const QPoint &origin, const QPoint &shift)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("show/title"), kTitle);
    settings.setValue(QStringLiteral("main/autologin"), 1);
    CConfig::writeCodedText(settings, QStringLiteral("main/lguser"), account);
    CConfig::writeCodedText(settings, QStringLiteral("main/lgpasswd"), password);
    settings.setValue(QStringLiteral("main/lurl"), sim.loginUrl().toString());
    settings.setValue(QStringLiteral("main/shouurl"), sim.homeUrl().toString());
    settings.setValue(QStringLiteral("main/tmallhost"), sim.tmallHost());
    settings.setValue(QStringLiteral("main/taobaohost"), sim.taobaoHost());
    settings.setValue(QStringLiteral("main/showcursor"), showCursor);
    settings.setValue(QStringLiteral("main/shendiff"), 300);
    // The group of the whole desktop in screen pixels; the page's units are scaled like the
    // rest of the interface.
    const QString group =
        CConfig::positionGroup(DesktopProbe::desktopRect().size()) + QLatin1Char('/');
    const auto put = [&](const char *key, int value) {
        settings.setValue(group + QLatin1String(key), value);
    };
    const auto onScreen = [&](const QRect &button) {
        return origin + pagePixels(button.center()) + shift;
    };
    const QPoint apply = onScreen(CShopSim::kApplyButton);
    const QPoint submit = onScreen(CShopSim::kSubmitButton);
    const QPoint close = onScreen(CShopSim::kResultCloseButton);
    put("main_x", apply.x());
    put("main_y", apply.y());
    put("tibtn_x", submit.x());
    put("tibtn_y", submit.y());
    put("ticlose_x", close.x());
    put("ticlose_y", close.y());
}

bool CManualRun::start(int timeoutMs)
{
    return launch() && waitAtHome(timeoutMs);
}

bool CManualRun::launch()
{
    stop();
    // The run follows the program through its log, which the "debug" marker turns on.
    QDir().mkpath(m_folder.dataFilePath(QStringLiteral("debug")));
    m_program.reset(m_folder.start());
    return m_program->waitForStarted();
}

bool CManualRun::waitAtHome(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Logged in and sent on to the trial home, which shows its item cells.
    QPoint cell;
    // A program that ended (a settings or database failure) ends the wait at once.
    const bool atHome = waitUntil(
        [&] {
            if (!isRunning())
                return true;
            if (logCount(kAtHome) == 0)
                return false;
            cell = DesktopProbe::firstPixel(DesktopProbe::screenshot(), CShopSim::kListCellColor);
            return cell.x() >= 0;
        },
        int(deadline.remainingTime()));
    if (!atHome || !isRunning())
        return false;
    // The page counts as settled once its cells have held their place for half a second; a
    // window still being mapped or repainted can show nothing for a moment in between.
    QElapsedTimer steady;
    steady.start();
    const bool settled = waitUntil(
        [&] {
            const QPoint now =
                DesktopProbe::firstPixel(DesktopProbe::screenshot(), CShopSim::kListCellColor);
            if (now != cell) {
                cell = now;
                steady.restart();
            }
            return !isRunning() || (cell.x() >= 0 && steady.elapsed() >= 500);
        },
        int(deadline.remainingTime()));
    if (!settled || !isRunning())
        return false;
    // Inside the cell's one-pixel border.
    m_origin = cell - pagePixels(CShopSim::listCell(0).topLeft() + QPoint(1, 1));
    return cell.x() >= 0;
}

bool CManualRun::openItem(int cell, int timeoutMs)
{
    const int found = logCount(kAnswerFound);
    // Near the cell's top left: the trial home is not scrolled, and the first row's cells
    // start just above the bottom of the view.
    DesktopProbe::click(m_origin + pagePixels(CShopSim::listCell(cell).topLeft() + QPoint(30, 20)));
    if (!waitUntil([&] { return logCount(kAnswerFound) > found; }, timeoutMs))
        return false;
    // The answer goes into the page and the answer button is enabled right after the line.
    waitUntil([] { return false; }, 500);
    return true;
}

bool CManualRun::applyWithF2(int timeoutMs)
{
    const int judged = logCount(kSuccess) + logCount(kFailure);
    DesktopProbe::key(QStringLiteral("F2"));
    return waitUntil([&] { return logCount(kSuccess) + logCount(kFailure) > judged; }, timeoutMs);
}

QString CManualRun::lastResult() const
{
    const QString log = m_folder.logText();
    const int success = log.lastIndexOf(kSuccess);
    const int failure = log.lastIndexOf(kFailure);
    if (success < 0 && failure < 0)
        return {};
    return QString(success > failure ? kSuccess : kFailure).section(QLatin1Char(' '), 1, 1);
}

bool CManualRun::isRunning() const
{
    return m_program && m_program->state() == QProcess::Running;
}

void CManualRun::waitForExit()
{
    waitUntil([this] { return !isRunning(); }, std::numeric_limits<int>::max());
}

void CManualRun::stop()
{
    if (!m_program)
        return;
    m_program->kill();
    m_program->waitForFinished(10000);
    m_program.reset();
}

QPoint CManualRun::pagePixels(const QPoint &pos)
{
    return (QPointF(pos) * DesktopProbe::pixelRatio()).toPoint();
}

int CManualRun::logCount(const QString &text) const
{
    return int(m_folder.logText().count(text));
}
