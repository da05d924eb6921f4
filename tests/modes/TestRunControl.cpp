#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CFakeNotifications.h"
#include "CJournal.h"
#include "CRunControl.h"
#include "CTabPage.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
using Outcome = CJournal::Outcome;
using State = CRunControl::State;

// A run's action between its entries.
enum class Action
{
    None,
    UserPause,
    PauseForCover,
    Resume,
    Stop
};

// Why the click driver did not click, as it says it.
const QString kStillNever = QStringLiteral("程序画面一直在变化,本次不点击");

QString tipText(const QString &text)
{
    return QStringLiteral("<font size=5 color=white>%1</font>").arg(text);
}
} // namespace

// The run control on its own, for the random walk and the replay alike, with a stand-in page
// that only holds the tip line: what its entries and the user's actions do to its state, its
// buttons, its holds, its journal run and what it says.
class TestRunControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void entriesAndActions_data();
    void entriesAndActions();
    void beforeClick_data();
    void beforeClick();
    void refusedWritesKeepTheRunsCounts();
    void quittingEndsTheRunAtItsTime();
    void statusLineSaysWhereAndHowLong();

private:
    QTemporaryDir m_dir;
    CFakeNotifications m_notifications;
    CFakeDesktopServices *m_desktop = nullptr;
    std::unique_ptr<CTabPage> m_page;
    QLabel m_tip;
};

void TestRunControl::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    QVERIFY(CDataBase::initDataBase());
    QVERIFY(m_notifications.serve());
    auto desktop = std::make_unique<CFakeDesktopServices>();
    m_desktop = desktop.get();
    CDesktopServices::setInstance(std::move(desktop));
    CAppState::ms_loginNick = QStringLiteral("buyer1");
    m_page = std::make_unique<CTabPage>();
    m_page->setTipLabel(&m_tip);
}

void TestRunControl::init()
{
    m_tip.clear();
    CAppState::ms_pauseAfter = 2;
}

void TestRunControl::entriesAndActions_data()
{
    QTest::addColumn<CJournal::Page>("page");
    // Entries recorded in order, with an action after the entry at the same index (None, or a
    // list shorter than the entries).
    QTest::addColumn<QList<Outcome>>("outcomes");
    QTest::addColumn<QList<Action>>("actions");
    QTest::addColumn<State>("state");
    // The run's record in the journal ("" while it runs) and the tip line at the end ("" when
    // nothing was said).
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("tip");

    using P = CJournal::Page;
    using O = Outcome;
    using A = Action;
    for (const P page : {P::Random, P::Replay}) {
        const QString what =
            page == P::Random ? QStringLiteral("随机试用") : QStringLiteral("多账户同步");
        const auto name = [page](const char *row) {
            return QByteArray(row) + (page == P::Random ? " (walk)" : " (replay)");
        };
        QTest::newRow(name("failed sequences in a row pause it"))
            << page << QList<O>{O::Failed, O::ResultNeverShown} << QList<A>{} << State::Pausing
            << QString() << QString();
        QTest::newRow(name("a success breaks the row"))
            << page << QList<O>{O::Failed, O::Applied, O::Failed} << QList<A>{} << State::Running
            << QString() << QString();
        QTest::newRow(name("items not clicked for want of the front pause it"))
            << page << QList<O>{O::NotInFront, O::AlreadyApplied, O::NotInFront} << QList<A>{}
            << State::Pausing << QString() << QString();
        QTest::newRow(name("a failure breaks the row of items not clicked"))
            << page << QList<O>{O::NotInFront, O::Failed, O::NotInFront} << QList<A>{}
            << State::Running << QString() << QString();
        // The driver's reason is the pause's: the screen never held still.
        QTest::newRow(name("items the driver never clicked pause it"))
            << page << QList<O>{O::NotClicked, O::Skipped, O::NotClicked} << QList<A>{}
            << State::Pausing << QString() << QString();
        QTest::newRow(name("item pages unreadable after their sequence pause it"))
            << page << QList<O>{O::PageUnreadable, O::PageUnreadable} << QList<A>{}
            << State::Pausing << QString() << QString();
        // Neither is a failed application.
        QTest::newRow(name("an unreadable page is no failed sequence"))
            << page << QList<O>{O::Failed, O::PageUnreadable} << QList<A>{} << State::Running
            << QString() << QString();
        QTest::newRow(name("an item not clicked is no failed sequence"))
            << page << QList<O>{O::Failed, O::NotClicked} << QList<A>{} << State::Running
            << QString() << QString();
        QTest::newRow(name("the user's pause"))
            << page << QList<O>{O::Applied} << QList<A>{A::UserPause} << State::Paused
            << QStringLiteral("paused")
            << tipText(what + QStringLiteral("已暂停,点击继续按钮继续 (成功 1 失败 0 跳过 0)"));
        QTest::newRow(name("a pause for a reason the page found"))
            << page << QList<O>{O::Skipped} << QList<A>{A::PauseForCover} << State::Paused
            << QStringLiteral("paused")
            << tipText(QStringLiteral("屏幕可能被遮挡,") + what +
                       QStringLiteral("已暂停,点击继续按钮继续 (成功 0 失败 0 跳过 1)"));
        // Resumed, the rows count anew: one more failure does not pause it again.
        QTest::newRow(name("resumed, the rows start anew"))
            << page << QList<O>{O::Failed, O::Failed, O::Failed}
            << QList<A>{A::None, A::Resume, A::None} << State::Running << QString()
            << tipText(what + QStringLiteral("继续..."));
        QTest::newRow(name("stopped"))
            << page << QList<O>{O::Applied, O::StoppedByUser} << QList<A>{A::None, A::Stop}
            << State::Idle << QStringLiteral("stopped")
            << tipText(QStringLiteral("用户停止 (成功 1 失败 0 跳过 1)"));
    }
}

