#include "CAppState.h"
#include "CConfig.h"
#include "CDataBase.h"
#include "CFakeNotifications.h"
#include "CFaultyShop.h"
#include "CJournal.h"
#include "CManualRun.h"
#include "CMouseMove.h"
#include "CRunControl.h"
#include "CWebFrame.h"
#include "CZhiSWdg.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineView>
#include <QtTest>

#include <memory>
#include <utility>

namespace {
QStringList g_log;

void collectLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_log.append(message);
    // Kept on the error output too, so a failing run shows what the walk did.
    fprintf(stderr, "%s\n", qPrintable(message));
}

bool logHas(const QString &start)
{
    return std::any_of(g_log.cbegin(), g_log.cend(),
                       [&start](const QString &line) { return line.startsWith(start); });
}

// The log's last lines, to show what the walk did when a wait fails.
QString logTail()
{
    return g_log.mid(qMax(0, int(g_log.size()) - 60)).join(QLatin1Char('\n'));
}

const QString kNoneLeft = QStringLiteral("所选择的试用已经全部申请结束");
// The walked category: one list page, its last item closed.
const QString kCategory = QStringLiteral("77");
const QStringList kOpenItems = {"w1", "w3", "w4"};

enum class FirstAnswer
{
    AsJudged,
    // Applied, but no result box: the sequence is judged failed.
    FailedButSent,
    // The submit never reached the shop.
    FailedUnsent,
    // The driver clicked nothing: its screen never held still.
    NotClicked
};
} // namespace

// The random walk in a real browser against a shop that misbehaves, one fault per case, with
// a stand-in for the click driver: it clicks the list cell the page asks for and applies on
// the item page by script. Whatever the fault, the walk goes on to its end; no item is
// applied for twice, and every application the shop received is in the history.
class TestZhiSWdgWalk : public QObject
{
    Q_OBJECT

    // ctest runs the faults' table and the other functions side by side, each function named
    // in tests/modes/CMakeLists.txt: a new one is named there too.
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walkGoesOnPastFaults_data();
    void walkGoesOnPastFaults();
    void stopMidWalkLeavesNoFalseRecord_data();
    void stopMidWalkLeavesNoFalseRecord();
    void pauseResumesAtTheSamePlace_data();
    void pauseResumesAtTheSamePlace();
    void notInFrontPausesTheWalk();
    void newWalkStartsAfresh_data();
    void newWalkStartsAfresh();
    void shortListEndsTheCategory();
    void failingListPagesPauseTheWalk();
    void clicksOpeningNothingPauseTheWalk();

private:
    // A new shop (with one fault when count > 0) and a new page, the walk's settings written
    // and read; the walk is not started yet.
    void prepareWalk(const QString &match = QString(), int fault = 0, int count = 0, int skip = 0);
    // Closes the walk's final message box and answers its text; empty when the time is up.
    QString waitForEnd(int timeoutMs);
    // Waits until the walk has paused; false when the time is up.
    bool waitForPause() const;
    // The walk's entries as "outcome item" (the item's id, empty for a list page).
    QStringList runEntries() const;
    // The items of the shop's applications, sorted.
    QStringList receivedItems() const;
    // The stand-in's list click: the grid's x is the column and y / 10 the row.
    void clickCell(int x, int y);
    void applyByScript();
    // The items of buyer1's history rows in a state.
    QStringList historyItems(const QString &state = QStringLiteral("申请成功")) const;

    QTemporaryDir m_dir;
    QString m_ini;
    CFakeNotifications m_notifications;
    // Records the screen holds of the walk.
    CFakeDesktopServices *m_desktop = nullptr;
    std::unique_ptr<CFaultyShop> m_shop;
    std::unique_ptr<CZhiSWdg> m_page;
    QLabel m_tip;
    QLabel m_count;
    // Front checks that fail before they pass.
    int m_frontRefusals = 0;
    // Answers the stand-in holds back before it answers at all.
    int m_answerDelayMs = 0;
    int m_lateAnswers = 0;
    // How the stand-in fails its first sequence, as a real one can when no result box shows.
    FirstAnswer m_firstAnswer = FirstAnswer::AsJudged;
    // The list clicks asked for, as "x,y".
    QStringList m_clicks;
    // Called once the stand-in's sequence has reached the shop, before it answers.
    std::function<void()> m_onSequence;
    // Called once, inside the next front check (the answer is written, nothing clicked yet).
    std::function<void()> m_onFrontCheck;
    // The stand-in's list clicks open nothing, as on a locked screen.
    bool m_clicksOpenNothing = false;
};

void TestZhiSWdgWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    QVERIFY(CDataBase::initDataBase());
    QVERIFY(m_notifications.serve());
    auto desktop = std::make_unique<CFakeDesktopServices>();
    m_desktop = desktop.get();
    CDesktopServices::setInstance(std::move(desktop));
    m_ini = m_dir.filePath(QStringLiteral("cxauto.xdv"));
    CMouseMove::setPauseMs(20);
    qInstallMessageHandler(collectLog);
}

