#include "CConfig.h"
#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "CSpeciesTree.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace DesktopProbe;
using TestSupport::ProgramFolder;
using TestSupport::waitFor;

namespace {
const QString kSettingsTitle = QStringLiteral("功能设置");
const QString kPickerTitle = QStringLiteral("自动试用商品种类");
const QRgb kWindowColour = qRgb(119, 157, 238);
// The main window's title bar and toolbar heights, in Qt's units.
constexpr int kTitleBar = 20;
constexpr int kToolbar = 70;
// The screen area the click driver judges, unscaled; it grows with the interface's scale.
constexpr QRect kWatched(0, 0, 1300, 845);
const char *const kPositionKeys[] = {"main_x",    "main_y",    "tibtn_x",    "tibtn_y",
                                     "ticlose_x", "ticlose_y", "zhi_x",      "zhi_y",
                                     "zhi_w",     "zhi_h",     "zhi_scrolly"};

// The interface scale this run gives the program (KELMORA_TEST_SCALE, 1 by default).
int interfaceScale()
{
    return qMax(1, qEnvironmentVariableIntValue("KELMORA_TEST_SCALE"));
}

// The toolbar's picture buttons of the main window whose corner is there, left to right, as a
// person sees them: groups of columns that show something other than the window colour, apart
// by more than the buttons' spacing.
QList<QRect> toolbarButtons(const QImage &screen, const QPoint &corner, int scale)
{
    const int top = corner.y() + (kTitleBar + 3) * scale;
    const int bottom = corner.y() + (kTitleBar + kToolbar - 3) * scale;
    const auto differs = [&](int x) {
        for (int y = top; y < bottom; ++y) {
            const QRgb pixel = screen.pixel(x, y);
            if (qAbs(qRed(pixel) - qRed(kWindowColour)) +
                    qAbs(qGreen(pixel) - qGreen(kWindowColour)) +
                    qAbs(qBlue(pixel) - qBlue(kWindowColour)) >
                60)
                return true;
        }
        return false;
    };
    QList<QRect> buttons;
    int start = -1;
    int gap = 0;
    for (int x = qMax(0, corner.x()); x < screen.width(); ++x) {
        if (differs(x)) {
            if (start < 0)
                start = x;
            gap = 0;
        } else if (start >= 0 && ++gap > 8 * scale) {
            buttons << QRect(QPoint(start, top), QPoint(x - gap, bottom));
            start = -1;
        }
    }
    return buttons;
}
} // namespace

// Teaching the click positions with the real program against the local shop, by real clicks
// as a user makes them (the program clicking with the real pointer, or by window messages with
// KELMORA_TEST_SHOWCURSOR=0; its window moved to KELMORA_TEST_WINDOW=x,y,width,height): the
// settings file starts with every position at zero; teaching is cancelled by Esc and by a click
// beside the page and changes nothing; a press outside the area the click driver judges is refused
// with the reason; then the three button positions are taught by applying for one item by hand, F2
// applies for another with them, the list grid is taught on the random page and carries a walk
// through a category's two list pages.
class TestTeachPositions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cancelledTeachingChangesNothing();
    void pointOutsideTheWatchedAreaIsRefused();
    void taughtButtonsApplyWithF2();
    void taughtGridWalksTwoListPages();

private:
    int logCount(const QString &text) const { return int(m_folder.logText().count(text)); }
    bool waitForLog(const QString &text, int count, int timeoutMs = 20000) const;
    QByteArray settingsBytes() const;
    // The settings file's position group the program uses (the one OK writes into).
    QString positionGroup() const;
    // Opens the settings dialog with the toolbar's button and waits until it has the keyboard.
    bool openSettings();
    // Gives the window of that title the keyboard and waits until the desktop says it has it.
    bool activate(const QString &title);
    // Waits until the program itself has given the window of that title the keyboard, as it
    // does when it brings a dialog back; the test's own activations come after it.
    bool waitUntilActive(const QString &title, int timeoutMs = 10000);
    // Closes the window of that title with Esc, as a user does, pressing again when the key
    // went elsewhere (a window the desktop had not yet given the keyboard).
    bool closeWithEscape(const QString &title);
    // Screen pixels of a point of the page's document, for the view's document origin.
    QPoint onScreen(const QPointF &documentPoint) const;
    // The trial home's first cell's inner top left corner, once it holds still.
    QPoint settledCell(int timeoutMs = 30000);
    void keep(const QString &name, const QImage &image) const;
    void keepFile(const QString &path, const QString &name) const;

    CShopSim m_sim;
    ProgramFolder m_folder;
    QProcess m_program;
    int m_scale = 1;
    // Screen pixels per CSS pixel of the shop's pages in the program's view.
    qreal m_pixelsPerCss = 1;
    QPoint m_origin;
    // The main window's top-left corner on the screen.
    QPoint m_corner;
    QString m_artifacts;
};

