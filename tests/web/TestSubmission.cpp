#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CSubmission.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList g_log;

void collectLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_log.append(message);
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// Recording a click result: status lines, today's count and the history, in a real records
// file.
class TestSubmission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void saveTodaySuccess();
    void newDayGetsItsRow();
    void countsFollowTheDay();
    void recordAttempt_data();
    void recordAttempt();
    void refusedWritesAreToldOnce_data();
    void refusedWritesAreToldOnce();
    void showCounts_data();
    void showCounts();

private:
    QTemporaryDir m_dir;
};

void TestSubmission::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    QVERIFY(QDir().mkpath(m_dir.filePath("appdata")));
    QVERIFY(CDataBase::initDataBase());
    QVERIFY(CAppState::ms_db.databaseName().startsWith(m_dir.path()));
    qInstallMessageHandler(collectLog);
}

void TestSubmission::init()
{
    g_log.clear();
}

void TestSubmission::saveTodaySuccess()
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec("update tbResult set mscu=5"));
    QVERIFY(query.exec("insert into tbResult(mdate,mscu,merr) values('2020-01-01',1,0)"));
    QLabel tip(QStringLiteral("before"));
    CSubmission::saveTodaySuccess(&tip);
    QCOMPARE(tip.text(), QStringLiteral("before"));
    QVERIFY(query.exec("select mdate, mscu from tbResult order by mdate"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("2020-01-01"));
    QCOMPARE(query.value(1).toInt(), 1);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), today());
    QCOMPARE(query.value(1).toInt(), 6);
}

// A run that goes on past midnight finds no row for the new day: the success starts it.
void TestSubmission::newDayGetsItsRow()
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec("delete from tbResult"));
    QVERIFY(query.exec("insert into tbResult(mdate,mscu,merr) values('2020-01-01',7,0)"));
    CSubmission::saveTodaySuccess(nullptr);
    CSubmission::saveTodaySuccess(nullptr);
    QVERIFY(query.exec("select mdate||'/'||mscu||'/'||merr from tbResult order by mdate"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    QCOMPARE(rows,
             (QStringList{QStringLiteral("2020-01-01/7/0"), today() + QStringLiteral("/2/0")}));
}

// The running counts belong to the day they were made in: the first result of a new day
// starts them again, the manual page's successes from what the new day holds already; the
// same day again changes nothing.
void TestSubmission::countsFollowTheDay()
{
    const auto restore = qScopeGuard([] {
        CClock::shiftTo({});
        CSubmission::followDay();
    });
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec("insert into tbResult(mdate,mscu,merr) values('2031-01-02',3,0)"));
    const auto counts = [] {
        return QList<int>{CAppState::ms_todaySuccess, CAppState::ms_successCount,
                          CAppState::ms_failCount, CAppState::ms_zhiSuccessCount,
                          CAppState::ms_zhiFailCount};
    };
    const auto setCounts = [] {
        CAppState::ms_todaySuccess = 1;
        CAppState::ms_successCount = 8;
        CAppState::ms_failCount = 2;
        CAppState::ms_zhiSuccessCount = 5;
        CAppState::ms_zhiFailCount = 4;
    };

    CClock::shiftTo(QDateTime(QDate(2031, 1, 1), QTime(23, 59, 59)));
    CSubmission::followDay();
    setCounts();
    CSubmission::followDay();
    QCOMPARE(counts(), (QList<int>{1, 8, 2, 5, 4}));

    CClock::shiftTo(QDateTime(QDate(2031, 1, 2), QTime(0, 0, 1)));
    CSubmission::followDay();
    QCOMPARE(CAppState::ms_countDay, QDate(2031, 1, 2));
    QCOMPARE(counts(), (QList<int>{3, 3, 0, 0, 0}));

    // A day without a stored row starts from nothing.
    CClock::shiftTo(QDateTime(QDate(2031, 1, 3), QTime(0, 0, 1)));
    setCounts();
    CSubmission::followDay();
    QCOMPARE(counts(), (QList<int>{0, 0, 0, 0, 0}));

    // Counts made before any day was read (no records file) are taken as today's.
    CAppState::ms_countDay = QDate();
    setCounts();
    CSubmission::followDay();
    QCOMPARE(CAppState::ms_countDay, QDate(2031, 1, 3));
    QCOMPARE(counts(), (QList<int>{1, 8, 2, 5, 4}));
}

void TestSubmission::recordAttempt_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("stored");

    QTest::newRow("success") << "纯棉T恤"
                             << "http://127.0.0.1/detail.htm?id=1"
                             << "buyer1" << true << true;
    QTest::newRow("failure, page text with quotes") << "it's \"x\"'); drop table tbUser; --"
                                                    << "http://a/b?x='1'"
                                                    << "买家" << false << true;
    QTest::newRow("no account") << "t"
                                << "http://a"
                                << "" << true << false;
    QTest::newRow("no title") << ""
                              << "http://a"
                              << "buyer1" << true << false;
    QTest::newRow("no address") << "t"
                                << ""
                                << "buyer1" << true << false;
}