void TestZhiSWdgWalk::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    m_page.reset();
    m_shop.reset();
}

void TestZhiSWdgWalk::clickCell(int x, int y)
{
    m_clicks << QStringLiteral("%1,%2").arg(x).arg(y);
    if (m_clicksOpenNothing) {
        // Nothing will open: the walk's wait for the item page, which starts once the click is
        // asked for, is made short; every other load keeps its deadline.
        const int deadline = std::exchange(CAppState::ms_pageTimeoutMs, 3000);
        QTimer::singleShot(0, this, [deadline] { CAppState::ms_pageTimeoutMs = deadline; });
        return;
    }
    // As the click driver, after its pause and once the page has settled.
    QTimer::singleShot(200, m_page.get(), [this, x, y] {
        if (!m_page)
            return;
        CWebFrame frame(m_page->webView()->page());
        frame.runScript(QStringLiteral("var cells = document.querySelectorAll('a.J_ItemLink');"
                                       " if (cells[%1]) cells[%1].click();")
                            .arg(y / 10 * 2 + x));
    });
}

void TestZhiSWdgWalk::applyByScript()
{
    const FirstAnswer answer = std::exchange(m_firstAnswer, FirstAnswer::AsJudged);
    QSignalSpy received(m_shop.get(), &CShopSim::applicationReceived);
    CWebFrame frame(m_page->webView()->page());
    if (answer != FirstAnswer::FailedUnsent && answer != FirstAnswer::NotClicked)
        frame.runScript(QStringLiteral("document.getElementById('J_FreeApply').click();"
                                       "document.getElementById('J_Submit').click();"));
    const bool ok =
        answer == FirstAnswer::AsJudged && (!received.isEmpty() || received.wait(30000));
    const int delay = m_lateAnswers > 0 ? m_answerDelayMs : 100;
    --m_lateAnswers;
    if (const std::function<void()> onSequence = std::exchange(m_onSequence, {}))
        onSequence();
    // As the click driver does: its report of the sequence, then its answer.
    const QString notClicked = answer == FirstAnswer::NotClicked
                                   ? QStringLiteral("程序画面一直在变化,本次不点击")
                                   : QString();
    QTimer::singleShot(delay, m_page.get(), [this, ok, notClicked] {
        m_page->slotSequenceReport(int(CAppState::ShownPage::Random), {}, notClicked);
        m_page->slotZhiShenQFinish(ok);
    });
}

QStringList TestZhiSWdgWalk::historyItems(const QString &state) const
{
    QStringList items;
    QSqlQuery query(CAppState::ms_db);
    query.prepare(QStringLiteral("select murl from tbUser where muser='buyer1' and mstate=?"));
    query.addBindValue(state);
    query.exec();
    while (query.next())
        items << QUrlQuery(QUrl(query.value(0).toString())).queryItemValue(QStringLiteral("id"));
    items.sort();
    return items;
}