void TestRunControl::entriesAndActions()
{
    QFETCH(CJournal::Page, page);
    QFETCH(QList<Outcome>, outcomes);
    QFETCH(QList<Action>, actions);
    QFETCH(State, state);
    QFETCH(QString, how);
    QFETCH(QString, tip);

    CRunControl run(page,
                    page == CJournal::Page::Random ? QStringLiteral("随机试用")
                                                   : QStringLiteral("多账户同步"),
                    m_page.get());
    // In a window never shown: the buttons' visibility is what the run sets.
    QWidget holder;
    QPushButton stopButton(&holder);
    QPushButton pauseButton(&holder);
    connect(&run, &CRunControl::stateChanged, this,
            [&] { run.showOn(&stopButton, &pauseButton, QString()); });
    run.begin();
    QCOMPARE(run.state(), State::Running);
    QVERIFY(m_desktop->globalKeys().contains(QStringLiteral("Ctrl+Alt+S")));
    for (int i = 0; i < outcomes.size(); ++i) {
        run.record(outcomes.at(i), QStringLiteral("试用品%1").arg(i),
                   QStringLiteral("http://shop.example/detail.htm?id=%1").arg(i),
                   outcomes.at(i) == Outcome::NotClicked ? kStillNever : QString());
        switch (actions.value(i, Action::None)) {
        case Action::None:
            break;
        case Action::UserPause:
            run.requestPause();
            QCOMPARE(pauseButton.text(), QStringLiteral("正在暂停..."));
            run.paused();
            break;
        case Action::PauseForCover:
            run.pauseFor(QStringLiteral("屏幕可能被遮挡"));
            QCOMPARE(run.state(), State::Pausing);
            run.paused();
            break;
        case Action::Resume:
            // A pause the run asked for holds where the page stops, then it goes on.
            QCOMPARE(run.state(), State::Pausing);
            run.paused();
            run.resume();
            break;
        case Action::Stop:
            run.requestStop();
            QCOMPARE(stopButton.text(), QStringLiteral("正在停止..."));
            QVERIFY(!stopButton.isEnabled());
            run.end(QStringLiteral("stopped"), QStringLiteral("用户停止"));
            break;
        }
    }
    QCOMPARE(run.state(), state);
    QCOMPARE(CJournal::entriesOfRun(run.runId()).size(), outcomes.size());
    QCOMPARE(CJournal::run(run.runId()).how, how);
    if (!tip.isEmpty())
        QCOMPARE(m_tip.text(), tip);
    // The key is held until the run ends, also while it is paused; the screen only while it
    // goes on.
    QCOMPARE(m_desktop->globalKeys().contains(QStringLiteral("Ctrl+Alt+S")), state != State::Idle);
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")).last(),
             QStringLiteral("awake %1 %2进行中")
                 .arg(state == State::Running || state == State::Pausing ? "on" : "off",
                      page == CJournal::Page::Random ? QStringLiteral("随机试用")
                                                     : QStringLiteral("多账户同步")));
    QCOMPARE(!pauseButton.isHidden(), state != State::Idle);
    if (state != State::Idle)
        QCOMPARE(pauseButton.text(), state == State::Paused    ? QStringLiteral("继续")
                                     : state == State::Pausing ? QStringLiteral("正在暂停...")
                                                               : QStringLiteral("暂停"));
    // A pause the run asked for itself names its cause once it holds.
    if (state == State::Pausing && actions.isEmpty()) {
        run.paused();
        const QString what = page == CJournal::Page::Random ? QStringLiteral("随机试用")
                                                            : QStringLiteral("多账户同步");
        const QString cause =
            outcomes.contains(Outcome::NotInFront)
                ? QStringLiteral("连续2个商品因程序窗口不在最前而无法点击")
            : outcomes.contains(Outcome::NotClicked)
                ? QStringLiteral("连续2个商品没有点击:程序画面一直在变化,本次不点击")
            : outcomes.contains(Outcome::PageUnreadable)
                ? QStringLiteral("连续2个商品点击后商品页无法读取")
                : QStringLiteral("连续2次点击申请失败");
        QVERIFY2(m_tip.text().startsWith(QStringLiteral("<font size=5 color=white>") + cause +
                                         QStringLiteral(",") + what +
                                         QStringLiteral("已暂停,点击继续按钮继续 (")),
                 qPrintable(m_tip.text()));
        QTRY_VERIFY(!m_notifications.bodies().filter(cause).isEmpty());
    }
    run.end(QStringLiteral("stopped"), QStringLiteral("结束"));
    QVERIFY(m_desktop->globalKeys().isEmpty());
}

