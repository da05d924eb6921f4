#include "CConfig.h"
#include "CManualRun.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "TestSupport.h"

#include <QSettings>
#include <QtTest>

using TestSupport::History;
using TestSupport::ProgramFolder;
using TestSupport::readHistory;

namespace {
const QString kSuccess = QStringLiteral("申请成功");
const QString kFailure = QStringLiteral("申请失败");

// The history once the program has recorded the attempt, which it does a moment after it
// logs its judgement.
History readRecordedHistory(const ProgramFolder &folder)
{
    History history;
    CManualRun::waitUntil(
        [&] {
            history = readHistory(folder.databasePath());
            return !history.rows.isEmpty();
        },
        10000);
    return history;
}

// The toolbar's count line and tip line, as a person reads them, once they show `expected`
// (the labels are repainted a moment after the program logs its judgement); what was read.
QString waitForToolbarText(const QString &expected)
{
    QString text;
    // The toolbar's lines, in the interface's units from the window's corner (below a top bar,
    // right of a dock).
    const QPoint corner = DesktopProbe::windowRect(CManualRun::kTitle).topLeft();
    const auto line = [&corner](const QImage &screen, int top, int height) {
        const qreal ratio = DesktopProbe::pixelRatio();
        return QRect(corner.x() + qRound(300 * ratio), corner.y() + qRound(top * ratio),
                     screen.width() - corner.x() - qRound(360 * ratio), qRound(height * ratio));
    };
    CManualRun::waitUntil(
        [&] {
            const QImage screen = DesktopProbe::screenshot();
            // Each line by itself: the settings dialog may cover what lies below them.
            text = DesktopProbe::readText(screen, line(screen, 14, 30)) + QLatin1Char('/') +
                   DesktopProbe::readText(screen, line(screen, 44, 24));
            return text.contains(expected);
        },
        15000);
    return text;
}

// Keeps what the screen shows for a person to look at, when the run names its pictures
// (KELMORA_SCREENSHOT), in the build folder's "screenshots".
void keepScreenshot(const QString &suffix)
{
    const QString name = qEnvironmentVariable("KELMORA_SCREENSHOT");
    if (name.isEmpty())
        return;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    DesktopProbe::screenshot().save(folder + QLatin1Char('/') + name + suffix +
                                    QStringLiteral(".png"));
}

} // namespace

// The manual trial flow of the real program against the local shop, with real clicks: the
// program logs in by itself, the member page sends it to the trial home, a click opens an
// item, the answer is found, and F2 applies with the clicks of the calibrated positions.
class TestManualFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appliesWithRealClicks_data();
    void appliesWithRealClicks();
    void clicksOffTheButtonsCountAFailure();
    void killedMidSequenceLeavesItsTrace();
    void f2SaysWhyWhenItCannotApply();
    void shopAddressesSetInTheDialog();
    void runLogExportsItsCsv();

private:
    CShopSim m_sim;
    // Where the program shows the page's document on this screen, as a user calibrates it.
    QPoint m_origin;
};