void TestZhiSWdgWalk::prepareWalk(const QString &match, int fault, int count, int skip)
{
    // A shop and a page of their own: the shop remembers applications, the page its login.
    m_page.reset();
    m_shop = std::make_unique<CFaultyShop>();
    // Answer pages 101, 104 and 105; the second item already applied for, the last closed.
    using S = CShopSim::ItemState;
    const QList<std::pair<S, QString>> items = {{S::Open, "101"},
                                                {S::Applied, "101"},
                                                {S::Open, "104"},
                                                {S::Open, "105"},
                                                {S::Closed, "101"}};
    for (int i = 0; i < items.size(); ++i)
        m_shop->addItem({QStringLiteral("w%1").arg(i + 1), QStringLiteral("试用品%1").arg(i + 1),
                         items.at(i).first, CShopSim::QuestionForm::Attribute,
                         items.at(i).second == "101"   ? QStringLiteral("颜色")
                         : items.at(i).second == "104" ? QStringLiteral("产地")
                                                       : QStringLiteral("品牌"),
                         CShopSim::answerLink(items.at(i).second, items.at(i).second == "105"),
                         kCategory});
    QVERIFY(m_shop->start() != 0);
    if (count > 0)
        m_shop->addFault(match, CFaultyShop::Fault(fault), count, skip);
    QFile::remove(m_ini);
    CManualRun::writeShopSettings(m_ini, *m_shop, QStringLiteral("buyer1"), QStringLiteral("pass1"),
                                  1, QPoint());
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("show/showzhi"), 1);
        settings.setValue(QStringLiteral("main/mourl"), m_shop->listUrlTemplate());
        settings.setValue(QStringLiteral("main/fetchtimeout"), 1);
        // A fresh page's first loads take long on a loaded machine; only a shop that never
        // answers needs the deadline short, to be met soon.
        settings.setValue(
            QStringLiteral("main/pagetimeout"),
            count > 0 && CFaultyShop::Fault(fault) == CFaultyShop::Fault::Silent ? 8 : 30);
        // Far beyond the stand-in's answers, also under a sanitizer's load; the rows about a
        // late answer shorten it.
        settings.setValue(QStringLiteral("main/clicktimeout"), 30);
        settings.setValue(QStringLiteral("main/retries"), 2);
        settings.setValue(QStringLiteral("deid/id0"), QStringLiteral("测试&") + kCategory);
        const QString group =
            CConfig::positionGroup(QGuiApplication::primaryScreen()->size()) + QLatin1Char('/');
        // The stand-in reads the grid's positions as cell numbers.
        for (const auto &[key, value] :
             {std::pair{"zhi_x", 0}, {"zhi_y", 0}, {"zhi_w", 1}, {"zhi_h", 10}, {"zhi_scrolly", 0}})
            settings.setValue(group + QLatin1String(key), value);
    }
    CConfig config(m_ini, nullptr);
    config.loadConfig();
    CAppState::ms_drawnIds.clear();
    CAppState::ms_zhiSuccessCount = 0;
    CAppState::ms_zhiFailCount = 0;
    QSqlQuery(CAppState::ms_db).exec(QStringLiteral("delete from tbUser"));
    g_log.clear();
    m_frontRefusals = 0;
    m_lateAnswers = 0;
    m_answerDelayMs = 20000;
    m_firstAnswer = FirstAnswer::AsJudged;
    m_clicks.clear();
    m_onSequence = {};
    m_onFrontCheck = {};
    m_clicksOpenNothing = false;
    CAppState::ms_pauseAfter = CAppState::kDefaultPauseAfter;

    m_page = std::make_unique<CZhiSWdg>();
    m_page->setTipLabel(&m_tip);
    m_page->setCountLabel(&m_count);
    m_page->setFrontWindowCheck(
        m_page.get(), QStringLiteral("title"), [this](const QString &, QLabel *, QWidget *) {
            if (const std::function<void()> hook = std::exchange(m_onFrontCheck, {}))
                hook();
            return m_frontRefusals-- <= 0;
        });
    connect(m_page.get(), &CZhiSWdg::sigClickPostion, this, &TestZhiSWdgWalk::clickCell);
    connect(m_page.get(), &CZhiSWdg::sigZhiMoveMess, this, &TestZhiSWdgWalk::applyByScript,
            Qt::QueuedConnection);
    m_page->resize(1200, 800);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

namespace {
// Closes the walk's end message box as a person does, and keeps its text.
class MessageCloser
{
public:
    MessageCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                m_message = box->text();
                box->done(0);
            }
        });
        m_timer.start(100);
    }
    bool wait(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return !m_message.isEmpty(); }, timeoutMs);
    }
    const QString &message() const { return m_message; }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    QString m_message;
};
} // namespace

QString TestZhiSWdgWalk::waitForEnd(int timeoutMs)
{
    MessageCloser closer;
    return closer.wait(timeoutMs) ? closer.message() : QString();
}

bool TestZhiSWdgWalk::waitForPause() const
{
    return QTest::qWaitFor(
        [this] { return m_page->runControl()->state() == CRunControl::State::Paused; }, 120000);
}

QStringList TestZhiSWdgWalk::runEntries() const
{
    QStringList entries;
    for (const CJournal::Entry &entry : CJournal::entriesOfRun(m_page->runControl()->runId()))
        entries << CJournal::outcomeKey(entry.outcome) + QLatin1Char(' ') +
                       QUrlQuery(QUrl(entry.url)).queryItemValue(QStringLiteral("id"));
    return entries;
}

QStringList TestZhiSWdgWalk::receivedItems() const
{
    QStringList received;
    for (const CShopSim::Application &application : m_shop->applications())
        received << application.itemId;
    received.sort();
    return received;
}

