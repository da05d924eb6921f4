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

// Showing a click result on the status lines, and the running counts that follow the day, in
// a real records file.
class TestSubmission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countsFollowTheDay();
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

void TestSubmission::showCounts_data()
{
    QTest::addColumn<bool>("clearTip");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("tip");

    QTest::newRow("success") << false << true
                             << "<font size=5>申请成功,此商品的试用申请已提交</font>";
    QTest::newRow("tab shown") << true << true << "";
    QTest::newRow("failure") << false << false
                             << "<font size=5 "
                                "color='white'>申请没有成功:点击后页面没有变化,"
                                "请在“功能设置”里点“示教点击位置”重新设置按钮位置</font>";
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
