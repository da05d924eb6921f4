#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

using namespace DesktopProbe;
using TestSupport::ProgramFolder;

namespace {
// What a failure leaves for a look: the screen and the program's log.
auto keepOnFailure(const ProgramFolder &folder, const QString &name)
{
    return qScopeGuard([&folder, name] {
        if (!QTest::currentTestFailed())
            return;
        const QString kept = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(kept);
        screenshot().save(kept + QStringLiteral("screen.png"));
        QFile log(kept + QStringLiteral("program.log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(folder.logText().toUtf8());
        qWarning().noquote() << folder.logText().right(6000);
    });
}
} // namespace

// A night as a user starts it, through the real program against the local shop.
class TestNight : public QObject
{
    Q_OBJECT

private slots:
    void randomTabAtOnceLoadsBothPages();
};

// The random tab opened right after the start, while the manual tab still logs in: both
// tabs finish their first loads, and no wait of either runs out.
void TestNight::randomTabAtOnceLoadsBothPages()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    const auto keep = keepOnFailure(folder, QStringLiteral("night-start-failure"));

    CRandomRun run(sim, folder);
    run.writeSettings();
    QVERIFY2(run.start(), qPrintable(run.failure()));
    QVERIFY2(run.calibrate(60000, true), qPrintable(run.failure()));
    // The manual tab went on to the trial home: after the login, its own load of the home page
    // beside the random tab's.
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     return folder.logText().contains(QStringLiteral("首页面地址:")) &&
                            sim.requests().count(QStringLiteral("/list.htm?")) >= 2;
                 },
                 60000),
             qPrintable(sim.requests().join(QLatin1Char(' '))));
    const QString log = folder.logText();
    QVERIFY2(!log.contains(QStringLiteral("页面响应超时")), "a page never answered");
    QVERIFY2(!log.contains(QStringLiteral("等待页面超时")), "a load never ended");
}

QTEST_MAIN(TestNight)
#include "TestNight.moc"