void TestZhiSWdgWalk::walkGoesOnPastFaults_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("frontRefusals");
    QTest::addColumn<int>("lateAnswers");
    QTest::addColumn<int>("firstAnswer");
    QTest::addColumn<QStringList>("passedOver");
    QTest::addColumn<QString>("logLine");
    // Journal entries of the walk beside those every walk has.
    QTest::addColumn<QStringList>("entries");

    using F = CFaultyShop::Fault;
    const QString list = QStringLiteral("o_cat_id=77&page=1");
    // The browser takes an error answer for a failed load.
    QTest::newRow("list page answers HTTP 500")
        << list << int(F::ServerError) << 1 << 0 << 0 << 0 << 0 << QStringList()
        << "页面加载失败,第1次重新加载:" << QStringList();
    // Cut in the middle of the answer, the page fails or comes out empty.
    QTest::newRow("list page connection reset")
        << list << int(F::Reset) << 1 << 1 << 0 << 0 << 0 << QStringList()
        << "页面加载失败,第1次重新加载:|页面既不是列表页也不是商品页,第1次重新加载:"
        << QStringList();
    QTest::newRow("list page never answers") << list << int(F::Silent) << 1 << 0 << 0 << 0 << 0
                                             << QStringList() << "等待页面超时:" << QStringList();
    // Cut off, the page either fails to load or is no item page: loaded again either way.
    QTest::newRow("item page cut off")
        << "/detail.htm?id=w3" << int(F::Truncated) << 1 << 0 << 0 << 0 << 0 << QStringList()
        << "页面加载失败,第1次重新加载:|页面既不是列表页也不是商品页,第1次重新加载:"
        << QStringList();
    // Refused its pop-up, the page is neither list nor item page: loaded again.
    QTest::newRow("item page opens a pop-up")
        << "/detail.htm?id=w4" << int(F::Popup) << 1 << 0 << 0 << 0 << 0 << QStringList()
        << "页面既不是列表页也不是商品页,第1次重新加载:" << QStringList();
    QTest::newRow("session lost on the list page")
        << list << int(F::LoginRedirect) << 1 << 1 << 0 << 0 << 0 << QStringList()
        << "重新登录成功,回到列表页继续" << QStringList{"login_lost "};
    // Item w3 asks for the answer page 104: neither the fetch nor the hidden page answers.
    QTest::newRow("answer page never answers")
        << "/item.htm?id=104" << int(F::Silent) << 2 << 0 << 0 << 0 << 0 << QStringList{"w3"}
        << "网页获取超时:" << QStringList{"no_answer w3"};
    QTest::newRow("program not in front")
        << "" << 0 << 0 << 0 << 1 << 0 << 0 << QStringList{"w1"}
        << "程序窗口无法切换到最前,跳过此商品" << QStringList{"not_in_front w1"};
    // The first answer comes after its deadline: the walk has gone on meanwhile, passing over
    // what it could not apply for, and the late answer is recorded for its own item.
    QTest::newRow("click result comes late")
        << "" << 0 << 0 << 0 << 0 << 1 << 0 << QStringList()
        << "点击结果超时:" << QStringList{"result_never_shown w1"};
    // No result box showed, so the sequence is judged failed: the item's page tells whether
    // the shop has the application, and only then is it recorded.
    QTest::newRow("result box never shows, application sent")
        << "" << 0 << 0 << 0 << 0 << 0 << int(FirstAnswer::FailedButSent) << QStringList()
        << "结果没有出现,商品页显示已提交申请:" << QStringList();
    QTest::newRow("result box never shows, nothing sent")
        << "" << 0 << 0 << 0 << 0 << 0 << int(FirstAnswer::FailedUnsent) << QStringList{"w1"}
        << "结果没有出现,商品页未显示申请:" << QStringList{"failed w1"};
    // The driver never clicked: the item was not applied for, and that is no failed
    // application (no history row, no failure counted).
    QTest::newRow("sequence never clicks")
        << "" << 0 << 0 << 0 << 0 << 0 << int(FirstAnswer::NotClicked) << QStringList{"w1"}
        << "没有点击" << QStringList{"not_clicked w1"};
    // The first read of the item's page after the sequence lands on the login page, which
    // says nothing of the application: the page is read again.
    QTest::newRow("result box never shows, first read of the item fails")
        << "/detail.htm?id=w1" << int(F::LoginRedirect) << 1 << 1 << 0 << 0
        << int(FirstAnswer::FailedButSent) << QStringList()
        << "结果没有出现,商品页显示已提交申请:" << QStringList();
}

