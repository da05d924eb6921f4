#include "CAppState.h"
#include "CCommonFun.h"
#include "CDataBase.h"
#include "CFakeNotifications.h"
#include "CFaultyShop.h"
#include "CGaoJiFunDlg.h"
#include "CJournal.h"
#include "CMouseMove.h"
#include "CRunControl.h"
#include "CShopSim.h"
#include "CShouSWdg.h"
#include "CSubmission.h"
#include "CWebFrame.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineView>
#include <QWindow>

#include <memory>
#include <unistd.h>

namespace {
QStringList g_log;

void collectLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_log.append(message);
    // Kept on the error output too, so a failing run shows what the page did.
    fprintf(stderr, "%s\n", qPrintable(message));
}

const QString kAppliedLine =
    QStringLiteral("此页面已经提交过申请啦 人获得该试用品 申请已结束，名单审核中，因此退出");
const QString kNotFoundLine = QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条");
const QString kNotFoundTip =
    QStringLiteral("<font color=white size=5>抱歉，软件未找到答案，自己查看下吧</font>");
const QString kDetailsTip =
    QStringLiteral("<font size=5 color=white>获取失败,需手动填写个人信息才可申请</font>");

int scalar(const QString &sql)
{
    QSqlQuery query(CAppState::ms_db);
    query.exec(sql);
    return query.next() ? query.value(0).toInt() : -1;
}

void addHistory(const QString &title, const QString &url, const QString &account,
                const QString &day, const QString &state)
{
    QSqlQuery query(CAppState::ms_db);
    query.prepare(QStringLiteral("insert into tbUser (mname,murl,muser,mdate,mstate) "
                                 "values (?,?,?,?,?)"));
    for (const QString &value : {title, url, account, day, state})
        query.addBindValue(value);
    QVERIFY(query.exec());
}

// Waits in a real event loop (the browser engine delivers its answers to nested waits only
// from one) until the condition holds or the time is up.
bool spin(const std::function<bool()> &condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    if (!condition())
        loop.exec();
    return condition();
}

// Runs the action and answers the text of the message box it shows (closed at once); empty
// when it shows none.
QString messageOf(const std::function<void()> &action)
{
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->done(0);
        }
    });
    poll.start(20);
    action();
    return text;
}
} // namespace

// Receives what the program would open in the system browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// The manual page against the local shop in a real browser, with a stand-in for the click
// driver that presses the page's buttons by script; the find dialog; the multi-account tab.
class TestShouSWdg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loginLeadsToTrialHome();
    void decisionsAfterLoad_data();
    void decisionsAfterLoad();
    void replayPassesOverAndVisitsRepeats();
    void failedClicksCountAndOpenSettings();
    void f2TwiceAppliesOnce();
    void resultRecordedForItsItem();
    void replayGoesOnPastFaults();
    void replayMissesOpenSettingsAtTheEnd();
    void replayStopLeavesNoFalseRecord_data();
    void replayStopLeavesNoFalseRecord();
    void replayPauseResumesWithTheNextAddress();
    void replayStopKeyWhilePaused();
    void replayGoesOnAfterLateAnswer_data();
    void replayGoesOnAfterLateAnswer();
    void successSeenWhilePausingIsTheShops();
    void stopOrPauseBeforeFirstClickClicksNothing_data();
    void stopOrPauseBeforeFirstClickClicksNothing();
    void replayPausesItselfWhenNotClicked_data();
    void replayPausesItselfWhenNotClicked();
    void keyRefusedButtonsStillWork();
    void f2RecordsEntries();

    void findTarget_data();
    void findTarget();
    void findBlanksDoNothing();
    void findAddressLoads();
    void findKeywordWithApostropheNewestField();

    void gaoJiChoices();
    void gaoJiShowsKeepOneModel();
    void gaoJiSync_data();
    void gaoJiSync();
    void gaoJiDeleteAndDoubleClick();
    void gaoJiOpensOnlyWebPages_data();
    void gaoJiOpensOnlyWebPages();
    void gaoJiTutorial();

private:
    // Loads the address and waits until the page's load handler is through.
    bool load(const QUrl &url);
    // The click driver's stand-in: presses the item's buttons, waits for the shop to get the
    // application, then reports m_clickResult.
    void fakeClicks();
    int detailVisits(const QString &id) const;
    // Open items nobody applied for yet (answer page 101), their addresses.
    QStringList freshItems(int count);
    // The items of the shop's applications since `from`, in order.
    QStringList appliedSince(int from) const;
    // The run's entries as "outcome item-id".
    static QStringList runEntries(qint64 runId);

    QTemporaryDir m_dir;
    std::unique_ptr<CFaultyShop> m_sim;
    CFakeNotifications m_notifications;
    // Records the screen holds of the replay.
    CFakeDesktopServices *m_desktop = nullptr;
    // How long the click driver's stand-in takes to answer once the shop has the application.
    int m_answerDelayMs = 0;
    std::unique_ptr<CShouSWdg> m_page;
    QLabel m_count;
    QLabel m_tip;
    bool m_clickResult = true;
    // The pictures the stand-in reports it measured in its sequence; why it clicked nothing,
    // when it is to click nothing.
    QStringList m_reportedPictures;
    QString m_notClicked;
    // The stand-in keeps its next answer here instead of giving it (an answer long overdue).
    bool m_holdAnswer = false;
    std::function<void()> m_heldAnswer;
    // Runs once, inside the next front check (while the page waits to click).
    std::function<void()> m_onFrontCheck;
    int m_frontChecks = 0;
    bool m_frontRefused = false;
    int m_freshItems = 0;
    int m_settingsOpened = 0;
};

bool TestShouSWdg::load(const QUrl &url)
{
    QSignalSpy finished(m_page->webView(), &QWebEngineView::loadFinished);
    m_page->webView()->setUrl(url);
    return finished.wait(30000);
}

int TestShouSWdg::detailVisits(const QString &id) const
{
    return int(m_sim->requests().count(QStringLiteral("/detail.htm?id=") + id));
}

void TestShouSWdg::fakeClicks()
{
    QSignalSpy received(m_sim.get(), &CShopSim::applicationReceived);
    CWebFrame frame(m_page->webView()->page());
    const QString notClicked = m_notClicked;
    // A failed sequence opened the form and missed the submit button: the shop gets nothing.
    // A sequence that never clicked did not even open the form.
    if (notClicked.isEmpty())
        frame.runScript(QStringLiteral("document.getElementById('J_FreeApply').click();") +
                        (m_clickResult
                             ? QStringLiteral("document.getElementById('J_Submit').click();")
                             : QString()));
    const bool result = m_clickResult && notClicked.isEmpty();
    if (result)
        received.wait(10000);
    const QStringList pictures = m_reportedPictures;
    // As the click driver does: its report of the sequence, then its answer.
    const auto answer = [this, result, pictures, notClicked] {
        m_page->slotSequenceReport(int(CAppState::ShownPage::Manual), pictures, notClicked);
        QMetaObject::invokeMethod(m_page.get(), "slotShouShenQFinish", Q_ARG(bool, result));
    };
    if (std::exchange(m_holdAnswer, false))
        m_heldAnswer = answer;
    else
        QTimer::singleShot(m_answerDelayMs, m_page.get(), answer);
}

QStringList TestShouSWdg::freshItems(int count)
{
    QStringList urls;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("r%1").arg(++m_freshItems);
        m_sim->addItem({id, QStringLiteral("同步品%1").arg(m_freshItems), CShopSim::ItemState::Open,
                        CShopSim::QuestionForm::Attribute, QStringLiteral("颜色"),
                        CShopSim::answerLink(QStringLiteral("101")), QString()});
        urls << m_sim->itemUrl(id).toString();
    }
    return urls;
}