void TestManualFlow::initTestCase()
{
    QVERIFY(m_sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    run.writeSettings(QStringLiteral("buyer1"), QStringLiteral("pass1"), 1, QPoint());
    QVERIFY(run.start());
    m_origin = run.documentOrigin();
    QVERIFY(m_origin.x() >= 0 && m_origin.y() > 0);
}

void TestManualFlow::appliesWithRealClicks_data()
{
    QTest::addColumn<int>("showCursor");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("answer");
    // Mode 1 moves the real pointer; mode 0 posts the clicks to the program's own window.
    QTest::newRow("mode 1, screen clicks") << 1 << 0 << "1" << QStringLiteral("红色");
    QTest::newRow("mode 0, window clicks") << 0 << 1 << "2" << QStringLiteral("蓝色");
}

void TestManualFlow::appliesWithRealClicks()
{
    QFETCH(int, showCursor);
    QFETCH(int, cell);
    QFETCH(QString, itemId);
    QFETCH(QString, answer);
    const int received = int(m_sim.applications().size());

    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    run.writeSettings(QStringLiteral("buyer1"), QStringLiteral("pass1"), showCursor, m_origin);
    QVERIFY(run.start());
    QVERIFY(folder.logText().contains(QStringLiteral("已经成功登录到淘宝")));
    // In a Wayland session the program went to X11 through XWayland by itself.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        QVERIFY(folder.logText().contains(QStringLiteral("通过 XWayland 使用 X11")));
    QVERIFY(run.openItem(cell));
    QVERIFY(run.applyWithF2());
    QCOMPARE(run.lastResult(), kSuccess);
    // The last click closed the result box.
    QVERIFY2(CManualRun::waitUntil(
                 [] {
                     return DesktopProbe::firstPixel(DesktopProbe::screenshot(),
                                                     CShopSim::kResultBoxColor)
                                .x() < 0;
                 },
                 10000),
             "the result box is still open");

    // The shop received exactly this application, with the right answer and account.
    QCOMPARE(int(m_sim.applications().size()), received + 1);
    const CShopSim::Application application = m_sim.applications().last();
    QCOMPARE(application.itemId, itemId);
    QCOMPARE(application.answer, answer);
    QCOMPARE(application.account, QStringLiteral("buyer1"));

    const History history = readRecordedHistory(folder);
    QCOMPARE(history.todaySuccesses, 1);
    QCOMPARE(history.rows, QStringList(itemId + QStringLiteral("|buyer1|") + kSuccess));
    const QString toolbar = waitForToolbarText(QStringLiteral("成功次数:1失败次数:0"));
    keepScreenshot(QStringLiteral("-mode%1").arg(showCursor));
    QVERIFY2(toolbar.contains(QStringLiteral("成功次数:1失败次数:0")), qPrintable(toolbar));
}

void TestManualFlow::clicksOffTheButtonsCountAFailure()
{
    const int received = int(m_sim.applications().size());
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    // Every position far below its button, on an empty part of the page: nothing changes.
    run.writeSettings(QStringLiteral("buyer2"), QStringLiteral("pa'ss\"2\\"), 1, m_origin,
                      QPoint(0, 140));
    QVERIFY(run.start());
    QVERIFY(run.openItem(0));
    QVERIFY(run.applyWithF2());
    QCOMPARE(run.lastResult(), kFailure);
    QCOMPARE(int(m_sim.applications().size()), received);

    // The toolbar tells what to do, and the settings dialog opened for the positions.
    const QString toolbar = waitForToolbarText(QStringLiteral("成功次数:0失败次数:1"));
    QVERIFY2(toolbar.contains(QStringLiteral("成功次数:0失败次数:1")), qPrintable(toolbar));
    QVERIFY2(toolbar.contains(QStringLiteral("按钮位置")), qPrintable(toolbar));
    QVERIFY(CManualRun::waitUntil(
        [] { return !DesktopProbe::windowsNamed(QStringLiteral("功能设置")).isEmpty(); }, 10000));

    const History history = readRecordedHistory(folder);
    QCOMPARE(history.todaySuccesses, 0);
    QCOMPARE(history.rows, QStringList(QStringLiteral("1|buyer2|") + kFailure));
}

// The program killed while its click sequence runs: the application's entry was written before
// the first click, and the next start reads it as an application whose result is unknown.
void TestManualFlow::killedMidSequenceLeavesItsTrace()
{
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    // An item this account has not applied for yet.
    run.writeSettings(QStringLiteral("buyer2"), QStringLiteral("pa'ss\"2\\"), 1, m_origin);
    QVERIFY(run.start());
    QVERIFY(run.openItem(1));
    const auto journal = [&folder] { return readHistory(folder.databasePath()).journal; };
    DesktopProbe::key(QStringLiteral("F2"));
    QVERIFY2(CManualRun::waitUntil(
                 [&journal] {
                     const QStringList entries = journal();
                     return entries.size() == 1 &&
                            entries.first().startsWith(QStringLiteral("2|applying|"));
                 },
                 30000),
             qPrintable(journal().join(QLatin1Char('\n'))));
    run.stop();

    QVERIFY(run.start());
    QCOMPARE(journal(), QStringList(QStringLiteral("2|result_unknown|结果未知(程序在申请中结束)")));
}

// F2 never clicks where it cannot apply: before this screen's positions are taught it asks for
// teaching (the first start's hint staying on the tip line over an open item), and on the trial
// home, on an item just applied for and on an item page showing its application it says why.
void TestManualFlow::f2SaysWhyWhenItCannotApply()
{
    const QString account = QStringLiteral("buyer3");
    m_sim.addAccount(account, QStringLiteral("pass3"));
    const int received = int(m_sim.applications().size());
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    run.writeSettings(account, QStringLiteral("pass3"), 1, m_origin);
    const QString iniPath = folder.dataFilePath(QStringLiteral("cxauto.xdv"));
    QSettings(iniPath, QSettings::IniFormat)
        .remove(CConfig::positionGroup(DesktopProbe::desktopRect().size()));
    QVERIFY(run.start());
    const auto said = [&folder](const QString &why) {
        return CManualRun::waitUntil(
            [&] { return folder.logText().contains(QStringLiteral("F2无法申请:") + why); }, 15000);
    };

    // The trial home: no item to apply for.
    DesktopProbe::key(QStringLiteral("F2"));
    QVERIFY2(said(QStringLiteral("这里不是可申请的试用商品页面")),
             qPrintable(folder.logText().right(1500)));
    QVERIFY(run.openItem(0));
    // The hint to teach stays over the item whose answer was found.
    const QString invited = waitForToolbarText(QStringLiteral("示教点击位置"));
    keepScreenshot(QStringLiteral("-untaught"));
    QVERIFY2(invited.contains(QStringLiteral("示教点击位置")), qPrintable(invited));
    DesktopProbe::key(QStringLiteral("F2"));
    QVERIFY(said(QStringLiteral("本屏幕还没有设置点击位置")));
    // Nothing clicked, nothing judged, nothing sent, no settings dialog blaming the screen.
    QVERIFY(!folder.logText().contains(QStringLiteral("[debug] 申请失败 ")));
    QCOMPARE(int(m_sim.applications().size()), received);
    QVERIFY(DesktopProbe::windowsNamed(QStringLiteral("功能设置")).isEmpty());
    run.stop();

    // Taught (written as the dialog stores them): F2 applies once, then says why not again.
    run.writeSettings(account, QStringLiteral("pass3"), 1, m_origin);
    QVERIFY(run.start());
    QVERIFY(run.openItem(0));
    QVERIFY(run.applyWithF2());
    QCOMPARE(run.lastResult(), kSuccess);
    QCOMPARE(int(m_sim.applications().size()), received + 1);
    DesktopProbe::key(QStringLiteral("F2"));
    // Just applied for: the page as it was, or reloaded showing the application.
    QVERIFY(said(QStringLiteral("此商品")));
    // The item's page opened again shows the application.
    const qreal ratio = DesktopProbe::pixelRatio();
    DesktopProbe::click(run.documentOrigin() + (QPointF(20, 9) * ratio).toPoint());
    QVERIFY(CManualRun::waitUntil(
        [&] {
            return DesktopProbe::firstPixel(DesktopProbe::screenshot(), CShopSim::kListCellColor)
                       .x() >= 0;
        },
        20000));
    const QString applied = QStringLiteral("此页面已经提交过申请啦");
    const int shown = int(folder.logText().count(applied));
    DesktopProbe::click(
        run.documentOrigin() +
        (QPointF(CShopSim::listCell(0).topLeft() + QPoint(30, 20)) * ratio).toPoint());
    QVERIFY(CManualRun::waitUntil([&] { return folder.logText().count(applied) > shown; }, 20000));
    DesktopProbe::key(QStringLiteral("F2"));
    QVERIFY(said(QStringLiteral("此商品已经申请过了")));
    keepScreenshot(QStringLiteral("-applied"));
    QCOMPARE(int(m_sim.applications().size()), received + 1);
    const History history = readRecordedHistory(folder);
    QCOMPARE(history.rows, QStringList(QStringLiteral("1|buyer3|") + kSuccess));
}

// A user points the program at the local shop from the settings dialog alone: a typed address
// without its scheme is refused with the reason, the five addresses stored, and the program,
// not logged in yet, goes to the new login page and from there to the local trial home.
void TestManualFlow::shopAddressesSetInTheDialog()
{
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    run.writeSettings(QStringLiteral("buyer1"), QStringLiteral("pass1"), 1, m_origin);
    const QString iniPath = folder.dataFilePath(QStringLiteral("cxauto.xdv"));
    const QStringList keys = {QStringLiteral("main/lurl"), QStringLiteral("main/shouurl"),
                              QStringLiteral("main/mourl"), QStringLiteral("main/tmallhost"),
                              QStringLiteral("main/taobaohost")};
    {
        QSettings settings(iniPath, QSettings::IniFormat);
        for (const QString &key : keys)
            settings.remove(key);
    }
    QVERIFY(run.launch());
    QVERIFY(TestSupport::waitForWindowCount(CManualRun::kTitle, 1, 60000));
    const QString title = QStringLiteral("功能设置");
    QRect tile;
    QVERIFY(CManualRun::waitUntil(
        [&] {
            tile = DesktopProbe::colourBox(DesktopProbe::screenshot(),
                                           CManualRun::kSettingsTileColour);
            return !tile.isEmpty();
        },
        30000));
    DesktopProbe::click(tile.center());
    QVERIFY(TestSupport::waitForWindowCount(title, 1, 15000));
    const QString dialog = DesktopProbe::windowsNamed(title).first();
    DesktopProbe::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});

    const auto fill = [](const QString &mnemonic, const QString &text) {
        DesktopProbe::key(QStringLiteral("alt+") + mnemonic);
        DesktopProbe::key(QStringLiteral("ctrl+a"));
        DesktopProbe::xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    };
    const QString login = m_sim.loginUrl().toString();
    // The advanced group opens beside the rest: the dialog grows by it, and stays on the screen.
    const int closedWidth = DesktopProbe::windowRect(title).width();
    DesktopProbe::key(QStringLiteral("alt+a"));
    QVERIFY(CManualRun::waitUntil(
        [&] { return DesktopProbe::windowRect(title).width() > closedWidth; }, 10000));
    QVERIFY(DesktopProbe::desktopRect().contains(DesktopProbe::windowRect(title)));
    // Typed without its scheme: refused, the dialog stays, nothing stored.
    fill(QStringLiteral("g"), login.mid(login.indexOf(QStringLiteral("//")) + 2));
    DesktopProbe::key(QStringLiteral("Return"));
    QVERIFY2(CManualRun::waitUntil(
                 [&] {
                     return folder.logText().contains(
                         QStringLiteral("设置窗口提示:没有保存:登录页地址不是 http://"));
                 },
                 10000),
             qPrintable(folder.logText().right(1500)));
    QCOMPARE(DesktopProbe::windowsNamed(title).size(), 1);
    QVERIFY(!QSettings(iniPath, QSettings::IniFormat).contains(keys.first()));
    keepScreenshot(QStringLiteral("-addresses"));

    const QStringList typed = {login, m_sim.homeUrl().toString(), m_sim.listUrlTemplate(),
                               m_sim.tmallHost(), m_sim.taobaoHost()};
    const QStringList mnemonics = {QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("m"),
                                   QStringLiteral("k"), QStringLiteral("b")};
    for (int i = 0; i < typed.size(); ++i)
        fill(mnemonics.at(i), typed.at(i));
    DesktopProbe::key(QStringLiteral("Return"));
    QVERIFY(TestSupport::waitForWindowCount(title, 0, 10000));
    const QSettings stored(iniPath, QSettings::IniFormat);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(stored.value(keys.at(i)).toString(), typed.at(i));

    // Not logged in yet, the manual page follows the new login address to the trial home.
    QVERIFY(run.waitAtHome());
    QVERIFY(folder.logText().contains(QStringLiteral("打开新的登录页:") + login));
    QVERIFY(folder.logText().contains(QStringLiteral("已经成功登录到淘宝")));
}

