#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CItemRecorder.h"
#include "CJournal.h"
#include "CJournalModel.h"
#include "CRecordWrite.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Outcome = CJournal::Outcome;
using Page = CJournal::Page;

QString today()
{
    return CClock::today().toString(QStringLiteral("yyyy-MM-dd"));
}

int selectInt(const QString &statement)
{
    QSqlQuery query(CAppState::ms_db);
    return query.exec(statement) && query.next() ? query.value(0).toInt() : -1;
}

QStringList historyRows()
{
    QStringList rows;
    QSqlQuery query(CAppState::ms_db);
    if (query.exec(QStringLiteral("select mname||'|'||murl||'|'||muser||'|'||mdate||'|'||mstate "
                                  "from tbUser order by mid")))
        while (query.next())
            rows << query.value(0).toString();
    return rows;
}

int todaysCount()
{
    return selectInt(QStringLiteral("select mscu from tbResult where mdate='%1'").arg(today()));
}

// The journal alone refuses its writes, as a table that cannot take them does; the day's count
// and the history would take theirs.
void refuseJournal(bool refuse)
{
    QSqlQuery query(CAppState::ms_db);
    if (refuse) {
        QVERIFY(query.exec(QStringLiteral("create trigger refuseInsert before insert on tbJournal "
                                          "begin select raise(abort,'journal refused'); end")));
        QVERIFY(query.exec(QStringLiteral("create trigger refuseUpdate before update on tbJournal "
                                          "begin select raise(abort,'journal refused'); end")));
    } else {
        QVERIFY(query.exec(QStringLiteral("drop trigger if exists refuseInsert")));
        QVERIFY(query.exec(QStringLiteral("drop trigger if exists refuseUpdate")));
    }
}

// Every write of the connection fails, as on a full disk or a read-only file.
void refuseWrites(bool refuse)
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec(refuse ? QStringLiteral("pragma query_only=1")
                              : QStringLiteral("pragma query_only=0")));
}

CItemRecorder::Item item(int run, int n, Page page = Page::Random)
{
    return {run,
            page,
            QStringLiteral("买家小王"),
            QStringLiteral("美容护肤"),
            QStringLiteral("保湿面霜 '限量' %1").arg(n),
            QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(n)};
}
} // namespace

// The one recorder of an item's outcome, on a real records file: the day's count, the history
// and the journal entry together or not at all, the run's counts in memory, an item counted
// once by its last outcome, and the entry written before the clicks.
class TestItemRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
    }

    void init()
    {
        TestSupport::closeRecordsDatabase(m_home.path());
        QVERIFY(CDataBase::initDataBase());
        QCOMPARE(todaysCount(), 0);
    }

    void cleanup()
    {
        refuseWrites(false);
        refuseJournal(false);
        // A write that goes through ends any spell of refusals a case left.
        QSqlQuery query(CAppState::ms_db);
        bool prepared = query.prepare(QStringLiteral("delete from tbFilter"));
        CRecordWrite::run(query, prepared, nullptr);
    }

    void writesAllOrNone_data();
    void writesAllOrNone();
    void historyRowNeedsAccountTitleAndAddress_data();
    void historyRowNeedsAccountTitleAndAddress();
    void successesAddToTheStoredDay();
    void applyingEntryIsCompleted();
    void lateAnswerReplacesTheEarlier_data();
    void lateAnswerReplacesTheEarlier();
    void applicationsLeftOpenAtStart();
    void refusedRunCountsItsOwnItems();

private:
    QTemporaryDir m_home;
};

void TestItemRecorder::writesAllOrNone_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("journalRefused");
    // Written when the journal takes its entry: today's count, the history row's state.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("state");

    const QString applied = QStringLiteral("申请成功");
    const QString failed = QStringLiteral("申请失败");
    for (const bool refused : {false, true}) {
        const auto name = [refused](const char *row) {
            return QByteArray(row) + (refused ? ", journal refused" : "");
        };
        QTest::newRow(name("applied")) << Outcome::Applied << refused << 1 << applied;
        QTest::newRow(name("failed")) << Outcome::Failed << refused << 0 << failed;
        // Nothing was applied for: no history row, no count.
        QTest::newRow(name("not clicked")) << Outcome::NotClicked << refused << 0 << QString();
        QTest::newRow(name("page unreadable"))
            << Outcome::PageUnreadable << refused << 0 << QString();
        QTest::newRow(name("skipped")) << Outcome::Skipped << refused << 0 << QString();
    }
}

