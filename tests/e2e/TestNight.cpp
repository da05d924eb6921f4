#include "CConfig.h"
#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "ProgramClock.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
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

// The program's clock (libfaketime, the program alone) stands before midnight when the walk
// starts: it applies, the clock moves past midnight while it walks on, and it applies again.
// Each success belongs to its own day, in the history and in the day's count, the new day's
// row made by the walk; the next start shows the new day's count.
void TestNight::walkAcrossMidnightCountsTheNewDay()
{
    ProgramClock clock;
    QVERIFY2(clock.isValid(), "libfaketime is not installed (scripts/deps installs faketime)");
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    const auto keep = keepOnFailure(folder, QStringLiteral("night-midnight-failure"));

    const QDate day = QDate::currentDate();
    const QDate next = day.addDays(1);
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString nextText = next.toString(QStringLiteral("yyyy-MM-dd"));
    QProcessEnvironment env = clock.environment();
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    QVERIFY(clock.set(QDateTime(day, QTime(23, 50))));

    CRandomRun run(sim, folder);
    run.writeSettings();
    QVERIFY2(run.start(env), qPrintable(run.failure()));
    QVERIFY2(run.calibrate(60000, true), qPrintable(run.failure()));
    QVERIFY2(run.pick({QStringLiteral("茶叶&2001")}), qPrintable(run.failure()));

    // The successes stored, as "day|state" rows.
    const auto rowsOf = [&folder] {
        QStringList rows;
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("night"));
        db.setDatabaseName(folder.databasePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("select mdate, mstate from tbUser"));
            while (query.next())
                rows << query.value(0).toString() + QLatin1Char('|') + query.value(1).toString();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("night"));
        return rows;
    };
    const QString success = QStringLiteral("|申请成功");
    QStringList rows;
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     rows = rowsOf();
                     return !rows.filter(success).isEmpty() || !run.isRunning();
                 },
                 180000),
             qPrintable(rows.join(QLatin1Char(' '))));
    QVERIFY(run.isRunning());
    QCOMPARE(rows.filter(success), rows.filter(dayText + success));

    // Past midnight while the walk goes on: its next success is the new day's.
    QVERIFY(clock.set(QDateTime(next, QTime(0, 0, 5))));
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     rows = rowsOf();
                     return !rows.filter(nextText + success).isEmpty() || !run.isRunning();
                 },
                 180000),
             qPrintable(rows.join(QLatin1Char(' '))));
    QVERIFY(run.isRunning());
    run.stop();
    rows = rowsOf();
    const int before = int(rows.filter(dayText + success).size());
    const int after = int(rows.filter(nextText + success).size());
    QVERIFY(before >= 1 && after >= 1);
    QCOMPARE(before + after, int(rows.filter(success).size()));
    QVERIFY(int(sim.applications().size()) >= before + after);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("night"));
        db.setDatabaseName(folder.databasePath());
        QVERIFY(db.open());
        QSqlQuery days(db);
        QVERIFY(days.exec(QStringLiteral("select mdate, mscu from tbResult order by mdate")));
        QStringList counts;
        while (days.next())
            counts << days.value(0).toString() + QLatin1Char('=') + days.value(1).toString();
        QCOMPARE(counts, QStringList({dayText + QLatin1Char('=') + QString::number(before),
                                      nextText + QLatin1Char('=') + QString::number(after)}));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("night"));
    // The log went on in the new day's file.
    QVERIFY(QFile::exists(folder.filePath(
        QStringLiteral("kelmora.%1.log").arg(next.toString(QStringLiteral("yyMMdd"))))));

    // The next start, later that day, shows the new day's count on the count line.
    QVERIFY(clock.set(QDateTime(next, QTime(0, 10))));
    QVERIFY2(run.start(env), qPrintable(run.failure()));
    QString count;
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     const QImage screen = screenshot();
                     count = readText(screen, QRect(300, 20, screen.width() - 360, 24));
                     return count.contains(QStringLiteral("成功次数:%1").arg(after));
                 },
                 30000),
             qPrintable(count));
}

QTEST_MAIN(TestNight)
#include "TestNight.moc"