bool TestTeachPositions::waitForLog(const QString &text, int count, int timeoutMs) const
{
    return waitFor([&] { return logCount(text) >= count; }, timeoutMs);
}

QByteArray TestTeachPositions::settingsBytes() const
{
    QFile file(m_folder.filePath(QStringLiteral("cxauto.xdv")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestTeachPositions::positionGroup() const
{
    // The program logs its group's scroll offset as it loads it; the group it names is the
    // one of its screen size, as it measures it.
    QSettings settings(m_folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    for (const QString &group : settings.childGroups()) {
        if (group.startsWith(QStringLiteral("postion")) &&
            settings.value(group + QStringLiteral("/main_x")).toInt() != 0)
            return group;
    }
    return {};
}

bool TestTeachPositions::activate(const QString &title)
{
    const QStringList windows = windowsNamed(title);
    if (windows.isEmpty())
        return false;
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.first()});
    if (!waitUntilActive(title, 5000))
        return false;
    QTest::qWait(300);
    return true;
}

bool TestTeachPositions::waitUntilActive(const QString &title, int timeoutMs)
{
    return waitFor(
        [&title] {
            const QStringList windows = windowsNamed(title);
            return !windows.isEmpty() &&
                   windows.contains(xdotool({QStringLiteral("getactivewindow")}));
        },
        timeoutMs);
}

bool TestTeachPositions::closeWithEscape(const QString &title)
{
    const auto gone = [&title] { return windowsNamed(title).isEmpty(); };
    for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
        if (activate(title)) {
            key(QStringLiteral("Escape"));
            waitFor(gone, 5000);
        }
    }
    return gone();
}

bool TestTeachPositions::openSettings()
{
    if (windowsNamed(kSettingsTitle).isEmpty()) {
        const QList<QRect> buttons = toolbarButtons(screenshot(), m_corner, m_scale);
        // Explain, consult, settings, prize, about.
        if (buttons.size() < 5)
            return false;
        click(buttons.at(2).center());
        if (!waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 10000))
            return false;
    }
    return activate(kSettingsTitle);
}

QPoint TestTeachPositions::onScreen(const QPointF &documentPoint) const
{
    return m_origin + (documentPoint * m_pixelsPerCss).toPoint();
}

QPoint TestTeachPositions::settledCell(int timeoutMs)
{
    QPoint cell(-1, -1);
    QElapsedTimer steady;
    steady.start();
    waitFor(
        [&] {
            const QPoint now = firstPixel(screenshot(), CShopSim::kListCellColor);
            if (now != cell) {
                cell = now;
                steady.restart();
            }
            return cell.x() >= 0 && steady.elapsed() >= 800;
        },
        timeoutMs);
    return cell;
}

void TestTeachPositions::keep(const QString &name, const QImage &image) const
{
    image.save(m_artifacts + QLatin1Char('/') + name);
}

void TestTeachPositions::keepFile(const QString &path, const QString &name) const
{
    QFile::remove(m_artifacts + QLatin1Char('/') + name);
    QFile::copy(path, m_artifacts + QLatin1Char('/') + name);
}