// An outcome is written whole: a journal that refuses its entry leaves no history row and no
// count behind. The run counts it either way, and the pages hear of it.
void TestItemRecorder::writesAllOrNone()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, journalRefused);
    QFETCH(int, count);
    QFETCH(QString, state);

    CItemRecorder *recorder = CItemRecorder::instance();
    const int run = recorder->beginRun(Page::Random, QStringLiteral("买家小王"));
    QVERIFY(recorder->runId(run) > 0);
    QSignalSpy recorded(recorder, &CItemRecorder::recorded);
    refuseJournal(journalRefused);
    QLabel tip;
    QCOMPARE(recorder->record(item(run, 1), outcome, QStringLiteral("原因"), {}, &tip),
             !journalRefused);
    refuseJournal(false);

    QCOMPARE(todaysCount(), journalRefused ? 0 : count);
    const QStringList history =
        journalRefused || state.isEmpty()
            ? QStringList()
            : QStringList{QStringLiteral("保湿面霜 '限量' 1|https://item.taobao.com/item.htm?id=1|"
                                         "买家小王|") +
                          today() + QLatin1Char('|') + state};
    QCOMPARE(historyRows(), history);
    const QList<CJournal::Entry> entries = CJournal::entriesOfRun(recorder->runId(run));
    QCOMPARE(entries.size(), journalRefused ? 0 : 1);
    if (!journalRefused) {
        QCOMPARE(entries[0].outcome, outcome);
        QCOMPARE(entries[0].reason, QStringLiteral("原因"));
        QCOMPARE(entries[0].category, QStringLiteral("美容护肤"));
    }
    if (journalRefused)
        QVERIFY2(tip.text().contains(QStringLiteral("记录未能写入数据库:")),
                 qPrintable(tip.text()));

    QCOMPARE(recorder->totals(run).counts, (QMap<Outcome, int>{{outcome, 1}}));
    QCOMPARE(recorded.size(), 1);
    const auto change = recorded[0][0].value<CItemRecorder::Change>();
    QCOMPARE(change.run, run);
    QCOMPARE(change.entry.outcome, outcome);
    QCOMPARE(change.entry.id > 0, !journalRefused);
    QVERIFY(!change.replaces);
    QCOMPARE(change.successDelta(), outcome == Outcome::Applied ? 1 : 0);
    QCOMPARE(change.failureDelta(), outcome == Outcome::Failed ? 1 : 0);
}

void TestItemRecorder::historyRowNeedsAccountTitleAndAddress_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("stored");

    QTest::newRow("all given") << "纯棉T恤"
                               << "http://127.0.0.1/detail.htm?id=1"
                               << "buyer1" << true;
    QTest::newRow("page text with quotes") << "it's \"x\"'); drop table tbUser; --"
                                           << "http://a/b?x='1'"
                                           << "买家" << true;
    QTest::newRow("no account") << "t"
                                << "http://a"
                                << "" << false;
    QTest::newRow("no title") << ""
                              << "http://a"
                              << "buyer1" << false;
    QTest::newRow("no address") << "t"
                                << ""
                                << "buyer1" << false;
}

// The history row takes the page's texts as they are; without an account, a title or an
// address there is none, but the day's count and the journal still take the success.
void TestItemRecorder::historyRowNeedsAccountTitleAndAddress()
{
    QFETCH(QString, title);
    QFETCH(QString, address);
    QFETCH(QString, account);
    QFETCH(bool, stored);
    TestSupport::collectLog();
    CItemRecorder::instance()->record({0, Page::Manual, account, QString(), title, address},
                                      Outcome::Applied, QStringLiteral("申请成功"));
    qInstallMessageHandler(nullptr);
    QCOMPARE(historyRows(),
             stored ? QStringList{title + QLatin1Char('|') + address + QLatin1Char('|') + account +
                                  QLatin1Char('|') + today() + QStringLiteral("|申请成功")}
                    : QStringList());
    QCOMPARE(TestSupport::collectedLog().contains(QStringLiteral("user||url||title empty")),
             !stored);
    QCOMPARE(todaysCount(), 1);
    QCOMPARE(CJournal::entries(CClock::today()).size(), 1);
}

// Successes add to what the day holds (both pages count into it); a day without its row (a
// run past midnight) gets one.
void TestItemRecorder::successesAddToTheStoredDay()
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec(QStringLiteral("update tbResult set mscu=5")));
    QVERIFY(query.exec(QStringLiteral("insert into tbResult(mdate,mscu,merr) "
                                      "values('2020-01-01',1,0)")));
    CItemRecorder *recorder = CItemRecorder::instance();
    recorder->record(item(0, 1), Outcome::Applied, QString());
    QCOMPARE(todaysCount(), 6);
    QCOMPARE(selectInt(QStringLiteral("select mscu from tbResult where mdate='2020-01-01'")), 1);

    QVERIFY(query.exec(QStringLiteral("delete from tbResult where mdate<>'2020-01-01'")));
    recorder->record(item(0, 2), Outcome::Applied, QString());
    recorder->record(item(0, 3), Outcome::Applied, QString());
    QCOMPARE(todaysCount(), 2);
    QCOMPARE(selectInt(QStringLiteral("select count(*) from tbResult")), 2);
}

