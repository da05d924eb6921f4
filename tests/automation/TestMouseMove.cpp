#include "CAppState.h"
#include "CClickThread.h"
#include "CCommonFun.h"
#include "CMouseMove.h"
#include "fake/CFakeDesktopServices.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
using Fake = CFakeDesktopServices;
constexpr Fake::WindowId kOwn = 11;
constexpr Fake::WindowId kOther = 22;
const QPoint kMain(815, 585);
const QPoint kSubmit(632, 576);
const QPoint kClose(900, 300);

QMutex g_logMutex;
QStringList g_log;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_logMutex);
    g_log.append(message);
}

// Screens of the watched size whose PNG sizes differ: a blank page, a page with a form, a
// page with a result box. Dear to make and measure at this size, so each is made once.
QImage screen(int blocks)
{
    static QHash<int, QImage> screens;
    if (!screens.contains(blocks)) {
        QImage image(CMouseMove::watchedRect().size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int i = 0; i < blocks; ++i) {
            painter.fillRect(QRect((i * 97) % 1200, (i * 61) % 800, 40 + i % 50, 20 + i % 30),
                             QColor::fromRgb(quint32(0x123456 * (i + 1))));
            painter.drawText(QPoint((i * 37) % 1250, (i * 53) % 840), QString::number(i * 7919));
        }
        screens.insert(blocks, image);
    }
    return screens.value(blocks);
}

int pngSize(int blocks)
{
    static QHash<int, int> sizes;
    if (!sizes.contains(blocks)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        screen(blocks).save(&buffer, "PNG", -1);
        sizes.insert(blocks, int(png.size()));
    }
    return sizes.value(blocks);
}
} // namespace

class TestMouseMove : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void attemptsPerWait_data();
    void attemptsPerWait();
    void thresholdIsStrict_data();
    void thresholdIsStrict();
    void changeCountsOnlyWithProgramInFront_data();
    void changeCountsOnlyWithProgramInFront();
    void sequenceComparesResultWithForm_data();
    void sequenceComparesResultWithForm();
    void sequenceStopsWhenFormNeverShows();
    void sequenceWaitsForFront();
    void sequenceWaitsForStillScreen_data();
    void sequenceWaitsForStillScreen();
    void sequenceGivesUpWhenScreenNeverStill();
    void sequenceGivesUpWhenNeverInFront_data();
    void sequenceGivesUpWhenNeverInFront();
    void sequenceReportsItsOwnPictures();
    void watchedRectFollowsScale_data();
    void watchedRectFollowsScale();
    void clickModes_data();
    void clickModes();
    void singleClickIgnoresForeground();
    void clicksOnlyOnTheShownPage_data();
    void clicksOnlyOnTheShownPage();
    void clicksOnlyWhereNothingCovers_data();
    void clicksOnlyWhereNothingCovers();
    void requestsAnsweredInOrder();
    void frontWaitGivesUp();
    void stopEndsRunningSequence_data();
    void stopEndsRunningSequence();

private:
    // The screen follows the clicks: free-apply shows the form, submit shows the result (or
    // `resultScreen`), close goes back to the page.
    void followClicks(const QImage &page, const QImage &form, const QImage &result);
    QStringList log() const;

    Fake *m_fake = nullptr;
    CMouseMove m_driver;
};

void TestMouseMove::init()
{
    auto fake = std::make_unique<Fake>();
    m_fake = fake.get();
    CDesktopServices::setInstance(std::move(fake));
    m_fake->setWindows(
        {{kOwn, QStringLiteral("Kelmora"), 100}, {kOther, QStringLiteral("Other"), 200}});
    m_fake->setProcessExeName(100, QStringLiteral("KELMORA"));
    m_fake->setProcessExeName(200, QStringLiteral("firefox"));
    m_fake->setOwnWindow(kOwn, QStringLiteral("Kelmora"));
    m_fake->setForeground(kOwn);
    m_fake->setScreen(screen(0));
    CAppState::ms_exeName = QStringLiteral("kelmora");
    CAppState::ms_title = QStringLiteral("Kelmora");
    CAppState::ms_showCursor = 1;
    CAppState::ms_waitWin = 6;
    CAppState::ms_shenDiff = 1000;
    CAppState::ms_mainX = kMain.x();
    CAppState::ms_mainY = kMain.y();
    CAppState::ms_tiBtnX = kSubmit.x();
    CAppState::ms_tiBtnY = kSubmit.y();
    CAppState::ms_tiCloseX = kClose.x();
    CAppState::ms_tiCloseY = kClose.y();
    CAppState::ms_frontWait = 20;
    CMouseMove::setPauseMs(0);
    g_log.clear();
    qInstallMessageHandler(recordMessage);
}