// The morning's export as a user makes it: the run log from the toolbar, 导出CSV, Qt's own
// save dialog in Chinese, the file's bytes, and the line saying what was written where.
void TestManualFlow::runLogExportsItsCsv()
{
    const QString account = QStringLiteral("buyer4");
    m_sim.addAccount(account, QStringLiteral("pass4"));
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    CManualRun run(m_sim, folder);
    run.writeSettings(account, QStringLiteral("pass4"), 1, m_origin);
    QVERIFY(run.start());
    QVERIFY(run.openItem(0));
    QVERIFY(run.applyWithF2());
    QCOMPARE(run.lastResult(), kSuccess);
    // The entry is in the journal before the window reads it.
    QVERIFY(CManualRun::waitUntil(
        [&] { return readHistory(folder.databasePath()).journal.size() == 1; }, 10000));

    const QRect tile =
        DesktopProbe::colourBox(DesktopProbe::screenshot(), CManualRun::kRunLogTileColour);
    QVERIFY2(!tile.isEmpty(), "the toolbar's run log picture is not on the screen");
    DesktopProbe::click(tile.center());
    const QString runLog = QStringLiteral("运行记录");
    QVERIFY(TestSupport::waitForWindowCount(runLog, 1, 15000));
    DesktopProbe::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                           DesktopProbe::windowsNamed(runLog).first()});
    DesktopProbe::key(QStringLiteral("alt+e"));
    // One entry, no filter: nothing to choose, the save dialog comes at once.
    const QString saveTitle = QStringLiteral("导出运行记录");
    QVERIFY(TestSupport::waitForWindowCount(saveTitle, 1, 15000));
    DesktopProbe::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                           DesktopProbe::windowsNamed(saveTitle).first()});
    const QRect dialog = DesktopProbe::windowRect(saveTitle);
    QString shown;
    // Qt's own words in the dialog, in Chinese: the file name's label and the cancel button.
    const auto chinese = [&shown] {
        return shown.contains(QStringLiteral("文件名称")) && shown.contains(QStringLiteral("取消"));
    };
    CManualRun::waitUntil(
        [&] {
            shown = DesktopProbe::readText(DesktopProbe::screenshot(), dialog);
            return chinese();
        },
        10000);
    keepScreenshot(QStringLiteral("-export-dialog"));
    QVERIFY2(chinese(), qPrintable(shown));

    const QString path = folder.dataFilePath(QStringLiteral("morning.csv"));
    DesktopProbe::key(QStringLiteral("ctrl+a"));
    DesktopProbe::xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
    DesktopProbe::key(QStringLiteral("Return"));
    QVERIFY(CManualRun::waitUntil([&] { return QFileInfo::exists(path); }, 10000));
    const QString note = QStringLiteral("已导出 1 条记录到 ") + path;
    QVERIFY(CManualRun::waitUntil([&] { return folder.logText().contains(note); }, 10000));
    keepScreenshot(QStringLiteral("-export-done"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("时间,账号,方式,类别,商品,网址,结果,原因,图片,运行"));
    const QRegularExpression line(
        QStringLiteral(
            "^%1 \\d\\d:\\d\\d:\\d\\d,buyer4,手动试用,,纯棉T恤,%2,申请成功,申请成功,[^,]*,$")
            .arg(QDate::currentDate().toString(Qt::ISODate),
                 QRegularExpression::escape(m_sim.itemUrl(QStringLiteral("1")).toString())));
    QVERIFY2(line.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QString());
}

QTEST_MAIN(TestManualFlow)
#include "TestManualFlow.moc"