void TestTeachPositions::initTestCase()
{
    m_scale = interfaceScale();
    m_pixelsPerCss = m_scale;
    QVERIFY(m_sim.start() != 0);
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("debug"))));
    m_artifacts = qEnvironmentVariable("KELMORA_TEST_ARTIFACTS",
                                       QDir::tempPath() + QStringLiteral("/kelmora-teach"));
    m_artifacts += QStringLiteral("/scale%1").arg(m_scale);
    QVERIFY(QDir().mkpath(m_artifacts));

    // The shop, automatic login, the click mode, the random page, and every position zero in
    // the group of this desktop's size.
    const QString ini = m_folder.filePath(QStringLiteral("cxauto.xdv"));
    const int showCursor = qEnvironmentVariableIsSet("KELMORA_TEST_SHOWCURSOR")
                               ? qEnvironmentVariableIntValue("KELMORA_TEST_SHOWCURSOR")
                               : 1;
    CManualRun::writeShopSettings(ini, m_sim, QStringLiteral("buyer1"), QStringLiteral("pass1"),
                                  showCursor, QPoint());
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("show/showzhi"), 1);
        settings.setValue(QStringLiteral("main/mourl"), m_sim.listUrlTemplate());
        settings.setValue(QStringLiteral("main/renew"), 1);
        const QString group = CConfig::positionGroup(desktopRect().size()) + QLatin1Char('/');
        for (const char *key : kPositionKeys)
            settings.setValue(group + QLatin1String(key), 0);
    }

    QProcessEnvironment env = m_folder.environment();
    // The walk asks for the next list page and clicks its first item after one pause, while
    // the page loads; a scaled interface shows the page later, and a short pause would let
    // that click land on the page before.
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"),
               m_scale == 1 ? QStringLiteral("300") : QStringLiteral("800"));
    if (m_scale != 1)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
    m_program.setProcessEnvironment(env);
    // What the program says on its own, with the test's output.
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(m_folder.executable());
    QVERIFY(m_program.waitForStarted());
    // Logged in by itself and sent on to the trial home, which shows its item cells.
    QVERIFY(waitForLog(QStringLiteral("首页面地址:"), 1, 60000));
    // The user moves the window off the screen's corner and makes it smaller.
    const QStringList place = qEnvironmentVariable("KELMORA_TEST_WINDOW").split(QLatin1Char(','));
    if (place.size() == 4) {
        const QRect wanted(place.at(0).toInt(), place.at(1).toInt(), place.at(2).toInt(),
                           place.at(3).toInt());
        QVERIFY(placeWindow(CManualRun::kTitle, wanted));
        QVERIFY(waitFor([&wanted] { return windowRect(CManualRun::kTitle) == wanted; }, 5000));
    }
    m_corner = windowRect(CManualRun::kTitle).topLeft();
    const QPoint cell = settledCell();
    QVERIFY(cell.x() >= 0);
    m_origin =
        cell - ((CShopSim::listCell(0).topLeft() + QPointF(1, 1)) * m_pixelsPerCss).toPoint();
}

void TestTeachPositions::cleanupTestCase()
{
    // What the run left, for a look: the last screen and the program's log.
    keep(QStringLiteral("last-screen.png"), screenshot());
    QFile log(m_artifacts + QStringLiteral("/program.log"));
    if (log.open(QIODevice::WriteOnly))
        log.write(m_folder.logText().toUtf8());
    m_program.kill();
    m_program.waitForFinished(10000);
}