void TestMouseMove::cleanup()
{
    qInstallMessageHandler(nullptr);
    CDesktopServices::setInstance(nullptr);
    m_fake = nullptr;
}

QStringList TestMouseMove::log() const
{
    QMutexLocker locker(&g_logMutex);
    return g_log;
}

void TestMouseMove::followClicks(const QImage &page, const QImage &form, const QImage &result)
{
    m_fake->setScreen(page);
    Fake *fake = m_fake;
    m_fake->setOnClick([fake, page, form, result](const Fake::Click &click) {
        if (click.pos == kMain)
            fake->setScreen(form);
        else if (click.pos == kSubmit)
            fake->setScreen(result);
        else if (click.pos == kClose)
            fake->setScreen(page);
    });
}

void TestMouseMove::attemptsPerWait_data()
{
    QTest::addColumn<int>("waitWin");
    QTest::addColumn<int>("attempts");
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("default") << 6 << 7;
}

void TestMouseMove::attemptsPerWait()
{
    QFETCH(int, waitWin);
    QFETCH(int, attempts);
    CAppState::ms_waitWin = waitWin;
    int last = -1;
    QVERIFY(!m_driver.waitChange(QStringLiteral("shenqsize"), pngSize(0), last));
    QCOMPARE(m_fake->captures(), attempts);
    QCOMPARE(last, pngSize(0));

    QStringList expected;
    for (int i = 0; i < attempts; ++i)
        expected << QStringLiteral("wait shenqsize %1").arg(i);
    expected << QStringLiteral("shenqsize pos is error");
    QCOMPARE(log(), expected);
}

void TestMouseMove::thresholdIsStrict_data()
{
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("belowDifference");
    QTest::addColumn<bool>("changed");
    QTest::newRow("grows by the threshold") << true << 0 << false;
    QTest::newRow("grows one byte more") << true << 1 << true;
    QTest::newRow("shrinks by the threshold") << false << 0 << false;
    QTest::newRow("shrinks one byte more") << false << 1 << true;
}

void TestMouseMove::thresholdIsStrict()
{
    QFETCH(bool, grows);
    QFETCH(int, belowDifference);
    QFETCH(bool, changed);
    const int small = 3;
    const int large = 40;
    const int difference = pngSize(large) - pngSize(small);
    QVERIFY(difference > 1);
    CAppState::ms_shenDiff = difference - belowDifference;
    CAppState::ms_waitWin = 0;
    m_fake->setScreen(screen(grows ? large : small));
    int last = 0;
    QCOMPARE(m_driver.waitChange(QStringLiteral("shenqsize"), pngSize(grows ? small : large), last),
             changed);
    QCOMPARE(last, pngSize(grows ? large : small));
}

void TestMouseMove::changeCountsOnlyWithProgramInFront_data()
{
    QTest::addColumn<int>("waitWin");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("captures");
    QTest::newRow("no attempt left") << 0 << false << 1;
    QTest::newRow("seen again in front") << 3 << true << 2;
}

void TestMouseMove::changeCountsOnlyWithProgramInFront()
{
    QFETCH(int, waitWin);
    QFETCH(bool, changed);
    QFETCH(int, captures);
    CAppState::ms_waitWin = waitWin;
    m_fake->setScreen(screen(40));
    // Another program in front at the first attempt, ours afterwards.
    m_fake->queueForeground({kOther});
    int last = 0;
    QCOMPARE(m_driver.waitChange(QStringLiteral("shenqsize"), pngSize(0), last), changed);
    QCOMPARE(m_fake->captures(), captures);
}