void TestRunControl::beforeClick_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("why");
    QTest::newRow("running") << State::Running << false << false << QString() << QString();
    QTest::newRow("without a run") << State::Idle << false << false << QString() << QString();
    QTest::newRow("stopping") << State::Stopping << false << true
                              << QStringLiteral("stopped_by_user")
                              << QStringLiteral("用户停止,未申请");
    QTest::newRow("pausing") << State::Pausing << false << true << QStringLiteral("stopped_by_user")
                             << QStringLiteral("用户暂停,未申请");
    QTest::newRow("page replaced") << State::Running << true << true << QStringLiteral("skipped")
                                   << QStringLiteral("商品页已被其他页面替换,未申请");
    QTest::newRow("page replaced without a run")
        << State::Idle << true << true << QStringLiteral("skipped")
        << QStringLiteral("商品页已被其他页面替换,未申请");
    // The user's stop says more than the page that came meanwhile.
    QTest::newRow("stopping, page replaced")
        << State::Stopping << true << true << QStringLiteral("stopped_by_user")
        << QStringLiteral("用户停止,未申请");
}

// Whether a request whose answer is written may still be clicked, and the entry of one that
// may not.
void TestRunControl::beforeClick()
{
    QFETCH(State, state);
    QFETCH(bool, replaced);
    QFETCH(bool, cancel);
    QFETCH(QString, outcome);
    QFETCH(QString, why);
    const CRunControl::BeforeClick check = CRunControl::beforeClick(state, replaced);
    QCOMPARE(check.cancel, cancel);
    if (!cancel)
        return;
    QCOMPARE(CJournal::outcomeKey(check.outcome), outcome);
    QCOMPARE(check.why, why);
}

// A database that refuses every write (a full disk): the run still counts its own items, its
// end says the real counts, and the refusal stays on the tip line until a write goes through.
void TestRunControl::refusedWritesKeepTheRunsCounts()
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec(QStringLiteral("pragma query_only=1")));
    auto writable = qScopeGuard(
        [] { QSqlQuery(CAppState::ms_db).exec(QStringLiteral("pragma query_only=0")); });
    // Items of another run and of F2 meanwhile are not this run's.
    CRunControl other(CJournal::Page::Replay, QStringLiteral("多账户同步"), m_page.get());
    other.begin();
    CRunControl run(CJournal::Page::Random, QStringLiteral("随机试用"), m_page.get());
    run.begin();
    QCOMPARE(run.runId(), qint64(0));
    run.record(Outcome::Applied, QStringLiteral("试用品"), QStringLiteral("http://shop.example/1"),
               QString());
    other.record(Outcome::Failed, QStringLiteral("试用品"), QStringLiteral("http://shop.example/2"),
                 QString());
    CRunControl::recordWithoutRun(CJournal::Page::Manual, Outcome::Applied,
                                  QStringLiteral("试用品"), QStringLiteral("http://shop.example/3"),
                                  QString(), {}, m_page.get());
    const int application =
        run.beginApplication(QStringLiteral("试用品"), QStringLiteral("http://shop.example/4"));
    run.complete(application, Outcome::Applied, QString(), {}, true);
    run.end(QStringLiteral("stopped"), QStringLiteral("用户停止"));
    QVERIFY2(
        m_tip.text().startsWith(tipText(QStringLiteral("用户停止 (成功 2 失败 0 跳过 0)")) +
                                QStringLiteral(" <font size=5 color=white>记录未能写入数据库:")),
        qPrintable(m_tip.text()));
    other.end(QStringLiteral("stopped"), QStringLiteral("用户停止"));
    QVERIFY2(m_tip.text().startsWith(tipText(QStringLiteral("用户停止 (成功 0 失败 1 跳过 0)"))),
             qPrintable(m_tip.text()));

    // Written again, the warning goes with the next text.
    writable.dismiss();
    QVERIFY(query.exec(QStringLiteral("pragma query_only=0")));
    CRunControl after(CJournal::Page::Random, QStringLiteral("随机试用"), m_page.get());
    after.begin();
    QVERIFY(after.runId() > 0);
    after.end(QStringLiteral("stopped"), QStringLiteral("用户停止"));
    QCOMPARE(m_tip.text(), tipText(QStringLiteral("用户停止 (成功 0 失败 0 跳过 0)")));
}