QStringList TestShouSWdg::appliedSince(int from) const
{
    QStringList items;
    for (const CShopSim::Application &application : m_sim->applications().mid(from))
        items << application.itemId;
    return items;
}

QStringList TestShouSWdg::runEntries(qint64 runId)
{
    QStringList entries;
    for (const CJournal::Entry &entry : CJournal::entriesOfRun(runId))
        entries << CJournal::outcomeKey(entry.outcome) + QLatin1Char(' ') +
                       QUrlQuery(QUrl(entry.url)).queryItemValue(QStringLiteral("id"));
    return entries;
}

void TestShouSWdg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    QVERIFY(QDir().mkpath(m_dir.filePath("appdata")));
    QVERIFY(CDataBase::initDataBase());
    QVERIFY(CAppState::ms_db.databaseName().startsWith(m_dir.path()));

    QVERIFY(m_notifications.serve());
    auto desktop = std::make_unique<CFakeDesktopServices>();
    m_desktop = desktop.get();
    CDesktopServices::setInstance(std::move(desktop));
    m_sim = std::make_unique<CFaultyShop>();
    m_sim->addItem({QStringLiteral("30"), QStringLiteral("O'Neill 背包"), CShopSim::ItemState::Open,
                    CShopSim::QuestionForm::Attribute, QStringLiteral("颜色"),
                    CShopSim::answerLink(QStringLiteral("101")), QString()});
    QVERIFY(m_sim->start() != 0);
    CAppState::ms_tmallHost = m_sim->tmallHost();
    CAppState::ms_taobaoHost = m_sim->taobaoHost();
    CAppState::ms_loginUrl = m_sim->loginUrl().toString();
    CAppState::ms_shouUrl = m_sim->homeUrl().toString();
    CAppState::ms_autoLogin = 1;
    CAppState::ms_loginUser = QStringLiteral("buyer1");
    CAppState::ms_loginPasswd = QStringLiteral("pass1");
    CAppState::ms_todaySuccess = 5;

    qInstallMessageHandler(collectLog);
    m_page = std::make_unique<CShouSWdg>();
    QCOMPARE(CAppState::ms_successCount, 5);
    QCOMPARE(CAppState::ms_shouView, m_page->webView());
    m_page->setMainWindow(m_page.get(), QStringLiteral("title"), &m_count, &m_tip,
                          [this](const QString &, QLabel *, QWidget *) {
                              ++m_frontChecks;
                              if (const std::function<void()> hook =
                                      std::exchange(m_onFrontCheck, {}))
                                  hook();
                              return !m_frontRefused;
                          });
    connect(m_page.get(), &CShouSWdg::sigShouMoveMess, this, &TestShouSWdg::fakeClicks);
    connect(m_page.get(), &CShouSWdg::sigClickPositionsMissed, this,
            [this] { ++m_settingsOpened; });
    m_page->resize(1200, 800);
    m_page->show();
    QVERIFY(spin([this] { return m_page->windowHandle() && m_page->windowHandle()->isExposed(); },
                 10000));
}

void TestShouSWdg::init()
{
    g_log.clear();
    m_clickResult = true;
    m_answerDelayMs = 0;
    m_frontRefused = false;
    m_holdAnswer = false;
    m_onFrontCheck = {};
    CAppState::ms_pauseAfter = CAppState::kDefaultPauseAfter;
}

void TestShouSWdg::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    m_page.reset();
}

// The first page is the login page; the form is filled and sent, and the account page sends
// the view on to the trial home.
void TestShouSWdg::loginLeadsToTrialHome()
{
    const auto atHome = [this] {
        return m_page->homeUrl() == CAppState::ms_shouUrl &&
               m_page->webView()->url() == m_sim->homeUrl();
    };
    QVERIFY(spin([] { return g_log.contains(QStringLiteral("autologin")); }, 30000));
    QVERIFY2(spin(atHome, 30000), qPrintable(m_sim->requests().join(' ')));
    QCOMPARE(CAppState::ms_loginNick, QStringLiteral("buyer1"));
}

void TestShouSWdg::decisionsAfterLoad_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("absentLine");

    QTest::newRow("applied with the open marker too") << "12" << false << ""
                                                      << "" << kAppliedLine << "list";
    QTest::newRow("given out") << "13" << false << ""
                               << "" << kAppliedLine << "list";
    QTest::newRow("open with answer") << "1" << true << "红色"
                                      << ""
                                      << "" << kNotFoundLine;
    QTest::newRow("test drive needs personal details")
        << "16" << false << "" << kDetailsTip << "" << kNotFoundLine;
    QTest::newRow("no answer") << "10" << false << "" << kNotFoundTip << kNotFoundLine << "";
}

void TestShouSWdg::decisionsAfterLoad()
{
    QFETCH(QString, item);
    QFETCH(bool, ready);
    QFETCH(QString, answer);
    QFETCH(QString, tip);
    QFETCH(QString, logLine);
    QFETCH(QString, absentLine);

    m_tip.setText(QStringLiteral("before"));
    QVERIFY(load(m_sim->itemUrl(item)));
    QCOMPARE(m_page->answerButton()->isEnabled(), ready);
    if (ready)
        QCOMPARE(m_page->answer(), answer);
    if (!tip.isEmpty())
        QCOMPARE(m_tip.text(), tip);
    if (!logLine.isEmpty())
        QVERIFY2(g_log.contains(logLine), qPrintable(g_log.join('\n')));
    if (!absentLine.isEmpty()) {
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.startsWith(absentLine), qPrintable(line));
    }
    QCOMPARE(m_frontChecks, 0);
    QCOMPARE(m_page->isSync(), false);
}

// Applied and unanswerable items are passed over without counting; an address listed twice
// is visited twice; the replay ends idle.
void TestShouSWdg::replayPassesOverAndVisitsRepeats()
{
    const int applications = int(m_sim->applications().size());
    const int visits = detailVisits("1");
    const int rows = scalar("select count(*) from tbUser");
    const int successes = CAppState::ms_successCount;
    const QString one = m_sim->itemUrl("1").toString();
    const QStringList list = {m_sim->itemUrl("12").toString(), one, m_sim->itemUrl("16").toString(),
                              m_sim->itemUrl("10").toString(), one};
    const QString awake = QStringLiteral("awake on 多账户同步进行中");
    const qsizetype held = m_desktop->events().count(awake);
    m_page->slotShouReceiveUrlList(list);
    QVERIFY(m_page->isSync());
    // The screen is held awake for the replay, and let go when it ends.
    QCOMPARE(m_desktop->events().count(awake), held + 1);
    QVERIFY(m_desktop->events().last().startsWith(QStringLiteral("awake on")));
    QVERIFY(spin([this] { return !m_page->isSync() && m_page->urlList().isEmpty(); }, 90000));
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")).mid(held * 2),
             QStringList({awake, QStringLiteral("awake off 多账户同步进行中")}));

    QCOMPARE(detailVisits("1"), visits + 2);
    QCOMPARE(m_sim->applications().size(), applications + 1);
    QCOMPARE(m_sim->applications().last().itemId, QStringLiteral("1"));
    QCOMPARE(m_sim->applications().last().answer, QStringLiteral("红色"));
    QCOMPARE(m_sim->applications().last().account, QStringLiteral("buyer1"));
    QCOMPARE(CAppState::ms_successCount, successes + 1);
    QCOMPARE(m_count.text(),
             QStringLiteral("<font size=5>成功次数:%1 失败次数:0</font>").arg(successes + 1));
    QCOMPARE(scalar("select count(*) from tbUser"), rows + 1);
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where mname='纯棉T恤' and "
                                   "muser='buyer1' and mstate='申请成功'")),
             1);
    QCOMPARE(g_log.count(QStringLiteral("同步的网址:") + one), 2);
    QCOMPARE(m_page->webView()->url().toString(), one);
}

