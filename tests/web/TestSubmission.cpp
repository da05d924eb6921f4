#include "CAppState.h"
#include "CDataBase.h"
#include "CSubmission.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QLabel>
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
    void recordAttempt_data();
    void recordAttempt();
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
    CSubmission::saveTodaySuccess();
    QVERIFY(query.exec("select mdate, mscu from tbResult order by mdate"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("2020-01-01"));
    QCOMPARE(query.value(1).toInt(), 1);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), today());
    QCOMPARE(query.value(1).toInt(), 6);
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
    CSubmission::recordAttempt(title, address, account, today(), success);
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