void TestZhiSWdgWalk::walkGoesOnPastFaults()
{
    QFETCH(QString, match);
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(int, skip);
    QFETCH(int, frontRefusals);
    QFETCH(int, lateAnswers);
    QFETCH(int, firstAnswer);
    QFETCH(QStringList, passedOver);
    QFETCH(QString, logLine);
    QFETCH(QStringList, entries);

    prepareWalk(match, fault, count, skip);
    if (QTest::currentTestFailed())
        return;
    m_frontRefusals = frontRefusals;
    m_lateAnswers = lateAnswers;
    if (lateAnswers > 0)
        CAppState::ms_clickTimeoutMs = 6000;
    m_firstAnswer = FirstAnswer(firstAnswer);
    const int notified = int(m_notifications.shown().size());

    // The walk ends with its message box, which a person closes.
    MessageCloser closer;
    const QString awake = QStringLiteral("awake on 随机试用进行中");
    const QString asleep = QStringLiteral("awake off 随机试用进行中");
    const QStringList holdsBefore = m_desktop->events().filter(QStringLiteral("awake "));
    m_page->slotZhiComm();
    // The screen is held awake from the walk's start to its end.
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")),
             holdsBefore + QStringList{awake});
    QVERIFY2(closer.wait(240000), qPrintable(logTail()));
    closer.stop();

    QVERIFY(closer.message().contains(kNoneLeft));
    // A late answer may come after the walk's end, which then says the end again with the
    // item's last outcome: the end is read once the late answer is recorded.
    if (lateAnswers > 0)
        QTRY_VERIFY_WITH_TIMEOUT(historyItems().contains(QStringLiteral("w1")), 30000);
    // The end says what happened, from the walk's journal.
    const QString end =
        kNoneLeft + QStringLiteral(" (") +
        CJournal::totals(CJournal::entriesOfRun(m_page->runControl()->runId())).text() +
        QLatin1Char(')');
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>%1</font>").arg(end));
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")),
             holdsBefore + QStringList({awake, asleep}));
    if (lateAnswers == 0)
        QTRY_COMPARE(m_notifications.shown().size(), notified + 1);
    QTRY_VERIFY(m_notifications.shown().size() > notified);
    QTRY_COMPARE(m_notifications.shown().last().body, end);
    QCOMPARE(CJournal::run(m_page->runControl()->runId()).how, QStringLiteral("completed"));
    if (count > 0)
        QCOMPARE(m_shop->faultsServed(), count);
    const QStringList lines = logLine.split(QLatin1Char('|'));
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), logHas), qPrintable(logLine));

    // One application per item at most, each in the history.
    QStringList received;
    for (const CShopSim::Application &application : m_shop->applications()) {
        QVERIFY2(!received.contains(application.itemId), qPrintable(application.itemId));
        received << application.itemId;
    }
    received.sort();
    // A late answer may come after the walk's end.
    QTRY_COMPARE_WITH_TIMEOUT(historyItems(), received, 30000);
    // A sequence that sent nothing is a failure of the night: counted on the count line and
    // kept in the history; nothing else is.
    const QStringList failed = firstAnswer == int(FirstAnswer::FailedUnsent)
                                   ? QStringList{QStringLiteral("w1")}
                                   : QStringList();
    QCOMPARE(historyItems(QStringLiteral("申请失败")), failed);
    QVERIFY2(m_count.text().contains(
                 QStringLiteral("成功次数:%1 失败次数:%2").arg(received.size()).arg(failed.size())),
             qPrintable(m_count.text()));
    // An item counts once, by its last outcome: a late success is no failure too. The run's
    // counts agree with its journal, which keeps the earlier entry as replaced.
    const CJournal::Totals totals = m_page->runControl()->totals();
    QCOMPARE(totals.applied(), int(received.size()));
    QCOMPARE(totals.failed(), int(failed.size()));
    QCOMPARE(CJournal::totalsOfRun(m_page->runControl()->runId()).text(), totals.text());
    for (const QString &item : passedOver)
        QVERIFY2(!received.contains(item), qPrintable(item));
    // Every other open item applied for, unless the walk passed it over while it waited for
    // a late answer.
    QStringList expected = kOpenItems;
    for (const QString &item : passedOver)
        expected.removeAll(item);
    expected.sort();
    if (lateAnswers == 0) {
        QCOMPARE(received, expected);
    } else {
        QVERIFY(received.contains(QStringLiteral("w1")));
        QVERIFY(logHas(QStringLiteral("上一次申请的结果还没有返回,跳过此商品")));
    }
    QVERIFY(m_shop->requests().filter(CFaultyShop::popupTarget()).isEmpty());

    // Every application the shop received is an entry "applied" of the walk, and no other
    // item is; every other item the walk met has the entry of its outcome.
    const QStringList journal = runEntries();
    QStringList appliedEntries = journal.filter(QRegularExpression(QStringLiteral("^applied ")));
    appliedEntries.replaceInStrings(QStringLiteral("applied "), QString());
    appliedEntries.sort();
    QCOMPARE(appliedEntries, received);
    for (const QString &entry : entries + QStringList{"already_applied w2", "trial_closed w5"})
        QVERIFY2(journal.contains(entry), qPrintable(entry + " in " + journal.join(", ")));
    for (const CJournal::Entry &entry : CJournal::entriesOfRun(m_page->runControl()->runId())) {
        QCOMPARE(entry.page, CJournal::Page::Random);
        QCOMPARE(entry.account, QStringLiteral("buyer1"));
        if (!entry.title.isEmpty())
            QCOMPARE(entry.category, QStringLiteral("测试"));
    }
}

void TestZhiSWdgWalk::stopMidWalkLeavesNoFalseRecord_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("a click sequence under way") << QStringLiteral("sequence");
    QTest::newRow("a list click on its way") << QStringLiteral("list click");
    QTest::newRow("the answer written, before the first click") << QStringLiteral("front check");
}