void TestMouseMove::sequenceComparesResultWithForm_data()
{
    QTest::addColumn<int>("resultBlocks");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<QPoint>>("clicks");
    // A result that looks like the page before the first click differs from the form.
    QTest::newRow("result unlike the form") << 0 << true << QList<QPoint>{kMain, kSubmit, kClose};
    // A result that looks like the form differs from the page only: no change.
    QTest::newRow("result like the form") << 40 << false << QList<QPoint>{kMain, kSubmit};
}

void TestMouseMove::sequenceComparesResultWithForm()
{
    QFETCH(int, resultBlocks);
    QFETCH(bool, ok);
    QFETCH(QList<QPoint>, clicks);
    CAppState::ms_waitWin = 1;
    followClicks(screen(0), screen(40), screen(resultBlocks));

    QCOMPARE(m_driver.applySequence(), ok);
    QList<QPoint> made;
    for (const Fake::Click &click : m_fake->clicks()) {
        QCOMPARE(click.kind, Fake::Click::Screen);
        made << click.pos;
    }
    QCOMPARE(made, clicks);
    // The real pointer stays where the last click put it.
    QCOMPARE(m_fake->cursor(), clicks.last());
    // The page twice (still), the form (first attempt), then the result's attempts.
    QCOMPARE(m_fake->captures(), ok ? 4 : 5);
}

void TestMouseMove::sequenceStopsWhenFormNeverShows()
{
    CAppState::ms_waitWin = 2;
    QVERIFY(!m_driver.applySequence());
    QCOMPARE(m_fake->clicks().size(), 1);
    QCOMPARE(m_fake->clicks().first().pos, kMain);
    QCOMPARE(m_fake->captures(), 2 + 3);
    QCOMPARE(log().count(QStringLiteral("shenqsize pos is error")), 2);
    QVERIFY(!log().contains(QStringLiteral("wait sucessSize 0")));
}

void TestMouseMove::sequenceWaitsForFront()
{
    // No window, then another program, then ours: what the screen showed before it came to
    // the front does not count, so the page is measured twice in front before the click.
    m_fake->queueForeground({0, kOther, kOwn});
    followClicks(screen(0), screen(40), screen(0));
    QVERIFY(m_driver.applySequence());
    const QStringList events = m_fake->events();
    const QString capture = QStringLiteral("capture");
    const QString foreground = QStringLiteral("foreground");
    QCOMPARE(events.mid(0, 8), (QStringList{capture, foreground, foreground, foreground, capture,
                                            foreground, capture, QStringLiteral("press 815,585")}));
}

void TestMouseMove::sequenceWaitsForStillScreen_data()
{
    QTest::addColumn<QList<int>>("redraw");
    QTest::addColumn<bool>("pageReacts");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("capturesBeforeClick");
    // The screens the captures meet first (blocks drawn), then the page itself. A page that
    // does not react to the clicks must never pass for an application: measured during the
    // redraw, the redraw's two changes looked like the form and the result box.
    QTest::newRow("still at once") << QList<int>{} << true << true << 2;
    QTest::newRow("redraw, clicks do nothing") << QList<int>{20, 40} << false << false << 4;
    QTest::newRow("redraw, then a real application") << QList<int>{20, 40} << true << true << 4;
}

void TestMouseMove::sequenceWaitsForStillScreen()
{
    QFETCH(QList<int>, redraw);
    QFETCH(bool, pageReacts);
    QFETCH(bool, ok);
    QFETCH(int, capturesBeforeClick);
    if (pageReacts)
        followClicks(screen(0), screen(40), screen(0));
    else
        m_fake->setScreen(screen(0));
    QList<QImage> screens;
    for (int blocks : redraw)
        screens << screen(blocks);
    m_fake->queueScreens(screens);

    QCOMPARE(m_driver.applySequence(), ok);
    const QStringList events = m_fake->events();
    const qsizetype firstPress = events.indexOf(QStringLiteral("press 815,585"));
    QVERIFY(firstPress > 0);
    QCOMPARE(events.mid(0, firstPress).count(QStringLiteral("capture")), capturesBeforeClick);
}

