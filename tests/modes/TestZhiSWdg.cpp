/*
 * Checks two static functions of CZhiSWdg from tables, without building the widget or loading a
 * page. pageCase() gets page text and two flags and returns a case; the rows pair up markers to
 * pin down which one wins. advanceGrid() changes a ClickGrid that the caller keeps between calls,
 * so its tests replay a series of arrivals on one state and compare the whole path.
 */
#include "CZhiSWdg.h"

#include <QtTest>

// Test data columns store their values as Qt metatypes, so the nested enum is declared as one. The
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(CZhiSWdg::PageCase)

namespace {
using Case = CZhiSWdg::PageCase;

// Small fragments, each with the markers of one kind of page; joining two with + makes a page on
// which two cases compete.
const QString kMember = QStringLiteral("<li>我的收货地址</li>");
const QString kList =
    QStringLiteral("<span>正在进行</span><span>近期预告</span><span>试用报告</span>");
const QString kTask =
    QStringLiteral("<a>做任务赚金币</a><p class=\"user-grow-rank\">你打败了80%</p>");
const QString kOpen = QStringLiteral("<p>所有会员都可以免费申请</p>");
const QString kGiven = QStringLiteral("<p>共有12人获得该试用品</p>");
const QString kClosed = QStringLiteral("<p>申请已结束，名单审核中</p>");
const QString kApplied = QStringLiteral("<p>您已提交申请</p>");
} // namespace