// A stop never leaves a false record: a sequence under way is answered and recorded, then the
// walk ends; otherwise the walk ends before its next click, and the item a click already on
// its way opens is left alone, as is an item whose answer is written but not yet clicked
// (its entry says the user stopped it). The shop, the history and the journal agree.
void TestZhiSWdgWalk::stopMidWalkLeavesNoFalseRecord()
{
    QFETCH(QString, when);
    const bool underWay = when == QStringLiteral("sequence");
    const bool beforeClick = when == QStringLiteral("front check");
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    const QKeySequence stopKey(QStringLiteral("Ctrl+Alt+S"));
    m_answerDelayMs = 1500;
    m_lateAnswers = underWay ? 1 : 0;
    const auto pressStop = [this, stopKey] { QVERIFY(m_desktop->pressGlobalKey(stopKey)); };
    QSignalSpy sequences(m_page.get(), &CZhiSWdg::sigZhiMoveMess);
    if (underWay)
        m_onSequence = pressStop;
    else if (beforeClick)
        m_onFrontCheck = pressStop;
    else
        connect(m_page.get(), &CZhiSWdg::sigClickPostion, this, pressStop,
                Qt::SingleShotConnection);
    const int notified = int(m_notifications.shown().size());
    // What the tip line says at the end; the page goes on showing the loads of its view.
    QString tipAtEnd;
    const QMetaObject::Connection ending =
        connect(m_page->runControl(), &CRunControl::stateChanged, this, [this, &tipAtEnd] {
            if (!m_page->runControl()->isActive())
                tipAtEnd = m_tip.text();
        });
    const auto unwatch = qScopeGuard([ending] { disconnect(ending); });
    m_page->slotZhiComm();
    QCOMPARE(m_page->startButton()->text(), QStringLiteral("停止 (Ctrl+Alt+S)"));
    QVERIFY(m_page->pauseButton()->isVisible());
    QVERIFY2(QTest::qWaitFor([this] { return !m_page->runControl()->isActive(); }, 120000),
             qPrintable(logTail()));
    // Whatever the last click opens comes and goes without an application.
    QTest::qWait(3000);

    const QStringList applied = underWay ? QStringList{QStringLiteral("w1")} : QStringList();
    QCOMPARE(receivedItems(), applied);
    QCOMPARE(historyItems(), applied);
    QCOMPARE(historyItems(QStringLiteral("申请失败")), QStringList());
    QStringList entries;
    for (const QString &item : applied)
        entries << QStringLiteral("applied ") + item;
    if (beforeClick)
        entries << QStringLiteral("stopped_by_user w1");
    QCOMPARE(runEntries(), entries);
    QCOMPARE(sequences.count(), underWay ? 1 : 0);
    QCOMPARE(CJournal::run(m_page->runControl()->runId()).how, QStringLiteral("stopped"));
    const QString end = QStringLiteral("用户停止了随机试用 (成功 %1 失败 0 跳过 %2)")
                            .arg(applied.size())
                            .arg(beforeClick ? 1 : 0);
    QCOMPARE(tipAtEnd, QStringLiteral("<font size=5 color=white>%1</font>").arg(end));
    QTRY_VERIFY(m_notifications.bodies().mid(notified).contains(end));
    QVERIFY(m_desktop->globalKeys().isEmpty());
    QCOMPARE(m_page->startButton()->text(), QStringLiteral("开始自动试用"));
    QVERIFY(!m_page->pauseButton()->isVisible());
    // Only the clicks before the stop.
    QCOMPARE(m_clicks.size(), 1);
}

void TestZhiSWdgWalk::pauseResumesAtTheSamePlace_data()
{
    QTest::addColumn<bool>("beforeClick");
    QTest::newRow("during the sequence") << false;
    QTest::newRow("the answer written, before the first click") << true;
}