// F2 applies; a failed click sequence counts a failure, stores it, says the positions missed
// and sends the user to the settings.
void TestShouSWdg::failedClicksCountAndOpenSettings()
{
    QVERIFY(load(m_sim->itemUrl("2")));
    QVERIFY(m_page->answerButton()->isEnabled());
    m_clickResult = false;
    const qsizetype applications = m_sim->applications().size();
    const int failures = CAppState::ms_failCount;
    const int opened = m_settingsOpened;
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QTest::keyClick(m_page.get(), Qt::Key_F2);
    QVERIFY(spin([&] { return CAppState::ms_failCount == failures + 1; }, 15000));
    QCOMPARE(m_settingsOpened, opened + 1);
    QVERIFY(m_tip.text().contains(QStringLiteral("重新设置按钮位置")));
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where mname='保温杯' and "
                                   "mstate='申请失败'")),
             1);
    // The answer was written; the item's page, checked after the failure, holds no application.
    CWebFrame frame(m_page->webView()->page());
    QCOMPARE(frame.runScript(QStringLiteral("document.getElementById('J_AnswerInput').value"))
                 .toString(),
             QStringLiteral("蓝色"));
    QVERIFY(g_log.contains(QStringLiteral("结果没有出现,商品页未显示申请:") +
                           m_sim->itemUrl("2").toString()));
    QCOMPARE(m_sim->applications().size(), applications);
}

// F2 pressed twice 0.3 s apart, and once more by the replay's own call, while the click
// driver works: the shop gets one application, the history one row, the count one more.
void TestShouSWdg::f2TwiceAppliesOnce()
{
    QVERIFY(load(m_sim->itemUrl("5")));
    QVERIFY(m_page->answerButton()->isEnabled());
    m_answerDelayMs = 1500;
    const int received = int(m_sim->applications().size());
    const int successes = CAppState::ms_successCount;
    const int requests = int(g_log.count(QStringLiteral("准备开始写答案")));
    QSignalSpy sequences(m_page.get(), &CShouSWdg::sigShouMoveMess);
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    QTest::keyClick(m_page.get(), Qt::Key_F2);
    QTest::qWait(300);
    QTest::keyClick(m_page.get(), Qt::Key_F2);
    m_page->slotAnswerButton();
    QVERIFY(spin([&] { return CAppState::ms_successCount == successes + 1; }, 15000));
    // A request begins with its answer written, at once (counted below): one began, so one
    // sequence is all there is, and the stand-in applies once per sequence: nothing is still
    // on its way.
    QCOMPARE(sequences.count(), 1);

    QCOMPARE(int(m_sim->applications().size()), received + 1);
    QCOMPARE(m_sim->applications().last().itemId, QStringLiteral("5"));
    QCOMPARE(g_log.count(QStringLiteral("准备开始写答案")), requests + 1);
    QVERIFY(g_log.contains(QStringLiteral("上一次申请还没有结束,不再重复申请")));
    QCOMPARE(CAppState::ms_successCount, successes + 1);
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where mname='运动鞋'")), 1);
    // Applied for: no second application for the item by hand either.
    QVERIFY(!m_page->answerButton()->isEnabled());
}

// The result comes while the page shows another item: it belongs to the item the sequence
// was started for.
void TestShouSWdg::resultRecordedForItsItem()
{
    QVERIFY(load(m_sim->itemUrl("7")));
    QVERIFY(m_page->answerButton()->isEnabled());
    m_answerDelayMs = 3000;
    const int successes = CAppState::ms_successCount;
    m_page->slotAnswerButton();
    QCOMPARE(m_sim->applications().last().itemId, QStringLiteral("7"));
    QVERIFY(load(m_sim->itemUrl("4")));
    QCOMPARE(m_page->title(), QStringLiteral("龙井茶叶"));
    QVERIFY(spin([&] { return CAppState::ms_successCount == successes + 1; }, 15000));

    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec(QStringLiteral("select mname, murl, mstate from tbUser where mname in "
                                      "('连衣裙', '龙井茶叶')")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("连衣裙"));
    QCOMPARE(query.value(1).toString(), m_sim->itemUrl("7").toString());
    QCOMPARE(query.value(2).toString(), QStringLiteral("申请成功"));
    QVERIFY(!query.next());
    // The item shown now is still to be applied for.
    QVERIFY(m_page->answerButton()->isEnabled());
}

// A replay against a misbehaving shop: an address that cannot be reached is tried again and
// passed over, an error answer and a page that is no item page are loaded again, a lost
// session logs in again and goes on with the same address; the end is told on the tip line
// and by a desktop notification.
void TestShouSWdg::replayGoesOnPastFaults()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/detail.htm?id=1").arg(closed.serverPort());
    closed.close();
    m_sim->addFault(QStringLiteral("/detail.htm?id=3"), CFaultyShop::Fault::ServerError);
    m_sim->addFault(QStringLiteral("/detail.htm?id=4"), CFaultyShop::Fault::Popup);
    m_sim->addFault(QStringLiteral("/detail.htm?id=8"), CFaultyShop::Fault::LoginRedirect);
    const int received = int(m_sim->applications().size());
    const int notified = int(m_notifications.shown().size());

    m_page->slotShouReceiveUrlList({unreachable, m_sim->itemUrl("3").toString(),
                                    m_sim->itemUrl("4").toString(),
                                    m_sim->itemUrl("8").toString()});
    QVERIFY2(spin([this] { return !m_page->isSync() && m_page->urlList().isEmpty(); }, 90000),
             qPrintable(g_log.join('\n')));

    QStringList applied;
    for (const CShopSim::Application &application : m_sim->applications().mid(received))
        applied << application.itemId;
    QCOMPARE(applied, QStringList({"3", "4", "8"}));
    QCOMPARE(m_sim->faultsServed(), 3);
    QCOMPARE(g_log.count(QStringLiteral("同步的网址:") + unreachable), 1);
    QCOMPARE(g_log.count(QStringLiteral("页面加载失败,跳过:") + unreachable), 1);
    QVERIFY(g_log.contains(QStringLiteral("页面加载失败,第1次重新加载:") +
                           m_sim->itemUrl("3").toString()));
    QVERIFY(g_log.contains(QStringLiteral("页面不是试用商品页,第1次重新加载:") +
                           m_sim->itemUrl("4").toString()));
    QVERIFY(g_log.contains(QStringLiteral("登录已失效,重新登录后继续同步")));
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where mname in "
                                   "('羊毛围巾', '龙井茶叶', '台灯') and mstate='申请成功'")),
             3);
    // The end says what happened: the unreachable address and the lost login were skipped.
    const QString end = QStringLiteral("多账户同步已完成 (成功 3 失败 0 跳过 2)");
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>%1</font>").arg(end));
    QTRY_COMPARE(m_notifications.shown().size(), notified + 1);
    QCOMPARE(m_notifications.shown().last().body, end);
    QCOMPARE(m_notifications.shown().last().actions.value(1), QStringLiteral("查看运行记录"));
    // Every address has its entry, in the order the replay met them.
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(runEntries(run),
             QStringList({"load_failed 1", "applied 3", "applied 4", "login_lost 8", "applied 8"}));
    QCOMPARE(CJournal::run(run).how, QStringLiteral("completed"));
    QCOMPARE(CJournal::entriesOfRun(run).first().page, CJournal::Page::Replay);
    QCOMPARE(CJournal::entriesOfRun(run).first().account, QStringLiteral("buyer1"));
    // The notification's button asks for the run's record.
    QSignalSpy showRun(m_page.get(), &CShouSWdg::sigShowRun);
    m_notifications.invoke(m_notifications.shown().last().id,
                           m_notifications.shown().last().actions.value(0));
    QVERIFY(showRun.wait(5000));
    QCOMPARE(showRun.first().first().toLongLong(), run);
}

