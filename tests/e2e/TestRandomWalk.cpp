#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QWidget>
#include <QtTest>

#include <algorithm>

using namespace DesktopProbe;
using TestSupport::ProgramFolder;

namespace {
// A screen locker as lockers map theirs: a window over the whole screen that no window manager
// sees (override-redirect), so the manager still calls the program active. Counts the presses
// that reach it.
class ScreenLocker : public QWidget
{
public:
    ScreenLocker() : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint)
    {
        setGeometry(QGuiApplication::primaryScreen()->virtualGeometry());
        setStyleSheet(QStringLiteral("background: black"));
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// The items of the shop's applications, of the history's successes and of the journal's
// applications, each sorted: a night that tells one truth has the same three.
struct Records
{
    QStringList shop;
    QStringList history;
    QStringList journal;
    // The history's rows of other states.
    QStringList historyOther;
};

Records readRecords(const ProgramFolder &folder, const CShopSim &sim)
{
    Records records;
    for (const CShopSim::Application &application : sim.applications())
        records.shop << application.itemId;
    const TestSupport::History history = TestSupport::readHistory(folder.databasePath());
    for (const QString &row : history.rows)
        (row.endsWith(QStringLiteral("|申请成功")) ? records.history : records.historyOther)
            << row.section(QLatin1Char('|'), 0, 0);
    for (const QString &entry : history.journal) {
        if (entry.section(QLatin1Char('|'), 1, 1) == QLatin1String("applied"))
            records.journal << entry.section(QLatin1Char('|'), 0, 0);
    }
    for (QStringList *list :
         {&records.shop, &records.history, &records.journal, &records.historyOther})
        list->sort();
    return records;
}

// An item of the two categories the walks pick.
bool ofThePicks(const CShopSim::Item &item)
{
    return item.catId == QStringLiteral("1601") || item.catId == QStringLiteral("2001");
}

const QString kPicks[] = {QStringLiteral("T恤&1601"), QStringLiteral("茶叶&2001")};

// Starts the program with short click pauses, walks the two categories and waits for the walk's
// first application; what did not come, or nothing.
QString walkUntilFirstApplication(CRandomRun &run, const CShopSim &sim)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    if (!run.startAndCalibrate(env) || !run.pick({kPicks[0], kPicks[1]}))
        return run.failure();
    if (!CManualRun::waitUntil([&sim] { return !sim.applications().isEmpty(); }, 120000))
        return QStringLiteral("the walk's first application");
    return {};
}
// The right answer of each answer page the two categories' items link to.
const QHash<QString, QString> kAnswers = {{"101", QStringLiteral("红色")},
                                          {"102", QStringLiteral("蓝色")},
                                          {"104", QStringLiteral("浙江杭州")},
                                          {"105", QStringLiteral("飞跃")},
                                          {"107", QStringLiteral("XL")}};
} // namespace

// The random mode of the real program against the local shop: picks two categories in the
// picker, logs in by itself, walks the list pages with real clicks at the calibrated grid,
// applies for the open items, passes over applied ones, drops each category on its closed
// item and ends with the final message.
class TestRandomWalk : public QObject
{
    Q_OBJECT

private slots:
    void walkAppliesAndEnds();
    void globalKeyStopsTheWalk();
    void lockedScreenPausesTheWalk();
};