// A pause holds after the current item and lets the screen go, keeping the stop key; resumed, the
// walk goes on at the same category, list page and grid place, in the same run. A pause that comes
// before the item's first click cancels it: nothing is clicked, and resumed, the walk applies
// for the same item.
void TestZhiSWdgWalk::pauseResumesAtTheSamePlace()
{
    QFETCH(bool, beforeClick);
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    const auto pause = [this] { m_page->pauseButton()->click(); };
    if (beforeClick)
        m_onFrontCheck = pause;
    else
        m_onSequence = pause;
    m_page->slotZhiComm();
    QVERIFY2(waitForPause(), qPrintable(logTail()));
    const QUrl listUrl = m_page->listUrl();
    const QString species = m_page->curSpecies();
    QCOMPARE(m_page->clickGrid().clickNum, beforeClick ? 0 : 1);
    QCOMPARE(m_clicks, QStringList{QStringLiteral("0,0")});
    QCOMPARE(receivedItems(), beforeClick ? QStringList() : QStringList{QStringLiteral("w1")});
    QCOMPARE(m_page->pauseButton()->text(), QStringLiteral("继续"));
    // The stop key stays held while paused: it stops the paused walk.
    QCOMPARE(m_desktop->globalKeys(), QStringList(QStringLiteral("Ctrl+Alt+S")));
    QCOMPARE(m_desktop->events().filter(QStringLiteral("awake ")).last(),
             QStringLiteral("awake off 随机试用进行中"));
    QCOMPARE(m_tip.text(),
             QStringLiteral("<font size=5 color=white>随机试用已暂停,点击继续按钮继续 "
                            "(成功 %1 失败 0 跳过 %2)</font>")
                 .arg(beforeClick ? 0 : 1)
                 .arg(beforeClick ? 1 : 0));
    const qint64 run = m_page->runControl()->runId();
    QCOMPARE(CJournal::run(run).how, QStringLiteral("paused"));
    // Nothing is clicked while it is paused.
    QTest::qWait(1500);
    QCOMPARE(m_clicks.size(), 1);

    // Resumed at the next place of the same list page, or at the same one for an item that
    // was not clicked.
    connect(
        m_page.get(), &CZhiSWdg::sigClickPostion, this,
        [this, listUrl, species, beforeClick] {
            QCOMPARE(m_page->listUrl(), listUrl);
            QCOMPARE(m_page->curSpecies(), species);
            QCOMPARE(m_page->clickGrid().clickNum, beforeClick ? 1 : 2);
        },
        Qt::SingleShotConnection);
    m_page->pauseButton()->click();
    QVERIFY(m_desktop->globalKeys().contains(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    QCOMPARE(m_clicks.mid(0, 2),
             QStringList({QStringLiteral("0,0"),
                          beforeClick ? QStringLiteral("0,0") : QStringLiteral("1,0")}));
    QCOMPARE(receivedItems(), kOpenItems);
    QCOMPARE(m_page->runControl()->runId(), run);
    QStringList entries = {"applied w1", "already_applied w2", "applied w3", "applied w4",
                           "trial_closed w5"};
    if (beforeClick)
        entries.prepend(QStringLiteral("stopped_by_user w1"));
    QCOMPARE(runEntries(), entries);
    QCOMPARE(CJournal::run(run).how, QStringLiteral("completed"));
}

// Items in a row that cannot be clicked because the program is not in front pause the walk,
// which says why on the tip line and in a notification with its counts; an item that needs no
// click does not break the row. Resumed, the walk goes on where it paused.
void TestZhiSWdgWalk::notInFrontPausesTheWalk()
{
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    CAppState::ms_pauseAfter = 2;
    m_frontRefusals = 1000;
    const int notified = int(m_notifications.shown().size());
    m_page->slotZhiComm();
    QVERIFY2(waitForPause(), qPrintable(logTail()));
    const QString why =
        QStringLiteral("连续2个商品因程序窗口不在最前而无法点击,随机试用已暂停,点击继续按钮继续 "
                       "(成功 0 失败 0 跳过 3)");
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
    QTRY_VERIFY(m_notifications.bodies().mid(notified).contains(why));
    QCOMPARE(m_notifications.shown().last().actions.value(1), QStringLiteral("查看运行记录"));
    QCOMPARE(CJournal::run(m_page->runControl()->runId()).how, QStringLiteral("paused"));
    QCOMPARE(m_page->clickGrid().clickNum, 3);

    m_frontRefusals = 0;
    m_page->pauseButton()->click();
    QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    QCOMPARE(receivedItems(), QStringList{QStringLiteral("w4")});
    QCOMPARE(runEntries(), QStringList({"not_in_front w1", "already_applied w2", "not_in_front w3",
                                        "applied w4", "trial_closed w5"}));
}

void TestZhiSWdgWalk::newWalkStartsAfresh_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("after a finished walk") << false;
    QTest::newRow("after a stopped walk") << true;
}

// A new walk (not a resumed one) starts with the categories picked now, at the first list page
// and the first place of its grid, whatever the walk before it drew and clicked.
void TestZhiSWdgWalk::newWalkStartsAfresh()
{
    QFETCH(bool, stopped);
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    if (stopped) {
        m_onSequence = [this] {
            QVERIFY(m_desktop->pressGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S"))));
        };
        m_page->slotZhiComm();
        QVERIFY2(QTest::qWaitFor([this] { return !m_page->runControl()->isActive(); }, 120000),
                 qPrintable(logTail()));
    } else {
        m_page->slotZhiComm();
        QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    }
    const qint64 first = m_page->runControl()->runId();
    const QStringList appliedFirst = receivedItems();
    QCOMPARE(appliedFirst, stopped ? QStringList{QStringLiteral("w1")} : kOpenItems);

    // Picked again, as the picker stores it.
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        settings.remove(QStringLiteral("deid"));
        settings.setValue(QStringLiteral("deid/id0"), QStringLiteral("测试&") + kCategory);
    }
    CConfig config(m_ini, nullptr);
    config.loadConfig();
    m_clicks.clear();
    const qsizetype requestsBefore = m_shop->requests().size();
    m_page->slotZhiComm();
    QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    QVERIFY(m_page->runControl()->runId() != first);
    QCOMPARE(m_clicks.value(0), QStringLiteral("0,0"));
    const QStringList lists =
        m_shop->requests().mid(requestsBefore).filter(QStringLiteral("o_cat_id=") + kCategory);
    QVERIFY(!lists.isEmpty());
    for (const QString &list : lists)
        QVERIFY2(list.contains(QStringLiteral("&page=1&")), qPrintable(list));
    QCOMPARE(receivedItems(), kOpenItems);
    QCOMPARE(historyItems(), kOpenItems);
    const QStringList entries =
        stopped ? QStringList{"already_applied w1", "already_applied w2", "applied w3",
                              "applied w4", "trial_closed w5"}
                : QStringList{"already_applied w1", "already_applied w2", "already_applied w3",
                              "already_applied w4", "trial_closed w5"};
    QCOMPARE(runEntries(), entries);
}

// A list page holding fewer items than the grid's places ends at its last item, and a list
// page holding none (past the category's last page) ends the category: the walk ends instead
// of clicking empty places for ever.
void TestZhiSWdgWalk::shortListEndsTheCategory()
{
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    const QString shortCategory = QStringLiteral("88");
    for (int i = 1; i <= 2; ++i)
        m_shop->addItem({QStringLiteral("e%1").arg(i), QStringLiteral("短列表品%1").arg(i),
                         CShopSim::ItemState::Open, CShopSim::QuestionForm::Attribute,
                         QStringLiteral("颜色"), CShopSim::answerLink(QStringLiteral("101")),
                         shortCategory});
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        settings.remove(QStringLiteral("deid"));
        settings.setValue(QStringLiteral("deid/id0"), QStringLiteral("短列表&") + shortCategory);
    }
    CConfig config(m_ini, nullptr);
    config.loadConfig();
    m_page->slotZhiComm();
    QVERIFY2(waitForEnd(120000).contains(kNoneLeft), qPrintable(logTail()));
    QCOMPARE(receivedItems(), QStringList({"e1", "e2"}));
    QCOMPARE(m_clicks, QStringList({"0,0", "1,0"}));
    QCOMPARE(runEntries(), QStringList({"applied e1", "applied e2", "skipped "}));
    const CJournal::Entry last = CJournal::entriesOfRun(m_page->runControl()->runId()).last();
    QCOMPARE(last.reason, QStringLiteral("列表页没有商品,此种类不再试用"));
    QVERIFY2(last.url.contains(QStringLiteral("o_cat_id=88&page=2&")), qPrintable(last.url));
    QCOMPARE(CJournal::run(m_page->runControl()->runId()).how, QStringLiteral("completed"));
}