// Missed click sequences during a replay: the settings dialog would cover the page and make
// every later item miss too, so it opens once, when the replay has ended.
void TestShouSWdg::replayMissesOpenSettingsAtTheEnd()
{
    m_clickResult = false;
    // What the click driver measured in the sequence, beside a picture an earlier sequence
    // left, which is not this one's.
    const QString pictures = CCommonFun::programDataFolder() + QStringLiteral("/image");
    QVERIFY(QDir().mkpath(pictures));
    QImage measured(8, 8, QImage::Format_RGB32);
    measured.fill(Qt::red);
    QVERIFY(measured.save(pictures + QStringLiteral("/shenqsize.png")));
    QVERIFY(measured.save(pictures + QStringLiteral("/mainsize.png")));
    m_reportedPictures = {pictures + QStringLiteral("/shenqsize.png")};
    const auto unreport = qScopeGuard([this] { m_reportedPictures.clear(); });
    const int failures = CAppState::ms_failCount;
    QStringList openedWhile;
    const QMetaObject::Connection watch =
        connect(m_page.get(), &CShouSWdg::sigClickPositionsMissed, this, [this, &openedWhile] {
            openedWhile << (m_page->isSync() ? QStringLiteral("replay") : QStringLiteral("end"));
        });
    // The same item twice: a replay visits repeats, and a miss applies for nothing.
    const QString item = m_sim->itemUrl("2").toString();
    m_page->slotShouReceiveUrlList({item, item});
    QVERIFY2(spin([this] { return !m_page->isSync() && m_page->urlList().isEmpty(); }, 90000),
             qPrintable(g_log.join('\n')));
    disconnect(watch);

    QCOMPARE(CAppState::ms_failCount, failures + 2);
    QCOMPARE(openedWhile, QStringList{QStringLiteral("end")});
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>多账户同步已完成 (成功 0 失败 "
                                          "2 跳过 0)</font>"));
    // A failed sequence's entry keeps what the click driver measured in it, and nothing else.
    const QList<CJournal::Entry> failed = CJournal::entriesOfRun(m_page->runControl()->runId());
    QCOMPARE(failed.size(), 2);
    for (const CJournal::Entry &entry : failed) {
        QCOMPARE(entry.outcome, CJournal::Outcome::Failed);
        QCOMPARE(entry.pictures, QStringList{QStringLiteral("%1-shenqsize.png").arg(entry.id)});
        QVERIFY(
            QFile::exists(CJournal::pictureFolder() + QLatin1Char('/') + entry.pictures.first()));
    }

    // A replay without a miss opens nothing.
    m_clickResult = true;
    openedWhile.clear();
    const QMetaObject::Connection again =
        connect(m_page.get(), &CShouSWdg::sigClickPositionsMissed, this,
                [&openedWhile] { openedWhile << QStringLiteral("opened"); });
    m_page->slotShouReceiveUrlList({item});
    QVERIFY(spin([this] { return !m_page->isSync() && m_page->urlList().isEmpty(); }, 90000));
    disconnect(again);
    QCOMPARE(m_sim->applications().last().itemId, QStringLiteral("2"));
    QCOMPARE(openedWhile, QStringList());
}

// The manual page's F2 results and its refusals are entries of the manual page, outside any
// run.
void TestShouSWdg::f2RecordsEntries()
{
    const QString item = freshItems(1).first();
    const QString id = QUrlQuery(QUrl(item)).queryItemValue(QStringLiteral("id"));
    QVERIFY(load(QUrl(item)));
    QVERIFY(m_page->answerButton()->isEnabled());
    m_frontRefused = true;
    m_page->slotAnswerButton();
    m_frontRefused = false;
    const int successes = CAppState::ms_successCount;
    m_page->slotAnswerButton();
    QVERIFY(spin([&] { return CAppState::ms_successCount == successes + 1; }, 15000));

    QStringList entries;
    for (const CJournal::Entry &entry : CJournal::entries(QDate::currentDate())) {
        if (entry.url != item)
            continue;
        QCOMPARE(entry.page, CJournal::Page::Manual);
        QCOMPARE(entry.runId, qint64(0));
        entries << CJournal::outcomeKey(entry.outcome) + QLatin1Char(' ') + entry.title;
    }
    const QString title = QStringLiteral("同步品%1").arg(m_freshItems);
    QCOMPARE(entries, QStringList({"not_in_front " + title, "applied " + title}));
    QCOMPARE(appliedSince(int(m_sim->applications().size()) - 1), QStringList{id});
}

void TestShouSWdg::replayStopLeavesNoFalseRecord_data()
{
    QTest::addColumn<bool>("underWay");
    QTest::newRow("a click sequence under way") << true;
    QTest::newRow("before the first click") << false;
}

// A stop never leaves a false record: a sequence under way is answered and recorded, then the
// replay ends; otherwise it ends before its next click. The shop and the history agree, the
// global key is let go and the end says it was the user.
void TestShouSWdg::replayStopLeavesNoFalseRecord()
{
    QFETCH(bool, underWay);
    const QStringList items = freshItems(3);
    const int received = int(m_sim->applications().size());
    const int notified = int(m_notifications.shown().size());
    const QKeySequence stopKey(QStringLiteral("Ctrl+Alt+S"));
    m_answerDelayMs = 1500;
    // Pressed once the first sequence has begun: after the stand-in's request.
    const QMetaObject::Connection press =
        connect(m_page.get(), &CShouSWdg::sigShouMoveMess, this, [this, stopKey] {
            QVERIFY(m_desktop->pressGlobalKey(stopKey));
            // It waits for the sequence's answer.
            QCOMPARE(m_page->stopButton()->text(), QStringLiteral("正在停止..."));
        });

    // What the tip line says at the end; the page goes on showing what it loads.
    QString tipAtEnd;
    const QMetaObject::Connection ending =
        connect(m_page->runControl(), &CRunControl::stateChanged, this, [this, &tipAtEnd] {
            if (!m_page->runControl()->isActive())
                tipAtEnd = m_tip.text();
        });
    m_page->slotShouReceiveUrlList(items);
    QVERIFY(m_page->stopButton()->isVisible());
    QCOMPARE(m_page->stopButton()->text(), QStringLiteral("停止 (Ctrl+Alt+S)"));
    QVERIFY(m_page->stopButton()->toolTip().contains(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(m_desktop->globalKeys().contains(QStringLiteral("Ctrl+Alt+S")));
    if (!underWay)
        QVERIFY(m_desktop->pressGlobalKey(stopKey));
    QVERIFY2(spin([this] { return !m_page->runControl()->isActive(); }, 60000),
             qPrintable(g_log.join('\n')));
    disconnect(press);
    disconnect(ending);
    // A page still loading or looking up its answer applies for nothing by itself.
    QTest::qWait(3000);

    const QString first = QUrlQuery(QUrl(items.first())).queryItemValue(QStringLiteral("id"));
    const QStringList applied = underWay ? QStringList{first} : QStringList();
    QCOMPARE(appliedSince(received), applied);
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where mname like '同步品%' and "
                                   "murl in ('%1','%2','%3')")
                        .arg(items.at(0), items.at(1), items.at(2))),
             int(applied.size()));
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(runEntries(run), QStringList{(underWay ? QStringLiteral("applied ")
                                                    : QStringLiteral("stopped_by_user ")) +
                                          first});
    QCOMPARE(CJournal::run(run).how, QStringLiteral("stopped"));
    const QString end = QStringLiteral("用户停止了多账户同步 (成功 %1 失败 0 跳过 %2)")
                            .arg(applied.size())
                            .arg(underWay ? 0 : 1);
    QCOMPARE(tipAtEnd, QStringLiteral("<font size=5 color=white>%1</font>").arg(end));
    QTRY_VERIFY(m_notifications.bodies().mid(notified).contains(end));
    QVERIFY(m_desktop->globalKeys().isEmpty());
    QVERIFY(!m_page->stopButton()->isVisible());
    QVERIFY(!m_page->isSync());
    QVERIFY(m_page->urlList().isEmpty());
}