// The entry of a click sequence reads "申请中" from before the first click, and its outcome
// completes that same entry, with its history row and count.
void TestItemRecorder::applyingEntryIsCompleted()
{
    CItemRecorder *recorder = CItemRecorder::instance();
    const int run = recorder->beginRun(Page::Replay, QStringLiteral("买家小王"));
    const int application = recorder->beginApplication(item(run, 7, Page::Replay), nullptr);
    QList<CJournal::Entry> entries = CJournal::entriesOfRun(recorder->runId(run));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].outcome, Outcome::Applying);
    QCOMPARE(CJournal::outcomeName(entries[0].outcome), QStringLiteral("申请中"));
    QCOMPARE(todaysCount(), 0);
    QVERIFY(historyRows().isEmpty());
    // Not counted before it has an outcome.
    QCOMPARE(recorder->totals(run).total(), 0);

    QVERIFY(recorder->complete(application, Outcome::Applied, QStringLiteral("申请成功"), {}, true,
                               nullptr));
    const QList<CJournal::Entry> completed = CJournal::entriesOfRun(recorder->runId(run));
    QCOMPARE(completed.size(), 1);
    QCOMPARE(completed[0].id, entries[0].id);
    QCOMPARE(completed[0].outcome, Outcome::Applied);
    QCOMPARE(completed[0].reason, QStringLiteral("申请成功"));
    QCOMPARE(todaysCount(), 1);
    QCOMPARE(historyRows().size(), 1);
    QCOMPARE(recorder->totals(run).text(), QStringLiteral("成功 1 失败 0 跳过 0"));
    // Done: nothing more is taken for it.
    QVERIFY(!recorder->complete(application, Outcome::Failed, QString(), {}, true, nullptr));
    QCOMPARE(recorder->totals(run).text(), QStringLiteral("成功 1 失败 0 跳过 0"));
}

void TestItemRecorder::lateAnswerReplacesTheEarlier_data()
{
    QTest::addColumn<Outcome>("late");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<int>("successDelta");
    QTest::addColumn<int>("failureDelta");
    QTest::addColumn<QStringList>("history");
    QTest::newRow("late success") << Outcome::Applied << QStringLiteral("成功 1 失败 0 跳过 0") << 1
                                  << -1 << QStringList{QStringLiteral("申请成功")};
    QTest::newRow("late failure") << Outcome::Failed << QStringLiteral("成功 0 失败 1 跳过 0") << 0
                                  << 0 << QStringList{QStringLiteral("申请失败")};
    QTest::newRow("late, page unreadable")
        << Outcome::PageUnreadable << QStringLiteral("成功 0 失败 0 跳过 1") << 0 << -1
        << QStringList();
}

// An answer after its deadline: the item counts once, by its last outcome, in the run's
// counts, in what the pages hear and in the journal's own counts and charts; the journal keeps
// both entries, the earlier marked as replaced.
void TestItemRecorder::lateAnswerReplacesTheEarlier()
{
    QFETCH(Outcome, late);
    QFETCH(QString, totals);
    QFETCH(int, successDelta);
    QFETCH(int, failureDelta);
    QFETCH(QStringList, history);

    CItemRecorder *recorder = CItemRecorder::instance();
    const int run = recorder->beginRun(Page::Random, QStringLiteral("买家小王"));
    const int application = recorder->beginApplication(item(run, 3), nullptr);
    QSignalSpy recorded(recorder, &CItemRecorder::recorded);
    recorder->complete(application, Outcome::ResultNeverShown, QStringLiteral("等待点击结果超时"),
                       {}, false, nullptr);
    QCOMPARE(recorder->totals(run).text(), QStringLiteral("成功 0 失败 1 跳过 0"));
    recorder->complete(application, late, QStringLiteral("结果超时后返回"), {}, true, nullptr);
    QCOMPARE(recorder->totals(run).text(), totals);
    QCOMPARE(recorder->totals(run).total(), 1);

    QCOMPARE(recorded.size(), 2);
    const auto change = recorded[1][0].value<CItemRecorder::Change>();
    QVERIFY(change.replaces);
    QCOMPARE(change.replaced, Outcome::ResultNeverShown);
    QCOMPARE(change.successDelta(), successDelta);
    QCOMPARE(change.failureDelta(), failureDelta);

    const QList<CJournal::Entry> entries = CJournal::entriesOfRun(recorder->runId(run));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].outcome, Outcome::ResultNeverShown);
    QVERIFY(entries[0].superseded);
    QCOMPARE(entries[1].outcome, late);
    QVERIFY(!entries[1].superseded);
    QCOMPARE(CJournal::totalsOfRun(recorder->runId(run)).text(), totals);
    // The record window shows both, the earlier as replaced.
    CJournalModel model;
    CJournal::Filter ofRun;
    ofRun.runId = recorder->runId(run);
    model.setFilter(ofRun);
    while (model.canFetchMore({}))
        model.fetchMore({});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, CJournalModel::Outcome).data().toString(),
             QStringLiteral("结果没有出现(已被后来的结果取代)"));
    QCOMPARE(model.index(1, CJournalModel::Outcome).data().toString(), CJournal::outcomeName(late));
    CJournal::Filter day;
    day.day = CClock::today();
    QCOMPARE(CJournal::totals(day).total(), 1);
    int charted = 0;
    for (const QList<int> &hours : CJournal::countsPerHour(CClock::today(), CJournal::Filter()))
        for (int count : hours)
            charted += count;
    QCOMPARE(charted, 1);
    QStringList states;
    for (const QString &row : historyRows())
        states << row.section(QLatin1Char('|'), -1);
    QCOMPARE(states, history);
    QCOMPARE(todaysCount(), late == Outcome::Applied ? 1 : 0);
}