// List pages that cannot be had are passed over after a growing wait, and that many in a row
// pause the walk with the reason; resumed once the shop answers again, the walk goes on.
void TestZhiSWdgWalk::failingListPagesPauseTheWalk()
{
    // Two list pages, each loaded three times.
    prepareWalk(QStringLiteral("o_cat_id=77"), int(CFaultyShop::Fault::ServerError), 6);
    if (QTest::currentTestFailed())
        return;
    CAppState::ms_pauseAfter = 2;
    const int notified = int(m_notifications.shown().size());
    m_page->slotZhiComm();
    QVERIFY2(waitForPause(), qPrintable(logTail()));
    const QString why = QStringLiteral("连续2个列表页无法加载,随机试用已暂停,点击继续按钮继续 "
                                       "(成功 0 失败 0 跳过 2)");
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
    QTRY_VERIFY(m_notifications.bodies().mid(notified).contains(why));
    QCOMPARE(runEntries(), QStringList({"load_failed ", "load_failed "}));
    QCOMPARE(m_shop->faultsServed(), 6);
    QVERIFY(m_clicks.isEmpty());

    m_page->pauseButton()->click();
    QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    QCOMPARE(receivedItems(), kOpenItems);
}

// List clicks that open nothing although the page holds items there (a locked or covered
// screen) pause the walk after that many in a row, never end it; resumed once the screen is
// back, the walk applies for the items it could not open.
void TestZhiSWdgWalk::clicksOpeningNothingPauseTheWalk()
{
    prepareWalk();
    if (QTest::currentTestFailed())
        return;
    CAppState::ms_pauseAfter = 2;
    m_clicksOpenNothing = true;
    m_page->slotZhiComm();
    QVERIFY2(waitForPause(), qPrintable(logTail()));
    QCOMPARE(m_tip.text(),
             QStringLiteral("<font size=5 color=white>连续2次点击列表页的商品没有打开商品页,"
                            "屏幕可能被锁定或遮挡,随机试用已暂停,点击继续按钮继续 "
                            "(成功 0 失败 0 跳过 2)</font>"));
    QCOMPARE(runEntries(), QStringList({"skipped ", "skipped "}));
    QCOMPARE(m_clicks, QStringList({"0,0", "0,0"}));

    m_clicksOpenNothing = false;
    m_page->pauseButton()->click();
    QVERIFY(waitForEnd(120000).contains(kNoneLeft));
    QCOMPARE(receivedItems(), kOpenItems);
    QCOMPARE(runEntries().mid(2), QStringList({"applied w1", "already_applied w2", "applied w3",
                                               "applied w4", "trial_closed w5"}));
}

KELMORA_BROWSER_TEST_MAIN(TestZhiSWdgWalk)
#include "TestZhiSWdgWalk.moc"