void TestSubmission::recordAttempt()
{
    QFETCH(QString, title);
    QFETCH(QString, address);
    QFETCH(QString, account);
    QFETCH(bool, success);
    QFETCH(bool, stored);
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec("delete from tbUser"));
    QLabel tip(QStringLiteral("before"));
    CSubmission::recordAttempt(title, address, account, today(), success, &tip);
    QCOMPARE(tip.text(), QStringLiteral("before"));
    QVERIFY(query.exec("select mname, murl, muser, mdate, mstate from tbUser"));
    QCOMPARE(query.next(), stored);
    QCOMPARE(g_log.contains(QStringLiteral("user||url||title empty")), !stored);
    if (!stored)
        return;
    QCOMPARE(query.value(0).toString(), title);
    QCOMPARE(query.value(1).toString(), address);
    QCOMPARE(query.value(2).toString(), account);
    QCOMPARE(query.value(3).toString(), today());
    QCOMPARE(query.value(4).toString(),
             success ? QStringLiteral("申请成功") : QStringLiteral("申请失败"));
    QVERIFY(!query.next());
}

// A database that refuses writes (here: made read-only) is told on the tip line and in the
// log at the first refusal, not at each one after it; a write that goes through ends the spell,
// and the next refusal is told again. Nothing stops: every call returns to its page.
void TestSubmission::refusedWritesAreToldOnce_data()
{
    QTest::addColumn<bool>("countFirst");
    QTest::newRow("today's count refused first") << true;
    QTest::newRow("history row refused first") << false;
}

void TestSubmission::refusedWritesAreToldOnce()
{
    QFETCH(bool, countFirst);
    QSqlQuery query(CAppState::ms_db);
    const auto write = [](bool count, QLabel *tip) {
        if (count)
            CSubmission::saveTodaySuccess(tip);
        else
            CSubmission::recordAttempt(QStringLiteral("t"), QStringLiteral("http://a/"),
                                       QStringLiteral("buyer1"), today(), true, tip);
    };
    const auto refusalsLogged = [] {
        return g_log.filter(QStringLiteral("记录未能写入数据库:")).size();
    };
    // A write that goes through first: whatever an earlier case left, no spell is on.
    write(false, nullptr);
    QVERIFY(query.exec("delete from tbUser"));
    QVERIFY(query.exec("delete from tbResult"));
    QVERIFY(query.exec("insert into tbResult(mdate,mscu,merr) values('" + today() + "',3,0)"));

    QVERIFY(query.exec("pragma query_only=1"));
    const auto writable =
        qScopeGuard([] { QSqlQuery(CAppState::ms_db).exec("pragma query_only=0"); });
    QLabel tip(QStringLiteral("before"));
    write(countFirst, &tip);
    QVERIFY2(tip.text().startsWith(QStringLiteral("<font size=5 color=white>记录未能写入数据库:")),
             qPrintable(tip.text()));
    QVERIFY2(tip.text().contains(QStringLiteral("readonly")), qPrintable(tip.text()));
    QCOMPARE(refusalsLogged(), 1);

    // The same trouble on: neither the tip line nor the log hear of it again.
    for (bool count : {true, false, countFirst}) {
        QLabel later(QStringLiteral("page text"));
        write(count, &later);
        QCOMPARE(later.text(), QStringLiteral("page text"));
    }
    QCOMPARE(refusalsLogged(), 1);

    // Writes go through again, then fail anew: told once more.
    QVERIFY(query.exec("pragma query_only=0"));
    QLabel through(QStringLiteral("page text"));
    write(!countFirst, &through);
    QCOMPARE(through.text(), QStringLiteral("page text"));
    QVERIFY(query.exec("pragma query_only=1"));
    QLabel again(QStringLiteral("page text"));
    write(countFirst, &again);
    QVERIFY(again.text().contains(QStringLiteral("记录未能写入数据库:")));
    QCOMPARE(refusalsLogged(), 2);

    // Only the write between the spells is stored.
    QVERIFY(query.exec("pragma query_only=0"));
    QVERIFY(query.exec("select count(*) from tbUser"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), countFirst ? 1 : 0);
    QVERIFY(query.exec("select mscu from tbResult where mdate='" + today() + "'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), countFirst ? 3 : 4);
}

void TestSubmission::showCounts_data()
{
    QTest::addColumn<bool>("clearTip");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("tip");

    QTest::newRow("success") << false << true << "<font size=5>该商品试用结束...</font>";
    QTest::newRow("tab shown") << true << true << "";
    QTest::newRow("failure") << false << false
                             << "<font size=5 "
                                "color='white'>您电脑分辨率不在软件支持范围内,"
                                "在功能设置里重新设置免费申请按钮位置即可</font>";
}

void TestSubmission::showCounts()
{
    QFETCH(bool, clearTip);
    QFETCH(bool, success);
    QFETCH(QString, tip);
    QLabel count;
    QLabel tipLabel(QStringLiteral("before"));
    CSubmission::showCounts(clearTip, success, 6, 2, &count, &tipLabel);
    QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:6 失败次数:2</font>"));
    QCOMPARE(tipLabel.text(), tip);
    CSubmission::showCounts(clearTip, success, 6, 3, &count, nullptr);
    QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:6 失败次数:3</font>"));
}

QTEST_MAIN(TestSubmission)
#include "TestSubmission.moc"