// A screen that never holds still gets no click and an answer, but is not taken for a
// program out of front.
void TestMouseMove::sequenceGivesUpWhenScreenNeverStill()
{
    CAppState::ms_frontWait = 4;
    m_fake->setScreen(screen(0));
    m_fake->queueScreens({screen(40), screen(0), screen(40), screen(0), screen(40)});
    QSignalSpy notInFront(&m_driver, &CMouseMove::sigNotInFront);
    QSignalSpy finished(&m_driver, &CMouseMove::sigZhiShenQFinish);
    m_driver.slotZhiMoveMess();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(notInFront.size(), 0);
    QVERIFY(m_fake->clicks().isEmpty());
    QCOMPARE(m_fake->captures(), 5);
    QCOMPARE(log().count(QStringLiteral("程序画面一直在变化,本次不点击")), 1);
}

void TestMouseMove::sequenceGivesUpWhenNeverInFront_data()
{
    QTest::addColumn<int>("frontWait");
    QTest::addColumn<int>("tests");
    QTest::newRow("seven tests") << 7 << 7;
    QTest::newRow("none, still one test") << 0 << 1;
    QTest::newRow("negative, one test") << -3 << 1;
}

void TestMouseMove::sequenceGivesUpWhenNeverInFront()
{
    QFETCH(int, frontWait);
    QFETCH(int, tests);
    CAppState::ms_frontWait = frontWait;
    m_fake->setForeground(kOther);
    followClicks(screen(0), screen(40), screen(0));
    QStringList answers;
    connect(&m_driver, &CMouseMove::sigShouShenQFinish, this,
            [&answers](bool ok) { answers << QStringLiteral("finish %1").arg(ok); });
    connect(&m_driver, &CMouseMove::sigNotInFront, this,
            [&answers] { answers << QStringLiteral("not in front"); });
    m_driver.slotShouMoveMess();
    disconnect(&m_driver, nullptr, this, nullptr);

    // Measured once before the first test, nothing clicked; the answer comes first, then why.
    QCOMPARE(m_fake->events(), QStringList{QStringLiteral("capture")} +
                                   QStringList(tests, QStringLiteral("foreground")));
    QCOMPARE(answers, (QStringList{QStringLiteral("finish 0"), QStringLiteral("not in front")}));
    QCOMPARE(log().count(QStringLiteral("程序窗口一直不在最前,本次不点击")), 1);

    // The next request finds the program in front and says nothing of the front.
    m_fake->setForeground(kOwn);
    QSignalSpy notInFront(&m_driver, &CMouseMove::sigNotInFront);
    QSignalSpy finished(&m_driver, &CMouseMove::sigShouShenQFinish);
    m_driver.slotShouMoveMess();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(notInFront.size(), 0);
}

// Each sequence reports, just before its answer, the pictures it wrote itself and, when it
// clicked nothing, why: never an earlier sequence's pictures left on disk.
void TestMouseMove::sequenceReportsItsOwnPictures()
{
    const QString folder = CCommonFun::programDataFolder() + QStringLiteral("/image");
    QVERIFY(QDir().mkpath(folder));
    QStringList answers;
    QList<QStringList> pictures;
    connect(&m_driver, &CMouseMove::sigSequenceReport, this,
            [&](int page, const QStringList &written, const QString &notClicked) {
                answers << QStringLiteral("report %1 %2").arg(page).arg(notClicked);
                pictures << written;
            });
    connect(&m_driver, &CMouseMove::sigShouShenQFinish, this,
            [&answers](bool ok) { answers << QStringLiteral("finish %1").arg(ok); });
    const auto unwatch = qScopeGuard([this] { disconnect(&m_driver, nullptr, this, nullptr); });
    const QStringList all{folder + QStringLiteral("/mainsize.png"),
                          folder + QStringLiteral("/shenqsize.png"),
                          folder + QStringLiteral("/sucessSize.png")};

    followClicks(screen(0), screen(40), screen(0));
    m_driver.slotShouMoveMess();
    const QString manual = QString::number(int(CAppState::ShownPage::Manual));
    QCOMPARE(answers,
             (QStringList{QStringLiteral("report %1 ").arg(manual), QStringLiteral("finish 1")}));
    QCOMPARE(pictures.last(), all);
    for (const QString &path : all)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    // Never in front: nothing clicked, nothing measured under a name, and the pictures of the
    // sequence before are gone rather than taken for this one's.
    answers.clear();
    CAppState::ms_frontWait = 2;
    m_fake->setForeground(kOther);
    m_driver.slotShouMoveMess();
    QCOMPARE(answers,
             (QStringList{QStringLiteral("report %1 程序窗口一直不在最前,本次不点击").arg(manual),
                          QStringLiteral("finish 0")}));
    QCOMPARE(pictures.last(), QStringList());
    for (const QString &path : all)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
}