// A pause holds after the current item and lets the screen go; resumed, the
// replay goes on with the next address, in the same run.
void TestShouSWdg::replayPauseResumesWithTheNextAddress()
{
    const QStringList items = freshItems(3);
    const int received = int(m_sim->applications().size());
    m_answerDelayMs = 500;
    const QMetaObject::Connection pause = connect(
        m_page.get(), &CShouSWdg::sigShouMoveMess, this, [this] { m_page->pauseButton()->click(); },
        Qt::SingleShotConnection);
    m_page->slotShouReceiveUrlList(items);
    QCOMPARE(m_page->pauseButton()->text(), QStringLiteral("暂停"));
    QVERIFY2(
        spin([this] { return m_page->runControl()->state() == CRunControl::State::Paused; }, 60000),
        qPrintable(g_log.join('\n')));
    Q_UNUSED(pause);
    QCOMPARE(m_page->urlList(), items.mid(1));
    QCOMPARE(m_page->pauseButton()->text(), QStringLiteral("继续"));
    // The screen may sleep; the stop key stays, and the button says it works while paused.
    QCOMPARE(m_desktop->globalKeys(), QStringList(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY2(m_page->stopButton()->toolTip().contains(QStringLiteral("暂停时也可以")),
             qPrintable(m_page->stopButton()->toolTip()));
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")).last(),
             QStringLiteral("awake off 多账户同步进行中"));
    QVERIFY(m_tip.text().contains(QStringLiteral("多账户同步已暂停,点击继续按钮继续 (成功 1 失败 0 "
                                                 "跳过 0)")));
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(CJournal::run(run).how, QStringLiteral("paused"));
    // Nothing moves while it is paused.
    const QString second = QUrlQuery(QUrl(items.at(1))).queryItemValue(QStringLiteral("id"));
    QTest::qWait(1500);
    QCOMPARE(detailVisits(second), 0);

    m_page->pauseButton()->click();
    QVERIFY(m_desktop->globalKeys().contains(QStringLiteral("Ctrl+Alt+S")));
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")).last(),
             QStringLiteral("awake on 多账户同步进行中"));
    QVERIFY2(spin([this] { return !m_page->runControl()->isActive(); }, 60000),
             qPrintable(g_log.join('\n')));
    QStringList ids;
    for (const QString &item : items)
        ids << QUrlQuery(QUrl(item)).queryItemValue(QStringLiteral("id"));
    QCOMPARE(appliedSince(received), ids);
    QCOMPARE(m_page->runControl()->runId(), run);
    QCOMPARE(runEntries(run),
             QStringList({"applied " + ids.at(0), "applied " + ids.at(1), "applied " + ids.at(2)}));
    QCOMPARE(CJournal::run(run).how, QStringLiteral("completed"));
}

void TestShouSWdg::replayGoesOnAfterLateAnswer_data()
{
    // Whether the shop took the application the late answer calls a success: the replay has
    // shown other pages since, so the screen's word is checked against the shop's.
    QTest::addColumn<bool>("shopHasIt");
    QTest::newRow("the shop has the application") << true;
    QTest::newRow("the shop never got it") << false;
}

// An answer that comes long after its deadline never holds the replay: the items met while it
// still waits are passed over and the replay ends; a new replay is refused while it waits, and
// the late answer, when it comes, is recorded for its own item in its own run, as the shop's
// record has it.
void TestShouSWdg::replayGoesOnAfterLateAnswer()
{
    QFETCH(bool, shopHasIt);
    const int pauseMs = CMouseMove::pauseMs();
    const int clickTimeoutMs = CAppState::ms_clickTimeoutMs;
    const auto restore = qScopeGuard([pauseMs, clickTimeoutMs] {
        CMouseMove::setPauseMs(pauseMs);
        CAppState::ms_clickTimeoutMs = clickTimeoutMs;
    });
    // A deadline of a second.
    CMouseMove::setPauseMs(20);
    CAppState::ms_clickTimeoutMs = 1000;
    const QStringList items = freshItems(3);
    QStringList ids;
    for (const QString &item : items)
        ids << QUrlQuery(QUrl(item)).queryItemValue(QStringLiteral("id"));
    const int received = int(m_sim->applications().size());
    m_holdAnswer = true;
    // Every application lost on its way to the shop, for this replay.
    const auto shopTakesAgain = qScopeGuard([this] { m_sim->setFaults(0, 0); });
    if (!shopHasIt)
        m_sim->setFaults(100, 1, {CShopSim::Fault::Dropped});
    m_page->slotShouReceiveUrlList(items);
    QVERIFY2(spin([this] { return !m_page->runControl()->isActive(); }, 60000),
             qPrintable(g_log.join('\n')));
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(runEntries(run), QStringList({"result_never_shown " + ids.at(0),
                                           "skipped " + ids.at(1), "skipped " + ids.at(2)}));
    QCOMPARE(CJournal::run(run).how, QStringLiteral("completed"));
    QVERIFY(m_heldAnswer);

    const QStringList more = freshItems(1);
    m_page->slotShouReceiveUrlList(more);
    QVERIFY(!m_page->runControl()->isActive());
    QCOMPARE(m_page->runControl()->runId(), run);
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>上一次申请还没有结束,"
                                          "请等它结束后再开始多账户同步</font>"));

    const int successes = CAppState::ms_successCount;
    const int failures = CAppState::ms_failCount;
    std::exchange(m_heldAnswer, {})();
    QTRY_COMPARE(runEntries(run).size(), 4);
    QCOMPARE(runEntries(run).last(), (shopHasIt ? "applied " : "failed ") + ids.at(0));
    // The item counts once, by its last outcome: a success no longer a failure, or the failure
    // the shop's record shows. The journal keeps the deadline's entry, replaced.
    QVERIFY(CJournal::entriesOfRun(run).first().superseded);
    const QString totals =
        shopHasIt ? QStringLiteral("成功 1 失败 0 跳过 2") : QStringLiteral("成功 0 失败 1 跳过 2");
    QCOMPARE(CJournal::totalsOfRun(run).text(), totals);
    QCOMPARE(m_page->runControl()->totals().text(), totals);
    const int successesNow = shopHasIt ? successes + 1 : successes;
    const int failuresNow = shopHasIt ? failures - 1 : failures;
    QCOMPARE(CAppState::ms_successCount, successesNow);
    QCOMPARE(CAppState::ms_failCount, failuresNow);
    QCOMPARE(m_count.text(), QStringLiteral("<font size=5>成功次数:%1 失败次数:%2</font>")
                                 .arg(successesNow)
                                 .arg(failuresNow));
    // The replay had ended: its end is said again with the item's last outcome.
    QCOMPARE(m_tip.text(),
             QStringLiteral("<font size=5 color=white>多账户同步已完成 (%1)</font>").arg(totals));
    QCOMPARE(appliedSince(received), shopHasIt ? QStringList{ids.at(0)} : QStringList());
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where murl='%1' and "
                                   "mstate='申请成功'")
                        .arg(items.at(0))),
             shopHasIt ? 1 : 0);
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where murl in ('%1','%2')")
                        .arg(items.at(1), items.at(2))),
             0);
    QVERIFY(!m_page->runControl()->isActive());
}