// The random page's pure decisions: which case a loaded page is, and where the clicks on a
// list page go.
class TestZhiSWdg : public QObject
{
    Q_OBJECT

private slots:
    // Together the rows fix an order: member page with a start requested, list, open item, closed
    // item, applied item. The first that fits wins, and Other is what remains.
    void pageCases_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("startRequested");
        QTest::addColumn<bool>("applying");
        QTest::addColumn<Case>("expected");
        QTest::newRow("member page after start") << kMember << true << false << Case::WalkStart;
        QTest::newRow("member page without start") << kMember << false << false << Case::Other;
        // Without a requested start the member marker is passed over, and the list markers on the
        // same page still count.
        QTest::newRow("member page with list markers, no start")
            << kMember + kList << false << false << Case::ListPage;
        QTest::newRow("member page wins over list")
            << kMember + kList << true << false << Case::WalkStart;
        QTest::newRow("list page") << kList << false << false << Case::ListPage;
        QTest::newRow("list page lacking one marker")
            << QStringLiteral("正在进行 近期预告") << false << false << Case::Other;
        QTest::newRow("list wins over open item")
            << kList + kOpen << false << false << Case::ListPage;
        QTest::newRow("task page") << kTask << false << false << Case::MemberTask;
        QTest::newRow("task link without rank")
            << QStringLiteral("<a>做任务赚金币</a>") << false << false << Case::Other;
        // Both task markers are here except for the quote after user-grow-rank, so the match
        // includes that quote.
        QTest::newRow("rank without quote")
            << QStringLiteral("<a>做任务赚金币</a>user-grow-rank>你打败了") << false << false
            << Case::Other;
        QTest::newRow("open item") << kOpen << false << false << Case::OpenItem;
        QTest::newRow("open item while applying") << kOpen << false << true << Case::Other;
        QTest::newRow("open beats closed") << kOpen + kClosed << false << false << Case::OpenItem;
        // Applying switches off the open case alone; the page is still tested for the later ones.
        QTest::newRow("open and applied while applying")
            << kOpen + kApplied << false << true << Case::AppliedItem;
        QTest::newRow("given out") << kGiven << false << false << Case::ClosedItem;
        QTest::newRow("closed") << kClosed << false << false << Case::ClosedItem;
        // The applied text stands first in the page, which shows that the order of the tests
        // decides and not the position in the text.
        QTest::newRow("closed beats applied")
            << kApplied + kClosed << false << false << Case::ClosedItem;
        QTest::newRow("applied") << kApplied << false << false << Case::AppliedItem;
        QTest::newRow("anything else")
            << QStringLiteral("<p>登录</p>") << true << false << Case::Other;
        QTest::newRow("empty") << QString() << false << false << Case::Other;
    }
    void pageCases()
    {
        QFETCH(QString, html);
        QFETCH(bool, startRequested);
        QFETCH(bool, applying);
        QFETCH(Case, expected);
        QCOMPARE(CZhiSWdg::pageCase(html, startRequested, applying), expected);
    }

    // Arrivals on list pages with the given grid: the positions clicked and where the next
    // list page is due.
    void gridWalk_data()
    {
        QTest::addColumn<QList<int>>("grid");
        QTest::addColumn<QList<QPoint>>("clicks");
        QTest::addColumn<QList<int>>("nextPageAt");
        // Two columns and three rows: 430 + 380 = 810, then 279 + 157 = 436 and 436 + 157 = 593.
        // Arrival 6 finds the six items used up, returns to the first position and asks for the
        // next page; arrival 7 clicks that page's first item.
        const QList<QPoint> defaults = {{430, 279}, {810, 279}, {430, 436}, {810, 436}, {430, 593},
                                        {810, 593}, {430, 279}, {430, 279}, {810, 279}};
        QTest::newRow("defaults") << QList<int>{430, 279, 380, 157} << defaults << QList<int>{6};
        // A page takes seven arrivals, six items and the turn, so the turns fall on 6 and 13.
        QTest::newRow("two pages")
            << QList<int>{10, 20, 100, 50}
            << QList<QPoint>{{10, 20},   {110, 20}, {10, 70},   {110, 70}, {10, 120},
                             {110, 120}, {10, 20},  {10, 20},   {110, 20}, {10, 70},
                             {110, 70},  {10, 120}, {110, 120}, {10, 20}}
            << QList<int>{6, 13};
        // With no steps the position never moves, yet the turn still comes at arrival 6, because
        // it depends on the count of clicks.
        QTest::newRow("zero steps")
            << QList<int>{5, 5, 0, 0} << QList<QPoint>(8, QPoint(5, 5)) << QList<int>{6};
    }
    void gridWalk()
    {
        QFETCH(QList<int>, grid);
        QFETCH(QList<QPoint>, clicks);
        QFETCH(QList<int>, nextPageAt);
        CZhiSWdg::ClickGrid state{0, grid[0], grid[1]};
        QList<QPoint> clicked;
        QList<int> nextPages;
        for (int arrival = 0; arrival < clicks.size(); ++arrival) {
            if (CZhiSWdg::advanceGrid(state, grid[0], grid[1], grid[2], grid[3]))
                nextPages << arrival;
            // Read after the call, since advanceGrid() puts the position for this arrival into the
            // state. The turning arrival is recorded too, with the first position.
            clicked << QPoint(state.x, state.y);
            QVERIFY(state.clickNum >= 0 && state.clickNum <= 6);
        }
        QCOMPARE(clicked, clicks);
        QCOMPARE(nextPages, nextPageAt);
    }

    // New positions in the middle of a page: the grid starts again from the new first item
    // while the count of clicks goes on, so the page's remaining items are still clicked.
    void positionsChangeKeepsCount()
    {
        CZhiSWdg::ClickGrid state{0, 430, 279};
        CZhiSWdg::advanceGrid(state, 430, 279, 380, 157);
        CZhiSWdg::advanceGrid(state, 430, 279, 380, 157);
        QCOMPARE(state.clickNum, 2);
        // What a load does when the settings dialog saved new positions.
        state.x = 100;
        state.y = 200;
        CZhiSWdg::advanceGrid(state, 100, 200, 300, 150);
        // The third click opens the second row: x is back at the left column, 100, and y is 200 +
        // 150 = 350. The fourth moves right to 100 + 300 = 400.
        QCOMPARE(QPoint(state.x, state.y), QPoint(100, 350));
        QCOMPARE(state.clickNum, 3);
        CZhiSWdg::advanceGrid(state, 100, 200, 300, 150);
        QCOMPARE(QPoint(state.x, state.y), QPoint(400, 350));
    }
};

// A QCoreApplication is enough here, as no widget is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestZhiSWdg)
#include "TestZhiSWdg.moc"