void TestMouseMove::watchedRectFollowsScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("unscaled") << qreal(1) << QRect(0, 0, 1300, 845);
    QTest::newRow("twice") << qreal(2) << QRect(0, 0, 2600, 1690);
    QTest::newRow("one and a half, rounded") << qreal(1.5) << QRect(0, 0, 1950, 1268);
    QTest::newRow("unknown scale") << qreal(0) << QRect(0, 0, 1300, 845);
}

void TestMouseMove::watchedRectFollowsScale()
{
    QFETCH(qreal, scale);
    QFETCH(QRect, rect);
    CAppState::ms_pixelRatio = scale;
    const QRect watched = CMouseMove::watchedRect();
    CAppState::ms_pixelRatio = 1;
    QCOMPARE(watched, rect);
}

void TestMouseMove::clickModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("window messages")
        << 0 << QStringLiteral("Kelmora") << QStringList{QStringLiteral("click 11 815,585")};
    QTest::newRow("window messages, no such window")
        << 0 << QStringLiteral("Nobody") << QStringList{};
    QTest::newRow("real pointer") << 1 << QStringLiteral("Kelmora")
                                  << QStringList{QStringLiteral("press 815,585")};
    QTest::newRow("no clicks") << 2 << QStringLiteral("Kelmora") << QStringList{};
    QTest::newRow("negative mode") << -1 << QStringLiteral("Kelmora") << QStringList{};
}

void TestMouseMove::clickModes()
{
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, events);
    CAppState::ms_showCursor = mode;
    CAppState::ms_title = title;
    m_driver.clickAt(kMain.x(), kMain.y());
    QCOMPARE(m_fake->events(), events);
}

void TestMouseMove::singleClickIgnoresForeground()
{
    m_fake->setForeground(kOther);
    m_driver.slotClickPostion(33, 44);
    QCOMPARE(m_fake->events(), QStringList{QStringLiteral("press 33,44")});
    QCOMPARE(m_fake->foregroundQueries(), 0);
}

void TestMouseMove::clicksOnlyOnTheShownPage_data()
{
    QTest::addColumn<CAppState::ShownPage>("shown");
    QTest::addColumn<bool>("manualClicks");
    QTest::addColumn<bool>("randomClicks");
    QTest::newRow("manual page shown") << CAppState::ShownPage::Manual << true << false;
    QTest::newRow("random page shown") << CAppState::ShownPage::Random << false << true;
    QTest::newRow("another tab shown") << CAppState::ShownPage::Other << false << false;
    QTest::newRow("no window keeps pages") << CAppState::ShownPage::Any << true << true;
}

// A request's clicks are for its own page: with another page shown, a sequence clicks nothing
// and answers as one that never found the program in front, and a list click is not made.
void TestMouseMove::clicksOnlyOnTheShownPage()
{
    QFETCH(CAppState::ShownPage, shown);
    QFETCH(bool, manualClicks);
    QFETCH(bool, randomClicks);
    CAppState::ms_shownPage = shown;
    const auto restore = qScopeGuard([] { CAppState::ms_shownPage = CAppState::ShownPage::Any; });
    CAppState::ms_frontWait = 3;
    const QStringList presses{QStringLiteral("press 815,585"), QStringLiteral("press 632,576"),
                              QStringLiteral("press 900,300")};

    followClicks(screen(0), screen(40), screen(0));
    QSignalSpy shou(&m_driver, &CMouseMove::sigShouShenQFinish);
    QSignalSpy notInFront(&m_driver, &CMouseMove::sigNotInFront);
    m_driver.slotShouMoveMess();
    QCOMPARE(shou.size(), 1);
    QCOMPARE(shou.first().first().toBool(), manualClicks);
    QCOMPARE(m_fake->events().filter(QStringLiteral("press ")),
             manualClicks ? presses : QStringList());
    QCOMPARE(notInFront.size(), manualClicks ? 0 : 1);

    qsizetype before = m_fake->events().size();
    followClicks(screen(0), screen(40), screen(0));
    QSignalSpy zhi(&m_driver, &CMouseMove::sigZhiShenQFinish);
    m_driver.slotZhiMoveMess();
    QCOMPARE(zhi.size(), 1);
    QCOMPARE(zhi.first().first().toBool(), randomClicks);
    QCOMPARE(m_fake->events().mid(before).filter(QStringLiteral("press ")),
             randomClicks ? presses : QStringList());

    before = m_fake->events().size();
    m_driver.slotClickPostion(33, 44);
    QCOMPARE(m_fake->events().mid(before).filter(QStringLiteral("press ")),
             randomClicks ? QStringList{QStringLiteral("press 33,44")} : QStringList());
}