// The pause button pressed while the driver waits for the result box changes the screen it
// watches (the button's text, the tip line): the success it then sees may be that change, so
// the shop's record decides. Here the shop never got the application.
void TestShouSWdg::successSeenWhilePausingIsTheShops()
{
    const QStringList items = freshItems(2);
    const QString id = QUrlQuery(QUrl(items.first())).queryItemValue(QStringLiteral("id"));
    const int received = int(m_sim->applications().size());
    m_holdAnswer = true;
    const auto shopTakesAgain = qScopeGuard([this] { m_sim->setFaults(0, 0); });
    m_sim->setFaults(100, 1, {CShopSim::Fault::Dropped});
    m_page->slotShouReceiveUrlList(items);
    QVERIFY2(spin([this] { return bool(m_heldAnswer); }, 60000), qPrintable(g_log.join('\n')));
    m_page->pauseButton()->click();
    std::exchange(m_heldAnswer, {})();
    QVERIFY(spin([this] { return m_page->runControl()->state() == CRunControl::State::Paused; },
                 60000));
    QCOMPARE(runEntries(m_page->runControl()->runId()), QStringList{"failed " + id});
    QCOMPARE(appliedSince(received), QStringList());
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where murl='%1' and "
                                   "mstate='申请成功'")
                        .arg(items.first())),
             0);
    m_page->stopButton()->click();
    QVERIFY(spin([this] { return !m_page->runControl()->isActive(); }, 30000));
}

void TestShouSWdg::stopOrPauseBeforeFirstClickClicksNothing_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("stop") << false;
    QTest::newRow("pause") << true;
}

// A stop or pause that comes after the answer is written, while the page makes sure it is in
// front, cancels the request: nothing is clicked and the item's entry says the user stopped
// it. Resumed, the replay applies for the same item.
void TestShouSWdg::stopOrPauseBeforeFirstClickClicksNothing()
{
    QFETCH(bool, pause);
    const QStringList items = freshItems(2);
    QStringList ids;
    for (const QString &item : items)
        ids << QUrlQuery(QUrl(item)).queryItemValue(QStringLiteral("id"));
    const int received = int(m_sim->applications().size());
    const int requests = int(g_log.count(QStringLiteral("准备开始写答案")));
    QSignalSpy clicks(m_page.get(), &CShouSWdg::sigShouMoveMess);
    m_onFrontCheck = [this, pause] {
        if (pause)
            m_page->pauseButton()->click();
        else
            QVERIFY(m_desktop->pressGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S"))));
    };
    m_page->slotShouReceiveUrlList(items);
    QVERIFY2(spin(
                 [this] {
                     return m_page->runControl()->state() == CRunControl::State::Idle ||
                            m_page->runControl()->state() == CRunControl::State::Paused;
                 },
                 60000),
             qPrintable(g_log.join('\n')));
    QCOMPARE(g_log.count(QStringLiteral("准备开始写答案")), requests + 1);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(appliedSince(received), QStringList());
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(runEntries(run), QStringList{"stopped_by_user " + ids.at(0)});
    QCOMPARE(CJournal::entriesOfRun(run).first().reason,
             pause ? QStringLiteral("用户暂停,未申请") : QStringLiteral("用户停止,未申请"));
    QCOMPARE(CJournal::run(run).how, pause ? QStringLiteral("paused") : QStringLiteral("stopped"));
    if (!pause) {
        QVERIFY(m_page->urlList().isEmpty());
        return;
    }
    m_page->pauseButton()->click();
    QVERIFY2(spin([this] { return !m_page->runControl()->isActive(); }, 60000),
             qPrintable(g_log.join('\n')));
    QCOMPARE(appliedSince(received), ids);
    QCOMPARE(runEntries(run), QStringList({"stopped_by_user " + ids.at(0), "applied " + ids.at(0),
                                           "applied " + ids.at(1)}));
}

// Items in a row that cannot be clicked because the program is not in front pause the replay,
// which says why on the tip line and in a notification; resumed, it goes on where it paused.
void TestShouSWdg::replayPausesItselfWhenNotClicked_data()
{
    QTest::addColumn<bool>("byDriver");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("cause");
    // The page's own front check refuses the clicks.
    QTest::newRow("not in front") << false << "not_in_front"
                                  << "连续2个商品因程序窗口不在最前而无法点击";
    // The driver's: its screen never held still, so it clicked nothing. No failed application.
    QTest::newRow("driver never clicked") << true << "not_clicked"
                                          << "连续2个商品没有点击:程序画面一直在变化,本次不点击";
}

// Items that were never clicked pause the replay with their cause, and are neither failed
// applications nor history rows; resumed, the replay goes on.
void TestShouSWdg::replayPausesItselfWhenNotClicked()
{
    QFETCH(bool, byDriver);
    QFETCH(QString, outcome);
    QFETCH(QString, cause);
    CAppState::ms_pauseAfter = 2;
    const QStringList items = freshItems(3);
    const int received = int(m_sim->applications().size());
    const int notified = int(m_notifications.shown().size());
    const int failures = CAppState::ms_failCount;
    m_frontRefused = !byDriver;
    if (byDriver)
        m_notClicked = QStringLiteral("程序画面一直在变化,本次不点击");
    const auto clickAgain = qScopeGuard([this] {
        m_frontRefused = false;
        m_notClicked.clear();
    });
    m_page->slotShouReceiveUrlList(items);
    QVERIFY2(
        spin([this] { return m_page->runControl()->state() == CRunControl::State::Paused; }, 60000),
        qPrintable(g_log.join('\n')));
    const QString why = cause + QStringLiteral(",多账户同步已暂停,点击继续按钮继续 "
                                               "(成功 0 失败 0 跳过 2)");
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
    QTRY_VERIFY(m_notifications.bodies().mid(notified).contains(why));
    QCOMPARE(m_page->urlList(), items.mid(2));
    QCOMPARE(CAppState::ms_failCount, failures);
    QCOMPARE(scalar(QStringLiteral("select count(*) from tbUser where murl in ('%1','%2')")
                        .arg(items.at(0), items.at(1))),
             0);

    m_frontRefused = false;
    m_notClicked.clear();
    m_page->pauseButton()->click();
    QVERIFY2(spin([this] { return !m_page->runControl()->isActive(); }, 60000),
             qPrintable(g_log.join('\n')));
    const QString last = QUrlQuery(QUrl(items.last())).queryItemValue(QStringLiteral("id"));
    QCOMPARE(appliedSince(received), QStringList{last});
    QStringList expected;
    for (const QString &item : items.mid(0, 2))
        expected << outcome + QLatin1Char(' ') +
                        QUrlQuery(QUrl(item)).queryItemValue(QStringLiteral("id"));
    expected << "applied " + last;
    QCOMPARE(runEntries(m_page->runControl()->runId()), expected);
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>多账户同步已完成 (成功 1 失败 "
                                          "0 跳过 2)</font>"));
}