void TestRandomWalk::walkAppliesAndEnds()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("debug"))));

    CRandomRun run(sim, folder);
    run.writeSettings();
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    const auto keep = qScopeGuard([&folder] {
        // What a failure leaves for a look: the screen, the click driver's last images and
        // the end of the program's log.
        if (!QTest::currentTestFailed())
            return;
        const QString kept = QDir::tempPath() + QStringLiteral("/random-walk-failure/");
        QDir().mkpath(kept);
        screenshot().save(kept + QStringLiteral("screen.png"));
        const QDir images(folder.filePath(QStringLiteral("image")));
        for (const QString &name : images.entryList({QStringLiteral("*.png")}, QDir::Files))
            QFile::copy(images.filePath(name), kept + name);
        QFile log(kept + QStringLiteral("program.log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(folder.logText().toUtf8());
        qWarning().noquote() << folder.logText().right(6000);
    });
    QVERIFY2(run.startAndCalibrate(env), qPrintable(run.failure()));
    QVERIFY2(run.pick({kPicks[0], kPicks[1]}), qPrintable(run.failure()));

    // The walk ends with the final message once both categories are dropped.
    QVERIFY2(run.waitForEnd(240000), qPrintable(run.failure()));
    QVERIFY(run.isRunning());
    // The tip line says why the walk ended, as a person reads it beside the message.
    QString tip;
    QVERIFY2(TestSupport::waitFor(
                 [&tip] {
                     const QImage screen = screenshot();
                     tip = readText(screen, QRect(300, 44, screen.width() - 360, 24));
                     return tip.contains(QStringLiteral("全部申请结束"));
                 },
                 15000),
             qPrintable(tip));
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    screenshot().save(shots + QStringLiteral("/random-walk-end.png"));

    // Every open item of the two categories was applied for once, with its right answer.
    QStringList expected;
    QStringList passedOver;
    QHash<QString, QString> rightAnswer;
    for (const CShopSim::Item &item : sim.items()) {
        if (!ofThePicks(item))
            continue;
        if (item.state == CShopSim::ItemState::Open) {
            expected << item.id;
            rightAnswer.insert(item.id,
                               kAnswers.value(item.answerLink.section(QStringLiteral("id="), 1)));
        } else {
            passedOver << item.id;
        }
    }
    QStringList applied;
    for (const CShopSim::Application &application : sim.applications()) {
        applied << application.itemId;
        QCOMPARE(application.account, QStringLiteral("buyer1"));
        QCOMPARE(application.answer, rightAnswer.value(application.itemId));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, expected);
    // The applied and closed items were opened and left alone.
    for (const QString &id : passedOver)
        QVERIFY2(sim.requests().contains(QStringLiteral("/detail.htm?id=") + id), qPrintable(id));

    // Both picks are gone from the settings.
    QSettings settings(folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("deid"));
    QCOMPARE(settings.childKeys(), QStringList());

    // One history row per success, and today's count.
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
        db.setDatabaseName(folder.appData() + QStringLiteral("/KelmoraS/mlauicens.dll"));
        QVERIFY(db.open());
        QSqlQuery rows(db);
        QVERIFY(rows.exec(QStringLiteral("select murl, muser, mstate from tbUser")));
        QStringList recorded;
        while (rows.next()) {
            recorded
                << QUrlQuery(QUrl(rows.value(0).toString())).queryItemValue(QStringLiteral("id"));
            QCOMPARE(rows.value(1).toString(), QStringLiteral("buyer1"));
            QCOMPARE(rows.value(2).toString(), QStringLiteral("申请成功"));
        }
        std::sort(recorded.begin(), recorded.end());
        QCOMPARE(recorded, expected);
        QSqlQuery today(db);
        QVERIFY(today.exec(QStringLiteral("select mscu from tbResult where mdate='%1'")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QVERIFY(today.next());
        QCOMPARE(today.value(0).toInt(), int(expected.size()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e"));

    // A second walk after the finished one starts afresh with the categories picked now: from
    // the first list page of each, it meets every item again (each applied for or closed now),
    // applies for nothing and ends.
    key(QStringLiteral("Return"));
    QVERIFY(CManualRun::waitUntil([] { return windowsNamed(QStringLiteral("提示")).isEmpty(); },
                                  10000));
    const qsizetype requestsBefore = sim.requests().size();
    QVERIFY2(run.pick({kPicks[0], kPicks[1]}), qPrintable(run.failure()));
    QVERIFY2(run.waitForEnd(240000), qPrintable(run.failure()));
    const QStringList again = sim.requests().mid(requestsBefore);
    for (const QString &category : {QStringLiteral("1601"), QStringLiteral("2001")}) {
        const QString firstPage = QStringLiteral("o_cat_id=%1&page=1&").arg(category);
        QVERIFY2(std::any_of(again.cbegin(), again.cend(),
                             [&firstPage](const QString &request) {
                                 return request.startsWith(QStringLiteral("/list.htm?")) &&
                                        request.contains(firstPage);
                             }),
                 qPrintable(category));
    }
    for (const QString &id : expected + passedOver)
        QVERIFY2(again.contains(QStringLiteral("/detail.htm?id=") + id), qPrintable(id));
    QCOMPARE(sim.applications().size(), expected.size());
}

// The walk stopped with the global key while another program's window is in front: the
// sequence under way (if any) is finished and recorded, nothing is applied for afterwards,
// and the shop, the history and the journal agree; the end says the user stopped it.
void TestRandomWalk::globalKeyStopsTheWalk()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CRandomRun run(sim, folder);
    run.writeSettings();
    const auto keep = qScopeGuard([&folder] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << folder.logText().right(6000);
    });
    const QString walking = walkUntilFirstApplication(run, sim);
    QVERIFY2(walking.isEmpty(), qPrintable(walking));

    // Another window takes the focus, then the key is pressed there.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.setGeometry(200, 200, 400, 300);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const QString otherId = QString::number(other.winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherId});
    QCOMPARE(xdotool({QStringLiteral("getactivewindow")}), otherId);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+s")});
    const QString ended = QStringLiteral("随机试用结束:用户停止了随机试用 (");
    QVERIFY2(CManualRun::waitUntil([&] { return folder.logText().contains(ended); }, 60000),
             "the walk's end after the key");
    QVERIFY(folder.logText().contains(QStringLiteral("用户停止随机试用")));
    const int atStop = int(sim.applications().size());
    // Nothing more is applied for.
    CManualRun::waitUntil([] { return false; }, 5000);
    QCOMPARE(int(sim.applications().size()), atStop);
    QVERIFY(run.isRunning());

    const Records records = readRecords(folder, sim);
    QCOMPARE(records.history, records.shop);
    QCOMPARE(records.journal, records.shop);
    QCOMPARE(records.historyOther, QStringList());
    const QStringList &applied = records.shop;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-stop"));
        db.setDatabaseName(folder.databasePath());
        QVERIFY(db.open());
        QSqlQuery runs(db);
        QVERIFY(runs.exec(QStringLiteral("select mhow, mwhy from tbRun")));
        QVERIFY(runs.next());
        QCOMPARE(runs.value(0).toString(), QStringLiteral("stopped"));
        QCOMPARE(runs.value(1).toString(), QStringLiteral("用户停止了随机试用"));
        QVERIFY(!runs.next());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-stop"));
    // The end line carries the counts.
    QVERIFY2(folder.logText().contains(ended + QStringLiteral("成功 %1 ").arg(applied.size())),
             qPrintable(folder.logText().right(2000)));

    // A second walk after the stopped one starts afresh and applies for every open item the
    // first left, none twice; the records still agree.
    other.hide();
    QVERIFY2(run.pick({kPicks[0], kPicks[1]}), qPrintable(run.failure()));
    QVERIFY2(run.waitForEnd(240000), qPrintable(run.failure()));
    QStringList open;
    for (const CShopSim::Item &item : sim.items()) {
        if (ofThePicks(item) && item.state == CShopSim::ItemState::Open)
            open << item.id;
    }
    open.sort();
    const Records after = readRecords(folder, sim);
    QCOMPARE(after.shop, open);
    QCOMPARE(after.history, open);
    QCOMPARE(after.journal, open);
}

// Locked while the walk goes on: no click lands on the locker, nothing more is applied for
// than a sequence already past its last look may have sent, and the walk pauses, saying why.
void TestRandomWalk::lockedScreenPausesTheWalk()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CRandomRun run(sim, folder);
    run.writeSettings();
    {
        QSettings settings(folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
        // A click that opens nothing is known at the page's deadline.
        settings.setValue(QStringLiteral("main/pagetimeout"), 10);
        settings.setValue(QStringLiteral("main/pauseafter"), 2);
    }
    const auto keep = qScopeGuard([&folder] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << folder.logText().right(6000);
    });
    const QString walking = walkUntilFirstApplication(run, sim);
    QVERIFY2(walking.isEmpty(), qPrintable(walking));

    ScreenLocker locker;
    locker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&locker));
    const int atLock = int(sim.applications().size());
    QVERIFY2(CManualRun::waitUntil(
                 [&folder] { return folder.logText().contains(QStringLiteral("随机试用已暂停")); },
                 180000),
             "the walk's pause under the locker");
    const QString log = folder.logText();
    QVERIFY2(log.contains(QStringLiteral("屏幕可能被锁定或遮挡,随机试用已暂停")) ||
                 log.contains(QStringLiteral("因程序窗口不在最前而无法点击,随机试用已暂停")),
             qPrintable(log.right(3000)));
    QVERIFY(log.contains(QStringLiteral("程序窗口被其他窗口遮挡,本次不点击")));
    QCOMPARE(locker.presses, 0);
    QVERIFY(int(sim.applications().size()) <= atLock + 1);
    QVERIFY(run.isRunning());

    // Unlocked and resumed, the walk goes on to its end, and the shop, the history and the
    // journal agree.
    locker.hide();
    QVERIFY2(run.pressPause(), qPrintable(run.failure()));
    QVERIFY2(run.waitForEnd(240000), qPrintable(run.failure()));
    const Records records = readRecords(folder, sim);
    QVERIFY(!records.shop.isEmpty());
    QCOMPARE(records.history, records.shop);
    QCOMPARE(records.journal, records.shop);
}

QTEST_MAIN(TestRandomWalk)
#include "TestRandomWalk.moc"