void TestMouseMove::clicksOnlyWhereNothingCovers_data()
{
    QTest::addColumn<QList<QRect>>("covers");
    // Covers that appear once the form is open (a notification coming up meanwhile).
    QTest::addColumn<QList<QRect>>("coversWithForm");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("listClick");
    const QStringList all{QStringLiteral("press 815,585"), QStringLiteral("press 632,576"),
                          QStringLiteral("press 900,300")};
    const QRect screenLocker(0, 0, 1366, 768);
    const QRect overSubmit(600, 550, 80, 60);
    QTest::newRow("nothing covers") << QList<QRect>() << QList<QRect>() << all << true;
    QTest::newRow("a notification away from the clicks")
        << QList<QRect>{QRect(1000, 0, 366, 100)} << QList<QRect>() << all << true;
    QTest::newRow("a screen locker")
        << QList<QRect>{screenLocker} << QList<QRect>() << QStringList() << false;
    QTest::newRow("a notification over the submit button, shown with the form")
        << QList<QRect>() << QList<QRect>{overSubmit} << all.mid(0, 1) << true;
}

// The window manager's active window may lie under a screen locker or a notification: each
// click of a sequence is made only where nothing covers the program, and a sequence that meets
// a cover answers as one that never found the program in front. A list click is not made
// under a cover either.
void TestMouseMove::clicksOnlyWhereNothingCovers()
{
    QFETCH(QList<QRect>, covers);
    QFETCH(QList<QRect>, coversWithForm);
    QFETCH(QStringList, presses);
    QFETCH(bool, listClick);
    CAppState::ms_frontWait = 3;
    m_fake->setCovers(covers);
    Fake *fake = m_fake;
    const QImage page = screen(0);
    const QImage form = screen(40);
    m_fake->setScreen(page);
    m_fake->setOnClick([fake, page, form, coversWithForm](const Fake::Click &click) {
        if (click.pos == kMain) {
            fake->setScreen(form);
            fake->setCovers(coversWithForm);
        } else if (click.pos == kSubmit) {
            fake->setScreen(page);
        }
    });
    QSignalSpy answered(&m_driver, &CMouseMove::sigShouShenQFinish);
    QSignalSpy notInFront(&m_driver, &CMouseMove::sigNotInFront);
    m_driver.slotShouMoveMess();
    QCOMPARE(answered.size(), 1);
    const bool applied = presses.size() == 3;
    QCOMPARE(answered.first().first().toBool(), applied);
    QCOMPARE(m_fake->events().filter(QStringLiteral("press ")), presses);
    QCOMPARE(notInFront.size(), applied ? 0 : 1);
    QCOMPARE(log().contains(QStringLiteral("程序窗口被其他窗口遮挡,本次不点击")), !applied);

    const qsizetype before = m_fake->events().size();
    m_driver.slotClickPostion(500, 400);
    QCOMPARE(m_fake->events().mid(before).filter(QStringLiteral("press ")),
             listClick ? QStringList{QStringLiteral("press 500,400")} : QStringList());
}