// Quitting with a run active (its close button, the session's end) leaves the run ended when
// the program went, not open until the next start guesses its end.
void TestRunControl::quittingEndsTheRunAtItsTime()
{
    const QDateTime started(QDate(2026, 12, 18), QTime(23, 0));
    const auto clock = qScopeGuard([] { CClock::shiftTo({}); });
    CClock::shiftTo(started);
    CRunControl run(CJournal::Page::Random, QStringLiteral("随机试用"), m_page.get());
    run.begin();
    run.record(Outcome::Applied, QStringLiteral("试用品"), QStringLiteral("http://shop.example/q1"),
               QString());
    run.requestPause();
    run.paused();
    const QStringList holds = m_desktop->events();
    CClock::shiftTo(started.addSecs(7200));
    run.endForQuit();
    QCOMPARE(run.state(), State::Idle);
    const CJournal::Run record = CJournal::run(run.runId());
    QCOMPARE(record.how, QStringLiteral("stopped"));
    QCOMPARE(record.why, QStringLiteral("程序退出"));
    QVERIFY2(qAbs(record.end.secsTo(started.addSecs(7200))) <= 5,
             qPrintable(record.end.toString()));
    // The stop key it kept while paused is let go.
    QCOMPARE(m_desktop->events().mid(holds.size()).filter(QStringLiteral("key off ")).size(), 1);
    run.endForQuit();
    QCOMPARE(CJournal::run(run.runId()).why, QStringLiteral("程序退出"));
}

// While a run is active a line beside its buttons says where it is, its counts and how long it
// has run; the shop's titles in it are plain text; without a run it is empty.
void TestRunControl::statusLineSaysWhereAndHowLong()
{
    const QDateTime started(QDate(2026, 12, 18), QTime(22, 0));
    const auto clock = qScopeGuard([] { CClock::shiftTo({}); });
    CClock::shiftTo(started);
    QLabel line;
    CRunControl run(CJournal::Page::Random, QStringLiteral("随机试用"), m_page.get());
    run.setStatusLabel(&line);
    QCOMPARE(line.text(), QString());
    QCOMPARE(run.statusText(), QString());
    run.begin();
    run.setPlace(QStringLiteral("种类 茶叶 · 列表第2页 · 正在申请:<b>新茶</b>"));
    run.record(Outcome::Applied, QStringLiteral("试用品"), QStringLiteral("http://shop.example/s1"),
               QString());
    run.record(Outcome::Failed, QStringLiteral("试用品"), QStringLiteral("http://shop.example/s2"),
               QString());
    // Half a second more: the run began a moment after the clock was set.
    CClock::shiftTo(started.addMSecs(3725500));
    const QString expected = QStringLiteral(
        "种类 茶叶 · 列表第2页 · 正在申请:<b>新茶</b> · 成功 1 失败 1 跳过 0 · 已运行01:02:05");
    QCOMPARE(run.statusText(), expected);
    // Renewed by the second (a second or two later by now).
    QTRY_VERIFY_WITH_TIMEOUT(line.text().startsWith(expected.chopped(1)), 5000);
    QCOMPARE(line.textFormat(), Qt::PlainText);
    QCOMPARE(line.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(line.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    run.end(QStringLiteral("stopped"), QStringLiteral("用户停止"));
    QCOMPARE(line.text(), QString());
}

KELMORA_BROWSER_TEST_MAIN(TestRunControl)
#include "TestRunControl.moc"