// At start, an entry still "申请中" was left by a program that ended in its sequence: it reads
// that the result is unknown. Completed entries stay as they are.
void TestItemRecorder::applicationsLeftOpenAtStart()
{
    CItemRecorder *recorder = CItemRecorder::instance();
    const int run = recorder->beginRun(Page::Random, QStringLiteral("买家小王"));
    recorder->beginApplication(item(run, 1), nullptr);
    const int done = recorder->beginApplication(item(run, 2), nullptr);
    recorder->complete(done, Outcome::Applied, QStringLiteral("申请成功"), {}, true, nullptr);

    CJournal::closeApplicationsLeftOpen();
    const QList<CJournal::Entry> entries = CJournal::entriesOfRun(recorder->runId(run));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].outcome, Outcome::ResultUnknown);
    QCOMPARE(entries[0].reason, QStringLiteral("结果未知(程序在申请中结束)"));
    QCOMPARE(entries[1].outcome, Outcome::Applied);
    QCOMPARE(entries[1].reason, QStringLiteral("申请成功"));
}

// A database that refuses every write: the run still counts its own items (not the items of
// F2, nor of another run whose row could not be written either), and the refusal stays on the
// tip line's texts until a write goes through.
void TestItemRecorder::refusedRunCountsItsOwnItems()
{
    CItemRecorder *recorder = CItemRecorder::instance();
    refuseWrites(true);
    const int walk = recorder->beginRun(Page::Random, QStringLiteral("买家小王"));
    const int replay = recorder->beginRun(Page::Replay, QStringLiteral("买家小王"));
    QCOMPARE(recorder->runId(walk), qint64(0));
    QCOMPARE(recorder->runId(replay), qint64(0));
    QLabel tip;
    QVERIFY(!recorder->record(item(walk, 1), Outcome::Applied, QString(), {}, &tip));
    const int application = recorder->beginApplication(item(walk, 2), &tip);
    QVERIFY(!recorder->complete(application, Outcome::Applied, QString(), {}, true, &tip));
    QVERIFY(!recorder->record(item(replay, 3, Page::Replay), Outcome::Failed, QString(), {}, &tip));
    QVERIFY(!recorder->record(item(0, 4, Page::Manual), Outcome::Applied, QString(), {}, &tip));
    QCOMPARE(recorder->totals(walk).text(), QStringLiteral("成功 2 失败 0 跳过 0"));
    QCOMPARE(recorder->totals(replay).text(), QStringLiteral("成功 0 失败 1 跳过 0"));

    const QString page = QStringLiteral("<font size=5>申请成功,此商品的试用申请已提交</font>");
    QVERIFY2(CRecordWrite::withWarning(page).startsWith(page + QStringLiteral(" ")),
             qPrintable(CRecordWrite::withWarning(page)));
    QVERIFY(CRecordWrite::withWarning(page).contains(QStringLiteral("记录未能写入数据库:")));
    refuseWrites(false);
    QVERIFY(recorder->record(item(walk, 5), Outcome::Skipped, QString(), {}, &tip));
    QCOMPARE(CRecordWrite::withWarning(page), page);
    QCOMPARE(recorder->totals(walk).text(), QStringLiteral("成功 2 失败 0 跳过 1"));
    QCOMPARE(todaysCount(), 0);
}

QTEST_MAIN(TestItemRecorder)
#include "TestItemRecorder.moc"
