#include "CConfig.h"
#include "CManualRun.h"
#include "CShopSim.h"
#include "CSpeciesTree.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QtTest>

using namespace DesktopProbe;
using TestSupport::ProgramFolder;

namespace {
const QString kPickerTitle = QStringLiteral("自动试用商品种类");
const QString kPicks[] = {QStringLiteral("T恤&1601"), QStringLiteral("茶叶&2001")};
// The list pages' scroll offset in this run: the whole grid fits the view below it.
constexpr int kScrollY = 400;
// The right answer of each answer page the two categories' items link to.
const QHash<QString, QString> kAnswers = {{"101", QStringLiteral("红色")},
                                          {"102", QStringLiteral("蓝色")},
                                          {"104", QStringLiteral("浙江杭州")},
                                          {"105", QStringLiteral("飞跃")},
                                          {"107", QStringLiteral("XL")}};

// The selected tab is the first long run of white from the top; the tabs are equally wide.
QPoint thirdTab(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = (image.pixel(x, y) & 0xffffff) == 0xffffff ? run + 1 : 0;
            if (run >= 150) {
                int end = x;
                while (end + 1 < image.width() && (image.pixel(end + 1, y) & 0xffffff) == 0xffffff)
                    ++end;
                const int start = x - run + 1;
                const int width = end - start + 1;
                return {start + width * 5 / 2, y + 20};
            }
        }
    }
    return {-1, -1};
}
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
};

void TestRandomWalk::walkAppliesAndEnds()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    ProgramFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("debug"))));

    const QString ini = folder.filePath(QStringLiteral("cxauto.xdv"));
    const QString positions =
        CConfig::positionGroup(QGuiApplication::primaryScreen()->size()) + QLatin1Char('/');
    // The button positions follow once the page's place on the screen is known.
    const auto writeShopSettings = [&](const QPoint &origin) {
        CManualRun::writeShopSettings(ini, sim, QStringLiteral("buyer1"), QStringLiteral("pass1"),
                                      1, origin);
    };
    writeShopSettings(QPoint());
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("show/showzhi"), 1);
        settings.setValue(QStringLiteral("main/mourl"), sim.listUrlTemplate());
        // The categories come from the shop's list page on every settings load.
        settings.setValue(QStringLiteral("main/renew"), 1);
        settings.setValue(positions + QStringLiteral("zhi_scrolly"), kScrollY);
    }

    QProcess program;
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), QStringLiteral("300"));
    program.setProcessEnvironment(env);
    program.start(folder.executable());
    QVERIFY(program.waitForStarted());
    const auto stop = qScopeGuard([&program, &folder] {
        // What a failure leaves for a look: the screen, the click driver's last images and
        // the end of the program's log.
        if (QTest::currentTestFailed()) {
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
        }
        program.kill();
        program.waitForFinished(10000);
    });
    QVERIFY(
        TestSupport::waitFor([] { return !windowsNamed(CManualRun::kTitle).isEmpty(); }, 30000));
    QTest::qWait(1500);

    // The random tab shows the list start page at the list pages' scroll offset.
    const QPoint tab = thirdTab(screenshot());
    QVERIFY(tab.x() > 0);
    click(tab);
    // The page is painted first and scrolled a moment later (longer on a busy machine). At
    // the offset the first row sits in the upper half of the screen, unscrolled at the very
    // bottom of the view; the place must also hold for a while before it counts.
    QPoint firstCell(-1, -1);
    QElapsedTimer steady;
    steady.start();
    QVERIFY(TestSupport::waitFor(
        [&] {
            const QImage screen = screenshot();
            const QPoint cell = firstPixel(screen, CShopSim::kListCellColor);
            if (cell != firstCell) {
                firstCell = cell;
                steady.restart();
            }
            return cell.x() >= 0 && cell.y() < screen.height() / 2 && steady.elapsed() >= 1000;
        },
        30000));

    // Calibration as a user does it: the view's document origin on screen, from the first
    // cell's inner top left corner (inside its one-pixel border).
    const QPoint cellInner = CShopSim::listCell(0).topLeft() + QPoint(1, 1);
    const QPoint origin = firstCell - cellInner + QPoint(0, kScrollY);
    const QPoint gridFirst = origin + CShopSim::listCell(0).center() - QPoint(0, kScrollY);
    writeShopSettings(origin);
    {
        QSettings settings(ini, QSettings::IniFormat);
        const auto put = [&](const char *key, int value) {
            settings.setValue(positions + QLatin1String(key), value);
        };
        put("zhi_x", gridFirst.x());
        put("zhi_y", gridFirst.y());
        put("zhi_w", CShopSim::kListColumnStep);
        put("zhi_h", CShopSim::kListRowStep);
    }

    // The start button opens the picker; the keyboard ticks the two categories and confirms.
    const QRect startButton = colourBox(screenshot(), qRgb(110, 190, 10));
    QVERIFY(!startButton.isEmpty());
    click(startButton.center());
    QVERIFY(TestSupport::waitFor([] { return !windowsNamed(kPickerTitle).isEmpty(); }, 10000));
    QTest::qWait(500);
    QStringList boxes;
    for (const QString &definition :
         CSpeciesTree::parseSpecies(CSpeciesTree::getHtml(sim.homeUrl().toString()))) {
        const QStringList parts = definition.split(QLatin1Char('^'));
        boxes << parts.first() << parts.last().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    int focus = -1; // the confirm button comes first in the focus chain
    for (const QString &pick : kPicks) {
        const int index = boxes.indexOf(pick);
        QVERIFY2(index > focus, qPrintable(boxes.join(QLatin1Char(' '))));
        for (; focus < index; ++focus)
            key(QStringLiteral("Tab"));
        key(QStringLiteral("space"));
    }
    key(QStringLiteral("Return"));

    // The walk ends with the final message once both categories are dropped.
    const bool ended = TestSupport::waitFor(
        [&program] {
            return !windowsNamed(QStringLiteral("提示")).isEmpty() ||
                   program.state() != QProcess::Running;
        },
        240000);
    QVERIFY(ended);
    QCOMPARE(program.state(), QProcess::Running);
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
        if (item.catId != QStringLiteral("1601") && item.catId != QStringLiteral("2001"))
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
    QSettings settings(ini, QSettings::IniFormat);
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
}

QTEST_MAIN(TestRandomWalk)
#include "TestRandomWalk.moc"
