#include "WalkRun.h"

#include <QDateTime>
#include <QtTest>

namespace {
// A walk's log as the program writes it, from (milliseconds after the start, text) pairs.
QStringList logOf(const QList<QPair<int, QString>> &lines)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0));
    QStringList log;
    for (const auto &line : lines) {
        log << start.addMSecs(line.first).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) +
                   QStringLiteral("[debug] ") + line.second + QStringLiteral("\r");
        log << QString(); // the program ends its lines with CR LF
    }
    return log;
}
} // namespace

// The bench reads the random walk's time from the program's log and splits what lies above
// the designed pauses into loads, lookups and measures: each line kind must land in its part.
class TestWalkAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void splitsTheWalk();
    void nothingBeforeTheFirstListPage();
};

void TestWalkAnalysis::splitsTheWalk()
{
    const QString list = QStringLiteral("目前首页面地址: http://shop/list.htm?o_cat_id=1601");
    QList<QPair<int, QString>> lines = {
        {-5000, QStringLiteral("autologin")},
        {0, list},
        // An item applied for: load 300 above the click's pause, lookup 50, sequence 250
        // above its four pauses, the way back 400.
        {2000, QStringLiteral("m_clickNum 1")},
        {3300, QStringLiteral("currenturl http://shop/detail.htm?id=t1")},
        {3300, QStringLiteral("m_shenUrl http://shop/detail.htm?id=t1")},
        {3350, QStringLiteral("答案是:红色")},
        {4400, QStringLiteral("wait shenqsize 0")},
        {5500, QStringLiteral("wait sucessSize 0")},
        {7600, QStringLiteral("slotZhiShenQFinish")},
        {7600, QStringLiteral("最后结束时间: 10:00:07")},
        {8000, list},
        // An item applied for before: passed over.
        {10000, QStringLiteral("m_clickNum 2")},
        {11200, QStringLiteral("currenturl http://shop/detail.htm?id=t2")},
        {11200, QStringLiteral("此页面已经提交过申请啦,因此进入下一条")},
        {11200, QStringLiteral("slotZhiShenQFinish")},
        {11500, list},
        // No answer: the lookup ends with the item.
        {13500, QStringLiteral("m_clickNum 3")},
        {14600, QStringLiteral("currenturl http://shop/detail.htm?id=t3")},
        {14600, QStringLiteral("m_shenUrl http://shop/detail.htm?id=t3")},
        {14700, QStringLiteral("slotZhiShenQFinish")},
        {15000, list},
        // A sequence that sees no change and fails: none of its time is designed, however
        // many looks it took.
        {17000, QStringLiteral("m_clickNum 4")},
        {18100, QStringLiteral("currenturl http://shop/detail.htm?id=t4")},
        {18100, QStringLiteral("m_shenUrl http://shop/detail.htm?id=t4")},
        {18150, QStringLiteral("答案是:XL")},
    };
    for (int look = 0; look < 7; ++look)
        lines.append({19200 + look * 1000, QStringLiteral("wait shenqsize %1").arg(look)});
    lines.append({26300, QStringLiteral("slotZhiShenQFinish")});
    lines.append({26700, list});

    const WalkRun::Timing timing = WalkRun::analyse(logOf(lines), 1000);
    QCOMPARE(timing.clicks, 4);
    QCOMPARE(timing.sequences, 2);
    QCOMPARE(timing.total, 26700.0);
    // Three pauses per list click, four per successful application.
    QCOMPARE(timing.floor, 4 * 3000.0 + 4000.0);
    QCOMPARE(timing.loads, 300.0 + 400.0 + 200.0 + 300.0 + 100.0 + 300.0 + 100.0 + 400.0);
    QCOMPARE(timing.lookups, 50.0 + 100.0 + 50.0);
    // The failed sequence whole: from its answer (18150) to its end (26300).
    QCOMPARE(timing.measures, 250.0 + 8150.0);
}

void TestWalkAnalysis::nothingBeforeTheFirstListPage()
{
    const WalkRun::Timing timing =
        WalkRun::analyse(logOf({{0, QStringLiteral("m_clickNum 1")},
                                {1500, QStringLiteral("currenturl http://shop/detail.htm?id=t1")}}),
                         1000);
    QCOMPARE(timing.clicks, 0);
    QCOMPARE(timing.total, 0.0);
    QCOMPARE(timing.floor, 0.0);
}

QTEST_GUILESS_MAIN(TestWalkAnalysis)
#include "TestWalkAnalysis.moc"