// Without the global key (another program holds it, no X server), the buttons say so and
// still stop the replay.
void TestShouSWdg::keyRefusedButtonsStillWork()
{
    m_desktop->refuseGlobalKeys(QStringLiteral("已被其他程序占用"));
    const auto grant = qScopeGuard([this] { m_desktop->refuseGlobalKeys(QString()); });
    m_page->slotShouReceiveUrlList(freshItems(2));
    QCOMPARE(m_page->stopButton()->text(), QStringLiteral("停止"));
    QVERIFY2(m_page->stopButton()->toolTip().contains(
                 QStringLiteral("全局停止键 Ctrl+Alt+S 不可用(已被其他程序占用)")),
             qPrintable(m_page->stopButton()->toolTip()));
    QVERIFY(g_log.contains(QStringLiteral("全局停止键 Ctrl+Alt+S 不可用:已被其他程序占用")));
    QVERIFY(!m_desktop->pressGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S"))));
    QVERIFY(m_page->runControl()->isActive());
    m_page->stopButton()->click();
    QVERIFY(spin([this] { return !m_page->runControl()->isActive(); }, 60000));
    QCOMPARE(CJournal::run(m_page->runControl()->runId()).how, QStringLiteral("stopped"));
}

void TestShouSWdg::findTarget_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::addColumn<QString>("target");

    QTest::newRow("bare .com name") << "taobao.com" << true << "http://www.taobao.com";
    QTest::newRow("www. prefix") << "www.tmall.com" << true << "http://www.tmall.com";
    QTest::newRow("http:// unchanged") << "http://127.0.0.1/x" << true << "http://127.0.0.1/x";
    QTest::newRow("https:// unchanged") << "https://a.net/" << true << "https://a.net/";
    QTest::newRow("a slash makes an address") << "a/b" << true << "http://www.a/b";
    QTest::newRow(".net name") << "shop.net" << true << "http://www.shop.net";
    QTest::newRow("plain word") << "手机壳" << false << "";
    QTest::newRow("upper case marks do not count") << "SHOP.COM" << false << "";
}

void TestShouSWdg::findTarget()
{
    QFETCH(QString, text);
    QFETCH(bool, address);
    QFETCH(QString, target);
    QCOMPARE(CShouSWdg::isAddressText(text), address);
    if (address)
        QCOMPARE(CShouSWdg::completeAddress(text), target);
}

void TestShouSWdg::findBlanksDoNothing()
{
    const QUrl before = m_page->webView()->url();
    const auto pageRequests = [this] { return m_sim->requests().filter(QStringLiteral(".htm")); };
    const QStringList requests = pageRequests();
    m_page->slotFindKeyButton();
    m_page->findEdit()->setText(QStringLiteral("   "));
    m_page->slotStartFind();
    QTest::qWait(300);
    QCOMPARE(m_page->webView()->url(), before);
    QCOMPARE(pageRequests(), requests);
    QVERIFY(g_log.contains(QStringLiteral("点击关键字查找按钮")));
}

void TestShouSWdg::findAddressLoads()
{
    m_page->slotFindKeyButton();
    const QUrl target = m_sim->itemUrl("3");
    m_page->findEdit()->setText(QStringLiteral("  ") + target.toString());
    QSignalSpy finished(m_page->webView(), &QWebEngineView::loadFinished);
    m_page->slotStartFind();
    QVERIFY(finished.wait(30000));
    QCOMPARE(m_page->webView()->url(), target);
}

// OK in an older dialog searches with the newest dialog's text; the apostrophe reaches the
// site's search box as typed.
void TestShouSWdg::findKeywordWithApostropheNewestField()
{
    m_page->slotFindKeyButton();
    QLineEdit *older = m_page->findEdit();
    auto *olderDialog = qobject_cast<QDialog *>(older->window());
    QVERIFY(olderDialog);
    QCOMPARE(olderDialog->windowTitle(), QStringLiteral("查找"));
    QCOMPARE(olderDialog->size(), QSize(508, 105));
    older->setText(QStringLiteral("雨伞"));
    m_page->slotFindKeyButton();
    QVERIFY(m_page->findEdit() != older);
    m_page->findEdit()->setText(QStringLiteral("O'Neill"));

    olderDialog->findChild<QPushButton *>()->click();
    QVERIFY(
        spin([this] { return m_page->webView()->url().path() == QStringLiteral("/search.htm"); },
             30000));
    QVERIFY(olderDialog->isHidden());
    QSignalSpy settled(m_page->webView(), &QWebEngineView::loadFinished);
    settled.wait(2000);
    CWebFrame frame(m_page->webView()->page());
    QVERIFY(
        spin([&] { return frame.toHtml().contains(QStringLiteral("/detail.htm?id=30")); }, 10000));
    QCOMPARE(frame.runScript(QStringLiteral("document.getElementById('q').value")).toString(),
             QStringLiteral("O'Neill"));
}

void TestShouSWdg::gaoJiChoices()
{
    QSqlQuery(CAppState::ms_db).exec(QStringLiteral("delete from tbUser"));
    addHistory("A1", "http://127.0.0.1/a1", "buyerA", "2026-01-01", "申请成功");
    addHistory("A2", "http://127.0.0.1/a2", "buyerA", "2026-01-01", "申请失败");
    addHistory("A3", "http://127.0.0.1/a3", "buyerA", "2026-01-02", "申请成功");
    addHistory("B1", "http://127.0.0.1/b1", "buyer1", "2026-01-01", "申请成功");
    addHistory("Q1", "http://127.0.0.1/q1", "o'brien", "2026-01-01", "申请成功");
    addHistory("X1", "http://127.0.0.1/x1", "a&b", "2026-01-03", "申请成功");

    CGaoJiFunDlg dialog;
    QStringList users;
    for (int i = 0; i < dialog.userBox()->count(); ++i)
        users << dialog.userBox()->itemText(i);
    QStringList days;
    for (int i = 0; i < dialog.dateBox()->count(); ++i)
        days << dialog.dateBox()->itemText(i);
    QCOMPARE(users, QStringList({"请选择用户", "buyerA", "buyer1", "o'brien"}));
    QCOMPARE(days, QStringList({"请选择时间", "2026-01-01", "2026-01-02"}));
    QCOMPARE(dialog.model()->rowCount(), 0);
    QCOMPARE(dialog.successOnlyBox()->checkState(), Qt::Checked);
    QVERIFY(dialog.tableView()->isColumnHidden(0));

    // Attempts stored while the program runs, past midnight too, are there when the tab is
    // shown again, beside the choice made; nothing is listed twice.
    dialog.userBox()->setCurrentText(QStringLiteral("buyerA"));
    dialog.dateBox()->setCurrentText(QStringLiteral("2026-01-02"));
    dialog.show();
    QCOMPARE(dialog.model()->rowCount(), 1);
    dialog.hide();
    addHistory("A4", "http://127.0.0.1/a4", "buyerA", "2026-01-02", "申请成功");
    addHistory("C1", "http://127.0.0.1/c1", "buyerC", "2026-01-04", "申请失败");
    // The tests after this one count on the history as it was.
    const auto removeAdded = qScopeGuard([] {
        QSqlQuery(CAppState::ms_db)
            .exec(QStringLiteral("delete from tbUser where murl in "
                                 "('http://127.0.0.1/a4', 'http://127.0.0.1/c1')"));
    });
    dialog.show();
    dialog.hide();
    dialog.show();
    users.clear();
    for (int i = 0; i < dialog.userBox()->count(); ++i)
        users << dialog.userBox()->itemText(i);
    days.clear();
    for (int i = 0; i < dialog.dateBox()->count(); ++i)
        days << dialog.dateBox()->itemText(i);
    QCOMPARE(users, QStringList({"请选择用户", "buyerA", "buyer1", "o'brien", "buyerC"}));
    QCOMPARE(days, QStringList({"请选择时间", "2026-01-01", "2026-01-02", "2026-01-04"}));
    QCOMPARE(dialog.userBox()->currentText(), QStringLiteral("buyerA"));
    QCOMPARE(dialog.dateBox()->currentText(), QStringLiteral("2026-01-02"));
    QCOMPARE(dialog.model()->rowCount(), 2);
}

