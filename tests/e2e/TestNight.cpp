#include "CConfig.h"
#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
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
    void switchedOnFromTheShippedSettings();
    void randomTabAtOnceLoadsBothPages();
    void walkAcrossMidnightCountsTheNewDay();
};

// From the shipped settings (random page off, no category known): the random page is switched
// on in the settings dialog and comes at once, the picker fetches the categories by itself,
// and the walk applies.
void TestNight::switchedOnFromTheShippedSettings()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    const auto keep = keepOnFailure(folder, QStringLiteral("night-switch-failure"));
    const QString ini = folder.filePath(QStringLiteral("cxauto.xdv"));

    CRandomRun run(sim, folder);
    run.writeSettings();
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("show/showzhi"), 0);
        settings.setValue(QStringLiteral("main/renew"), 0);
        settings.remove(QStringLiteral("species"));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    QVERIFY2(run.start(env), qPrintable(run.failure()));
    QVERIFY2(run.switchOnInSettings(), qPrintable(run.failure()));
    // Read as bytes: this process's settings cache may still hold the file it wrote.
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("showzhi=1"));
    file.close();
    // The new tab is there to be opened, in the same run.
    QVERIFY2(run.calibrate(60000, true), qPrintable(run.failure()));
    // The walk's settings came with the calibration; the categories still come from no start.
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("main/renew"), 0);
    QVERIFY(!folder.logText().contains(QStringLiteral("商品种类获取成功:")));

    QVERIFY2(run.pick({QStringLiteral("茶叶&2001")}), qPrintable(run.failure()));
    QVERIFY(folder.logText().contains(QStringLiteral("商品种类获取成功:")));
    QStringList stored;
    CConfig::readKeyList(stored, ini, QStringLiteral("species/typename"));
    QVERIFY(!stored.isEmpty());
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     return !TestSupport::readHistory(folder.databasePath())
                                 .rows.filter(QStringLiteral("|申请成功"))
                                 .isEmpty() ||
                            !run.isRunning();
                 },
                 120000),
             "no application");
    QVERIFY(run.isRunning());
    QVERIFY(!sim.applications().isEmpty());
}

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

// The program's clock (libfaketime, the program alone) starts a few seconds before midnight
// and runs on: the walk applies after midnight, and its successes belong to the new day, in
// the day's count row the start did not make and in the history; the next start shows them.
void TestNight::walkAcrossMidnightCountsTheNewDay()
{
    const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    if (!QFile::exists(faketime))
        QSKIP("libfaketime is not installed");
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    const auto keep = keepOnFailure(folder, QStringLiteral("night-midnight-failure"));

    const QDate day = QDate::currentDate();
    const QDate next = day.addDays(1);
    const QDateTime programStart(day, QTime(23, 59, 50));
    // The program alone runs on the moved clock; its monotonic clocks (timers) stay true.
    const auto clockFrom = [&faketime](const QDateTime &start) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LD_PRELOAD"), faketime);
        env.insert(QStringLiteral("FAKETIME"),
                   start.toString(QStringLiteral("'@'yyyy-MM-dd hh:mm:ss")));
        env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
        return env;
    };

    CRandomRun run(sim, folder);
    run.writeSettings();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY2(run.start(clockFrom(programStart)), qPrintable(run.failure()));
    QVERIFY2(run.calibrate(60000, true), qPrintable(run.failure()));
    // Past midnight on the program's clock before anything is applied for.
    const QDateTime midnight(next, QTime(0, 0));
    CManualRun::waitUntil(
        [&] { return programStart.addMSecs(sinceStart.elapsed() - 1000) >= midnight; }, 30000);
    QVERIFY2(run.pick({QStringLiteral("茶叶&2001")}), qPrintable(run.failure()));

    // Two successes are enough for the day's count; the walk is left when they are stored.
    TestSupport::History history;
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     history = TestSupport::readHistory(folder.databasePath());
                     return history.rows.filter(QStringLiteral("|申请成功")).size() >= 2 ||
                            !run.isRunning();
                 },
                 180000),
             qPrintable(history.rows.join(QLatin1Char(' '))));
    QVERIFY(run.isRunning());
    run.stop();
    QVERIFY(!sim.applications().isEmpty());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("night"));
    db.setDatabaseName(folder.databasePath());
    QVERIFY(db.open());
    int successes = 0;
    {
        QSqlQuery rows(db);
        QVERIFY(rows.exec(QStringLiteral("select mdate, mstate from tbUser")));
        while (rows.next()) {
            QCOMPARE(rows.value(0).toString(), next.toString(QStringLiteral("yyyy-MM-dd")));
            successes += rows.value(1).toString() == QStringLiteral("申请成功") ? 1 : 0;
        }
        QVERIFY(successes >= 2);
        QSqlQuery days(db);
        QVERIFY(days.exec(QStringLiteral("select mdate, mscu from tbResult order by mdate")));
        QStringList counts;
        while (days.next())
            counts << days.value(0).toString() + QLatin1Char('=') + days.value(1).toString();
        QCOMPARE(counts, QStringList({day.toString(QStringLiteral("yyyy-MM-dd")) + "=0",
                                      next.toString(QStringLiteral("yyyy-MM-dd")) + "=" +
                                          QString::number(successes)}));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("night"));
    // The log went on in the new day's file.
    QVERIFY(QFile::exists(folder.filePath(
        QStringLiteral("kelmora.%1.log").arg(next.toString(QStringLiteral("yyMMdd"))))));

    // The next start, later that day, shows the day's count on the count line.
    QVERIFY2(run.start(clockFrom(QDateTime(next, QTime(0, 10)))), qPrintable(run.failure()));
    QString count;
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     const QImage screen = screenshot();
                     count = readText(screen, QRect(300, 20, screen.width() - 360, 24));
                     return count.contains(QStringLiteral("成功次数:%1").arg(successes));
                 },
                 30000),
             qPrintable(count));
}

QTEST_MAIN(TestNight)
#include "TestNight.moc"