void TestTeachPositions::cancelledTeachingChangesNothing()
{
    const QByteArray before = settingsBytes();
    QVERIFY(openSettings());

    // Esc: the dialog comes back and the file is as it was.
    key(QStringLiteral("alt+t"));
    QVERIFY(waitForLog(QStringLiteral("示教开始"), 1));
    QVERIFY(waitFor([] { return windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    key(QStringLiteral("Escape"));
    QVERIFY(waitForLog(QStringLiteral("示教取消:已取消示教，设置没有改变"), 1));
    QVERIFY(waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    QCOMPARE(settingsBytes(), before);

    // A press beside the page (on the toolbar's status lines) cancels as well, and is kept
    // from what lies there.
    QVERIFY(activate(kSettingsTitle));
    key(QStringLiteral("alt+t"));
    QVERIFY(waitForLog(QStringLiteral("示教开始"), 2));
    QVERIFY(waitFor([] { return windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    click(m_corner + QPoint(screenshot().width() / 2, (kTitleBar + kToolbar / 2) * m_scale));
    QVERIFY(waitForLog(QStringLiteral("示教取消:在页面以外点击"), 1));
    QVERIFY(waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    QCOMPARE(settingsBytes(), before);
    // Closed without OK.
    QVERIFY(closeWithEscape(kSettingsTitle));
    QCOMPARE(settingsBytes(), before);
}

void TestTeachPositions::pointOutsideTheWatchedAreaIsRefused()
{
    const QByteArray before = settingsBytes();
    // An item page open for application, its answer found.
    const int found = logCount(QStringLiteral("答案是:"));
    click(m_origin + (QPointF(CShopSim::listCell(0).topLeft()) * m_pixelsPerCss).toPoint() +
          QPoint(20, 12) * m_scale);
    QVERIFY(waitForLog(QStringLiteral("答案是:"), found + 1, 30000));
    QTest::qWait(500);

    QVERIFY(openSettings());
    key(QStringLiteral("alt+t"));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击 免费申请 按钮"), 1));
    // On the page, level with the free-apply button, but right of the judged area (and left
    // of the page's scroll bar).
    const QPoint apply = onScreen(QRectF(CShopSim::kApplyButton).center());
    const QPoint outside(windowRect(CManualRun::kTitle).right() - 40 * m_scale, apply.y());
    QVERIFY(outside.x() >= kWatched.width() * m_scale);
    click(outside);
    QVERIFY(waitFor([] { return !windowsNamed(QStringLiteral("提示")).isEmpty(); }, 10000));
    QTest::qWait(500);
    keep(QStringLiteral("refused.png"), screenshot());
    const QString why = QStringLiteral("示教取消:位置 X:%1 Y:%2 在程序判断点击结果的区域之外")
                            .arg(outside.x())
                            .arg(outside.y());
    QVERIFY2(m_folder.logText().contains(why), qPrintable(m_folder.logText().right(2000)));
    // The box says why: read as a person reads it, then closed.
    const QRect box = windowRect(QStringLiteral("提示"));
    const QString shown = box.isEmpty() ? QString() : readText(screenshot(), box);
    QVERIFY(activate(QStringLiteral("提示")));
    key(QStringLiteral("Return"));
    QVERIFY2(shown.contains(QStringLiteral("看不到页面的变化")), qPrintable(shown));
    QVERIFY(waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    QCOMPARE(settingsBytes(), before);
    // The refused press did not reach the page: nothing was applied for.
    QCOMPARE(int(m_sim.applications().size()), 0);
}

void TestTeachPositions::taughtButtonsApplyWithF2()
{
    // The item page of the last test is still open; the dialog is back. The log's lines are
    // counted from here, since the tests before may have been left out.
    const int started = logCount(QStringLiteral("示教开始"));
    const int askedApply = logCount(QStringLiteral("示教:请点击 免费申请 按钮"));
    const int done = logCount(QStringLiteral("示教完成"));
    const int pictures = logCount(QStringLiteral("位置图片:"));
    QVERIFY(openSettings());
    key(QStringLiteral("alt+t"));
    QVERIFY(waitForLog(QStringLiteral("示教开始"), started + 1));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击 免费申请 按钮"), askedApply + 1));

    // The user applies by hand: free-apply, submit once the form shows, close once the
    // result shows.
    const QList<QPoint> pressed = {onScreen(QRectF(CShopSim::kApplyButton).center()),
                                   onScreen(QRectF(CShopSim::kSubmitButton).center()),
                                   onScreen(QRectF(CShopSim::kResultCloseButton).center())};
    // Scaled, the area judged grows with the window: the free-apply button lies outside the
    // unscaled area, and is taught all the same.
    QCOMPARE(kWatched.contains(pressed.at(0)), m_scale == 1);
    click(pressed.at(0));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击 提交申请 按钮"), 1));
    QTest::qWait(800);
    click(pressed.at(1));
    QVERIFY(waitFor([this] { return m_sim.applications().size() == 1; }, 10000));
    QTest::qWait(800);
    click(pressed.at(2));
    QVERIFY(waitForLog(QStringLiteral("示教完成"), done + 1));
    // The answer found was written into the page for the hand-made application.
    QCOMPARE(m_sim.applications().last().itemId, QStringLiteral("1"));
    QCOMPARE(m_sim.applications().last().answer, QStringLiteral("红色"));

    // The dialog back with the points filled in, and the picture with them marked in front of
    // it, where the program put the keyboard.
    QVERIFY(waitForLog(QStringLiteral("位置图片:"), pictures + 1));
    QVERIFY(waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 10000));
    QVERIFY(waitUntilActive(QStringLiteral("示教的点击位置")));
    QVERIFY(m_folder.logText().contains(
        QStringLiteral("设置窗口提示:已填入示教得到的位置，按确定保存，直接关闭则不保存")));
    QTest::qWait(500);
    keep(QStringLiteral("taught-buttons-screen.png"), screenshot());
    keepFile(m_folder.filePath(QStringLiteral("image/teachclicks.png")),
             QStringLiteral("teachclicks.png"));
    QVERIFY(!QImage(m_folder.filePath(QStringLiteral("image/teachclicks.png"))).isNull());
    // Looked at and closed, as a user does; then OK in the dialog waiting behind it.
    QVERIFY(closeWithEscape(QStringLiteral("示教的点击位置")));
    QVERIFY(activate(kSettingsTitle));
    key(QStringLiteral("Return"));
    QVERIFY(waitFor([] { return windowsNamed(kSettingsTitle).isEmpty(); }, 5000));
    // The tip line no longer asks for OK: it offers the try instead.
    QVERIFY(waitForLog(QStringLiteral("工具栏提示:点击位置已保存"), 1));
    keep(QStringLiteral("after-ok.png"), screenshot());

    // Stored where the presses landed, in screen pixels.
    const QString group = positionGroup();
    QVERIFY2(!group.isEmpty(), settingsBytes().constData());
    QSettings settings(m_folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    const char *const keys[][2] = {
        {"main_x", "main_y"}, {"tibtn_x", "tibtn_y"}, {"ticlose_x", "ticlose_y"}};
    for (int i = 0; i < 3; ++i) {
        const QPoint stored(settings.value(group + QLatin1Char('/') + keys[i][0]).toInt(),
                            settings.value(group + QLatin1Char('/') + keys[i][1]).toInt());
        QVERIFY2((stored - pressed.at(i)).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1: %2,%3 for %4,%5")
                                .arg(keys[i][0])
                                .arg(stored.x())
                                .arg(stored.y())
                                .arg(pressed.at(i).x())
                                .arg(pressed.at(i).y())));
    }

    // Another item: back to the trial home by the page's own link, open the second cell, F2.
    QVERIFY(activate(CManualRun::kTitle));
    click(onScreen(QPointF(20, 9)));
    QVERIFY(settledCell().x() >= 0);
    const int found = logCount(QStringLiteral("答案是:"));
    click(m_origin + (QPointF(CShopSim::listCell(1).topLeft()) * m_pixelsPerCss).toPoint() +
          QPoint(20, 12) * m_scale);
    QVERIFY(waitForLog(QStringLiteral("答案是:"), found + 1, 30000));
    QTest::qWait(500);

    // The check on this open item: the pointer visits the stored positions without a click
    // (the item stays unapplied) and a picture shows where they lie.
    QVERIFY(openSettings());
    key(QStringLiteral("alt+c"));
    QVERIFY(waitForLog(QStringLiteral("位置图片:"), pictures + 2, 20000));
    QVERIFY(waitFor([] { return !windowsNamed(QStringLiteral("检查点击位置")).isEmpty(); }, 10000));
    const QString pointer =
        xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    QVERIFY2(pointer.contains(QStringLiteral("X=%1\n").arg(pressed.at(2).x())) &&
                 pointer.contains(QStringLiteral("Y=%1\n").arg(pressed.at(2).y())),
             qPrintable(pointer));
    QCOMPARE(int(m_sim.applications().size()), 1);
    keepFile(m_folder.filePath(QStringLiteral("image/checkpositions.png")),
             QStringLiteral("checkpositions.png"));
    QVERIFY(!QImage(m_folder.filePath(QStringLiteral("image/checkpositions.png"))).isNull());
    // The picture in front; the dialog's note says the stored positions did not change.
    QVERIFY(waitUntilActive(QStringLiteral("检查点击位置")));
    QVERIFY(m_folder.logText().contains(QStringLiteral("设置窗口提示:检查完成。位置没有改变")));
    for (const QString &title : {QStringLiteral("检查点击位置"), kSettingsTitle})
        QVERIFY(closeWithEscape(title));

    QVERIFY(activate(CManualRun::kTitle));
    key(QStringLiteral("F2"));
    QVERIFY(waitFor(
        [this] {
            return logCount(QStringLiteral("[debug] 申请成功 ")) +
                       logCount(QStringLiteral("[debug] 申请失败 ")) >
                   0;
        },
        60000));
    QCOMPARE(logCount(QStringLiteral("[debug] 申请成功 ")), 1);
    // The first application with the saved positions was their try, and says so.
    QVERIFY(waitForLog(QStringLiteral("试一次成功:新的点击位置申请到了"), 1));
    QCOMPARE(int(m_sim.applications().size()), 2);
    QCOMPARE(m_sim.applications().last().itemId, QStringLiteral("2"));
    QCOMPARE(m_sim.applications().last().answer, QStringLiteral("蓝色"));

    // The application made while teaching is recorded as F2's is: today's count, the history
    // and the journal hold both items the shop took.
    const TestSupport::History history = TestSupport::readHistory(m_folder.databasePath());
    QStringList rows;
    for (const QString &row : history.rows)
        rows << row.section(QLatin1Char('|'), 0, 0) + QLatin1Char(' ') +
                    row.section(QLatin1Char('|'), 2);
    QCOMPARE(rows, QStringList({QStringLiteral("1 申请成功"), QStringLiteral("2 申请成功")}));
    QCOMPARE(history.journal.filter(QStringLiteral("|applied|")),
             QStringList({QStringLiteral("1|applied|示教时手动提交的申请"),
                          QStringLiteral("2|applied|申请成功")}));
    QCOMPARE(history.todaySuccesses, 2);
    QCOMPARE(logCount(QStringLiteral("示教时提交了申请:")), 1);
}

void TestTeachPositions::taughtGridWalksTwoListPages()
{
    // The random tab shows the trial list at the stored scroll offset (zero).
    QVERIFY(activate(CManualRun::kTitle));
    const QPoint tab = CRandomRun::tabCentre(2);
    QVERIFY(tab.x() > 0);
    click(tab);
    QPoint cell = settledCell();
    QVERIFY(cell.x() >= 0);
    // The user scrolls the list until its first rows are in view.
    const int screenHeight = screenshot().height();
    for (int turn = 0; turn < 30 && cell.y() > screenHeight / 2; ++turn) {
        xdotool({QStringLiteral("mousemove"), QString::number(cell.x()),
                 QString::number(cell.y() - 40 * m_scale), QStringLiteral("click"),
                 QStringLiteral("5")});
        cell = settledCell(5000);
    }
    QVERIFY(cell.y() <= screenHeight / 2);
    keep(QStringLiteral("list-before-teaching.png"), screenshot());

    const int detailRequests = int(m_sim.requests().filter(QStringLiteral("/detail.htm")).size());
    const int done = logCount(QStringLiteral("示教完成"));
    QVERIFY(openSettings());
    key(QStringLiteral("alt+l"));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击列表中第一个商品的图片中间"), 1));
    QTest::qWait(300);
    // The same place of each item: its middle.
    const QPoint firstCorner = cell - (QPointF(1, 1) * m_pixelsPerCss).toPoint();
    const auto middle = [&](int index) {
        const QRectF document = CShopSim::listCell(index);
        return firstCorner +
               ((document.center() - QPointF(CShopSim::listCell(0).topLeft())) * m_pixelsPerCss)
                   .toPoint();
    };
    click(middle(0));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击它右边的商品"), 1));
    click(middle(1));
    QVERIFY(waitForLog(QStringLiteral("示教:请点击它下面的商品"), 1));
    click(middle(2));
    QVERIFY(waitForLog(QStringLiteral("示教完成"), done + 1));
    QVERIFY(
        waitFor([] { return !windowsNamed(QStringLiteral("示教的列表位置")).isEmpty(); }, 10000));
    QVERIFY(waitFor([] { return !windowsNamed(kSettingsTitle).isEmpty(); }, 10000));
    QTest::qWait(500);
    keep(QStringLiteral("taught-grid-screen.png"), screenshot());
    keepFile(m_folder.filePath(QStringLiteral("image/teachgrid.png")),
             QStringLiteral("teachgrid.png"));
    // The presses opened no item.
    QCOMPARE(int(m_sim.requests().filter(QStringLiteral("/detail.htm")).size()), detailRequests);
    // The picture in front, looked at and closed; then OK in the dialog behind it.
    QVERIFY(waitUntilActive(QStringLiteral("示教的列表位置")));
    QVERIFY(closeWithEscape(QStringLiteral("示教的列表位置")));
    QVERIFY(activate(kSettingsTitle));
    key(QStringLiteral("Return"));
    QVERIFY(waitFor([] { return windowsNamed(kSettingsTitle).isEmpty(); }, 5000));

    // The steps are the shop's, in screen pixels.
    const QString group = positionGroup();
    QSettings settings(m_folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    const auto stored = [&](const char *key) {
        return settings.value(group + QLatin1Char('/') + QLatin1String(key)).toInt();
    };
    QVERIFY(qAbs(stored("zhi_w") - CShopSim::kListColumnStep * m_pixelsPerCss) <= 2);
    QVERIFY(qAbs(stored("zhi_h") - CShopSim::kListRowStep * m_pixelsPerCss) <= 2);
    QVERIFY(stored("zhi_scrolly") > 0);
    QCOMPARE(stored("zhi_x"), middle(0).x());

    // The walk: the picker's categories by keyboard, one category of two list pages.
    QVERIFY(activate(CManualRun::kTitle));
    const QRect startButton = colourBox(screenshot(), qRgb(110, 190, 10));
    QVERIFY(!startButton.isEmpty());
    click(startButton.center());
    QVERIFY(waitFor([] { return !windowsNamed(kPickerTitle).isEmpty(); }, 10000));
    QTest::qWait(500);
    QStringList boxes;
    for (const QString &definition :
         CSpeciesTree::parseSpecies(CSpeciesTree::getHtml(m_sim.homeUrl().toString()))) {
        const QStringList parts = definition.split(QLatin1Char('^'));
        boxes << parts.first() << parts.last().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    const int index = int(boxes.indexOf(QStringLiteral("T恤&1601")));
    QVERIFY(index >= 0);
    for (int focus = -1; focus < index; ++focus)
        key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    key(QStringLiteral("Return"));

    const bool ended = waitFor(
        [this] {
            return !windowsNamed(QStringLiteral("提示")).isEmpty() ||
                   m_program.state() != QProcess::Running;
        },
        240000);
    keep(QStringLiteral("walk-end.png"), screenshot());
    QVERIFY(ended);
    QCOMPARE(m_program.state(), QProcess::Running);
    // Both list pages were walked and every open item of the category applied for.
    QVERIFY(!m_sim.requests().filter(QStringLiteral("o_cat_id=1601&page=2")).isEmpty());
    QStringList expected;
    for (const CShopSim::Item &item : m_sim.items()) {
        if (item.catId == QStringLiteral("1601") && item.state == CShopSim::ItemState::Open)
            expected << item.id;
    }
    QStringList applied;
    for (const CShopSim::Application &application : m_sim.applications()) {
        if (application.itemId.startsWith(QLatin1Char('t')))
            applied << application.itemId;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(applied.begin(), applied.end());
    QCOMPARE(applied, expected);
}

QTEST_MAIN(TestTeachPositions)
#include "TestTeachPositions.moc"
