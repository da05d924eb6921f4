#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "TestSupport.h"

#include <QDir>
#include <QtTest>

using namespace DesktopProbe;
using TestSupport::ProgramFolder;

// The run log open beside a walk, as a user keeps it in the morning: it shows the walk going on
// and then its end by itself, without 刷新. The window stands right of the area the walk clicks
// in, on a screen wider than that area.
class TestRunLogWalk : public QObject
{
    Q_OBJECT

private slots:
    void runLogFollowsTheWalk();
};

namespace {
const QString kPicks[] = {QStringLiteral("T恤&1601")};
} // namespace

void TestRunLogWalk::runLogFollowsTheWalk()
{
    const QRect desktop = DesktopProbe::desktopRect();
    QVERIFY2(desktop.width() >= 2000, "a screen with room beside the area the walk clicks in");
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CRandomRun run(sim, folder);
    run.writeSettings();
    QProcessEnvironment env;
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    QVERIFY2(run.startAndCalibrate(env), qPrintable(run.failure()));

    const QRect tile = colourBox(screenshot(), CManualRun::kRunLogTileColour);
    QVERIFY(!tile.isEmpty());
    click(tile.center());
    const QString runLog = QStringLiteral("运行记录");
    QVERIFY(TestSupport::waitForWindowCount(runLog, 1, 15000));
    const QRect beside(desktop.width() - 880, 0, 880, desktop.height() - 60);
    QVERIFY(placeWindow(runLog, beside));
    QVERIFY(CManualRun::waitUntil([&] { return windowRect(runLog).left() > 1300; }, 10000));

    const auto logged = [&folder](const QString &line) {
        return CManualRun::waitUntil([&] { return folder.logText().contains(line); }, 30000);
    };
    QVERIFY2(run.pick({kPicks[0]}), qPrintable(run.failure()));
    // Going on, then ended, each shown within the window's own refresh.
    QVERIFY(logged(QStringLiteral("运行记录刷新:随机试用 进行中")));
    QVERIFY2(run.waitForEnd(240000), qPrintable(run.failure()));
    QVERIFY2(logged(QStringLiteral("运行记录刷新:随机试用 完成")),
             qPrintable(folder.logText().right(3000)));
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    screenshot().save(shots + QStringLiteral("/random-walk-runlog.png"));
    // As a person reads it: the run's end in the window's runs table.
    QString read;
    CManualRun::waitUntil(
        [&] {
            read = readText(screenshot(), windowRect(runLog));
            return read.contains(QStringLiteral("完成"));
        },
        10000);
    QVERIFY2(read.contains(QStringLiteral("完成")) && !read.contains(QStringLiteral("进行中")),
             qPrintable(read));
}

QTEST_MAIN(TestRunLogWalk)
#include "TestRunLogWalk.moc"