void TestMouseMove::requestsAnsweredInOrder()
{
    CMouseMove::setPauseMs(5);
    followClicks(screen(0), screen(40), screen(0));
    QThread thread;
    auto *driver = new CMouseMove;
    driver->moveToThread(&thread);
    connect(&thread, &QThread::finished, driver, &QObject::deleteLater);
    Fake *fake = m_fake;
    connect(
        driver, &CMouseMove::sigShouShenQFinish, driver,
        [fake](bool ok) { fake->note(QStringLiteral("shou %1").arg(ok)); }, Qt::DirectConnection);
    connect(
        driver, &CMouseMove::sigZhiShenQFinish, driver,
        [fake](bool ok) { fake->note(QStringLiteral("zhi %1").arg(ok)); }, Qt::DirectConnection);
    QSignalSpy zhiSpy(driver, &CMouseMove::sigZhiShenQFinish);
    thread.start();
    QMetaObject::invokeMethod(driver, &CMouseMove::slotShouMoveMess, Qt::QueuedConnection);
    QMetaObject::invokeMethod(driver, &CMouseMove::slotZhiMoveMess, Qt::QueuedConnection);
    QVERIFY(zhiSpy.wait(10000));
    thread.quit();
    thread.wait();

    // Each sequence clicks free-apply, submit and close, each click after a look at the front;
    // the second starts after the first answered.
    QStringList sequence{QStringLiteral("capture"),    QStringLiteral("foreground"),
                         QStringLiteral("capture"),    QStringLiteral("press 815,585"),
                         QStringLiteral("capture"),    QStringLiteral("foreground"),
                         QStringLiteral("foreground"), QStringLiteral("press 632,576"),
                         QStringLiteral("capture"),    QStringLiteral("foreground"),
                         QStringLiteral("foreground"), QStringLiteral("press 900,300")};
    QCOMPARE(m_fake->events(), sequence + QStringList{QStringLiteral("shou 1")} + sequence +
                                   QStringList{QStringLiteral("zhi 1")});
}

// A program that never comes to the front gets no click and an answer after the configured
// number of tests, even when it would come to the front later.
void TestMouseMove::frontWaitGivesUp()
{
    CAppState::ms_frontWait = 5;
    m_fake->queueForeground({kOther, 0, kOther, kOther, kOther});
    followClicks(screen(0), screen(40), screen(0));
    QVERIFY(!m_driver.applySequence());
    QCOMPARE(m_fake->foregroundQueries(), 5);
    // Only the measure before the first pause.
    QCOMPARE(m_fake->captures(), 1);
    QVERIFY(m_fake->clicks().isEmpty());
    QVERIFY(log().contains(QStringLiteral("程序窗口一直不在最前,本次不点击")));
}

void TestMouseMove::stopEndsRunningSequence_data()
{
    QTest::addColumn<bool>("inFront");
    // Waiting for the front, and waiting for the form after the free-apply click.
    QTest::newRow("front wait") << false;
    QTest::newRow("change wait") << true;
}

// Closing the program stops the driver's thread while a sequence waits, with the product's
// pauses: the sequence ends at once, clicks no more and answers nothing.
void TestMouseMove::stopEndsRunningSequence()
{
    QFETCH(bool, inFront);
    CMouseMove::setPauseMs(1000);
    CAppState::ms_frontWait = 1000;
    CAppState::ms_waitWin = 1000;
    m_fake->setForeground(inFront ? kOwn : kOther);
    CClickThread clicks;
    QSignalSpy answers(clicks.driver(), &CMouseMove::sigShouShenQFinish);
    QMetaObject::invokeMethod(clicks.driver(), &CMouseMove::slotShouMoveMess, Qt::QueuedConnection);
    // Under way: in the front wait, or past the free-apply click.
    QTRY_VERIFY_WITH_TIMEOUT(
        inFront ? m_fake->clicks().size() == 1 : m_fake->foregroundQueries() > 0, 10000);

    QVERIFY(clicks.stop(5000));
    QVERIFY(!clicks.isRunning());
    QVERIFY(!clicks.driver());
    const QStringList events = m_fake->events();
    QTest::qWait(2500);
    QCOMPARE(m_fake->events(), events);
    QCOMPARE(answers.count(), 0);
    QCOMPARE(m_fake->clicks().size(), inFront ? 1 : 0);
}

QTEST_MAIN(TestMouseMove)
#include "TestMouseMove.moc"