// The history tab is shown many times a night: it keeps one model, reading the rows anew.
void TestShouSWdg::gaoJiShowsKeepOneModel()
{
    CGaoJiFunDlg dialog;
    dialog.userBox()->setCurrentText(QStringLiteral("buyerA"));
    dialog.dateBox()->setCurrentText(QStringLiteral("2026-01-01"));
    for (int shown = 0; shown < 10; ++shown) {
        dialog.show();
        dialog.hide();
    }
    QCOMPARE(dialog.findChildren<QSqlTableModel *>().size(), 1);
    QCOMPARE(dialog.tableView()->model(), dialog.model());
    QCOMPARE(dialog.model()->rowCount(), 2);
}

// The stop key pressed while a replay is paused stops it, as the button does: the run ends
// "stopped", the key and the buttons go, and nothing more is applied for.
void TestShouSWdg::replayStopKeyWhilePaused()
{
    const QStringList items = freshItems(3);
    const int received = int(m_sim->applications().size());
    connect(
        m_page.get(), &CShouSWdg::sigShouMoveMess, this, [this] { m_page->pauseButton()->click(); },
        Qt::SingleShotConnection);
    m_page->slotShouReceiveUrlList(items);
    QVERIFY2(
        spin([this] { return m_page->runControl()->state() == CRunControl::State::Paused; }, 60000),
        qPrintable(g_log.join('\n')));
    const qint64 run = m_page->runControl()->runId();
    QVERIFY(m_desktop->pressGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S"))));
    QVERIFY(!m_page->runControl()->isActive());
    QCOMPARE(CJournal::run(run).how, QStringLiteral("stopped"));
    QVERIFY(m_desktop->globalKeys().isEmpty());
    QVERIFY(!m_page->pauseButton()->isVisible());
    QCOMPARE(appliedSince(received).size(), 1);
}

void TestShouSWdg::gaoJiSync_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("successOnly");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("other account, successes")
        << "buyerA"
        << "2026-01-01" << true << "buyer1" << QStringList{"http://127.0.0.1/a1"} << "";
    QTest::newRow("other account, box cleared")
        << "buyerA"
        << "2026-01-01" << false << "buyer1"
        << QStringList{"http://127.0.0.1/a1", "http://127.0.0.1/a2"} << "";
    QTest::newRow("quote in the name")
        << "o'brien"
        << "2026-01-01" << true << "buyer1" << QStringList{"http://127.0.0.1/q1"} << "";
    QTest::newRow("current account")
        << "buyer1"
        << "2026-01-01" << true << "buyer1" << QStringList() << "不能同步当前账号";
    QTest::newRow("nothing chosen")
        << "请选择用户"
        << "请选择时间" << false << "buyer1" << QStringList() << "没有找到可同步的记录";
    QTest::newRow("not logged in")
        << "buyerA"
        << "2026-01-01" << true << "" << QStringList() << "请登录到淘宝试用中心在同步";
}

void TestShouSWdg::gaoJiSync()
{
    QFETCH(QString, account);
    QFETCH(QString, day);
    QFETCH(bool, successOnly);
    QFETCH(QString, loggedIn);
    QFETCH(QStringList, urls);
    QFETCH(QString, refusal);

    const QString nick = CAppState::ms_loginNick;
    CAppState::ms_loginNick = loggedIn;
    CGaoJiFunDlg dialog;
    dialog.userBox()->setCurrentText(account);
    dialog.dateBox()->setCurrentText(day);
    dialog.successOnlyBox()->setChecked(successOnly);
    QSignalSpy sent(&dialog, &CGaoJiFunDlg::sigSendUrlList);
    const QString message = messageOf([&] { dialog.syncButton()->click(); });
    CAppState::ms_loginNick = nick;

    if (refusal.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toStringList(), urls);
    } else {
        QVERIFY2(message.contains(refusal), qPrintable(message));
        QCOMPARE(sent.size(), 0);
    }
}

void TestShouSWdg::gaoJiDeleteAndDoubleClick()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    CGaoJiFunDlg dialog;
    dialog.userBox()->setCurrentText(QStringLiteral("buyerA"));
    dialog.dateBox()->setCurrentText(QStringLiteral("2026-01-01"));
    QCOMPARE(dialog.model()->rowCount(), 2);

    dialog.updateDetailedView(dialog.model()->index(0, 1));
    dialog.updateDetailedView(dialog.model()->index(0, 5));
    QCOMPARE(catcher.urls.size(), 0);
    dialog.updateDetailedView(dialog.model()->index(0, 2));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl("http://127.0.0.1/a1")});
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    dialog.delButton()->click(); // no current row: nothing
    QCOMPARE(scalar("select count(*) from tbUser where muser='buyerA'"), 3);
    dialog.tableView()->setCurrentIndex(dialog.model()->index(0, 1));
    dialog.delButton()->click();
    QCOMPARE(scalar("select count(*) from tbUser where murl='http://127.0.0.1/a1'"), 0);
    QCOMPARE(scalar("select count(*) from tbUser where muser='buyerA'"), 2);
}

void TestShouSWdg::gaoJiOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("web page") << "http://127.0.0.1/w1" << true;
    QTest::newRow("secure web page") << "https://127.0.0.1/w2" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/w3" << false;
    QTest::newRow("no scheme") << "/etc/passwd" << false;
}

// A record's address goes to the system only when it names a web page; anything else is
// refused with a message.
void TestShouSWdg::gaoJiOpensOnlyWebPages()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QSqlQuery(CAppState::ms_db).exec(QStringLiteral("delete from tbUser where muser='buyerL'"));
    addHistory("L1", address, "buyerL", "2026-03-03", "申请成功");
    UrlCatcher catcher;
    const QStringList schemes = {"http", "https", "file", "javascript", "ftp", ""};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    const auto unset = qScopeGuard([&schemes] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    CGaoJiFunDlg dialog;
    dialog.userBox()->setCurrentText(QStringLiteral("buyerL"));
    dialog.dateBox()->setCurrentText(QStringLiteral("2026-03-03"));
    QCOMPARE(dialog.model()->rowCount(), 1);

    const QString message =
        messageOf([&dialog] { dialog.updateDetailedView(dialog.model()->index(0, 2)); });
    if (opens) {
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(address)});
        QCOMPARE(message, QString());
    } else {
        QCOMPARE(catcher.urls, QList<QUrl>());
        QVERIFY2(message.contains(QStringLiteral("只能打开http或https网址")), qPrintable(message));
    }
}

void TestShouSWdg::gaoJiTutorial()
{
    CGaoJiFunDlg dialog;
    dialog.helpButton()->click();
    QDialog *tutorial = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("多账户自动试用方法") && widget->isVisible())
            tutorial = qobject_cast<QDialog *>(widget);
    }
    QVERIFY(tutorial);
    QCOMPARE(tutorial->size(), QSize(990, 618));
    QVERIFY(!tutorial->isModal());
    auto *browser = tutorial->findChild<QTextBrowser *>();
    QVERIFY(browser);
    QVERIFY(!browser->openLinks());
    QVERIFY(browser->toPlainText().contains(QStringLiteral("同步")));
    tutorial->close();
}

KELMORA_BROWSER_TEST_MAIN(TestShouSWdg)
#include "TestShouSWdg.moc"
