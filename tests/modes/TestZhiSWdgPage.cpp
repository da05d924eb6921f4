#include "CAppState.h"
#include "CClock.h"
#include "CConfig.h"
#include "CDataBase.h"
#include "CShouSWdg.h"
#include "CSpeciesWdg.h"
#include "CSubmission.h"
#include "CZhiSWdg.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <unistd.h>

// The random page as a widget: its start, its status lines and the end of an application,
// without a shop behind it.
class TestZhiSWdgPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QScopedPointer<CConfig> m_config;

    static int storedOn(const QDate &day)
    {
        QSqlQuery query(CAppState::ms_db);
        query.exec(QStringLiteral("select mscu from tbResult where mdate='%1'")
                       .arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
        return query.next() ? query.value(0).toInt() : -1;
    }
    static int todayStored() { return storedOn(CClock::today()); }

    static int tbUserRows()
    {
        QSqlQuery query(CAppState::ms_db);
        query.exec(QStringLiteral("select count(*) from tbUser"));
        return query.next() ? query.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateUserFolders(m_dir.path());
        const QString ini = m_dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, QStringLiteral("species/typename0"),
                                QStringLiteral("服装&16^裙装&1602,T恤&1601,"));
        m_config.reset(new CConfig(ini, nullptr));
        m_config->loadConfig();
        QVERIFY(CDataBase::initDataBase());
    }

    // The start button opens a fresh picker, titled and centred on the program's own monitor
    // (also where it is not the leftmost one); confirming it with nothing ticked starts
    // nothing and asks for categories on the tip line.
    void startWithoutPicksWaits()
    {
        CZhiSWdg page;
        QLabel tip;
        page.setTipLabel(&tip);
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect area = page.screen()->availableGeometry();
        page.startButton()->click();
        CSpeciesWdg *picker = page.speciesPicker();
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), QStringLiteral("自动试用商品种类"));
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        const QRect frame = picker->frameGeometry();
        // Up to the window manager's frame, added once the picker is shown.
        QVERIFY2(area.contains(frame) && (frame.center() - area.center()).manhattanLength() <= 30,
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
        QSignalSpy loads(page.webView(), &QWebEngineView::loadStarted);
        picker->okButton()->click();
        QVERIFY(CAppState::ms_pickedIds.isEmpty());
        QVERIFY(!page.isStartRequested());
        QVERIFY(tip.text().contains(QStringLiteral("选择试用的商品种类")));
        QTest::qWait(200);
        QCOMPARE(loads.count(), 0);

        // With a pick, the start loads the login page and waits for the member page.
        page.startButton()->click();
        QVERIFY(page.speciesPicker() != picker);
        page.speciesPicker()->checkBoxes().at(2)->setChecked(true);
        page.speciesPicker()->okButton()->click();
        QCOMPARE(CAppState::ms_pickedIds, QStringList{QStringLiteral("T恤&1601")});
        QVERIFY(page.isStartRequested());
        QCOMPARE(page.listUrl(), QUrl(CAppState::ms_loginUrl));
    }

    void statusLines()
    {
        CZhiSWdg page;
        QLabel tip;
        QLabel count;
        page.setTipLabel(&tip);
        page.setCountLabel(&count);
        CAppState::ms_zhiSuccessCount = 3;
        CAppState::ms_zhiFailCount = 2;
        tip.setText(QStringLiteral("old"));
        CAppState::ms_autoLogin = 1;
        page.slotInitZhiTipLabel();
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:3 失败次数:2</font>"));
        QCOMPARE(tip.text(), QStringLiteral("<font size=5>点击开始按钮</font>"));
        // Without the automatic login the page's own login is the user's to make.
        CAppState::ms_autoLogin = 0;
        page.slotInitZhiTipLabel();
        QVERIFY2(tip.text().contains(QStringLiteral("本页面要单独登录淘宝")),
                 qPrintable(tip.text()));
    }

    // A success is counted, added to today's stored count and shown; the 21st shows the limit
    // and stays shown. A failure is counted and shown, and sends the user to the positions on
    // the tip line; today's stored successes stay.
    void endOfApplication()
    {
        CZhiSWdg page;
        QLabel tip;
        QLabel count;
        page.setTipLabel(&tip);
        page.setCountLabel(&count);
        const int rows = tbUserRows();
        const int stored = todayStored();

        CAppState::ms_zhiSuccessCount = 19;
        CAppState::ms_zhiFailCount = 0;
        page.slotZhiShenQFinish(true);
        QCOMPARE(CAppState::ms_zhiSuccessCount, 20);
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:20 失败次数:0</font>"));
        QCOMPARE(tip.text(), QStringLiteral("<font size=5>申请成功,此商品的试用申请已提交</font>"));
        QCOMPARE(todayStored(), stored + 1);
        // No item and no account yet: nothing for the history.
        QCOMPARE(tbUserRows(), rows);

        page.slotZhiShenQFinish(true);
        QCOMPARE(CAppState::ms_zhiSuccessCount, 21);
        QCOMPARE(tip.text(), QStringLiteral("<font color=white size=5>淘宝试用上限已到...</font>"));

        page.slotZhiShenQFinish(false);
        page.slotZhiShenQFinish(false);
        QCOMPARE(CAppState::ms_zhiSuccessCount, 21);
        QCOMPARE(CAppState::ms_zhiFailCount, 2);
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:21 失败次数:2</font>"));
        QVERIFY(tip.text().contains(QStringLiteral("重新设置按钮位置")));
        QCOMPARE(todayStored(), stored + 2);
    }

    // Today's stored count holds the day's successes of both pages: two stored earlier in the
    // day, six of the random page and one of the manual page make nine, whatever each page's
    // own count line shows.
    void dayCountAddsBothPages()
    {
        QSqlQuery(CAppState::ms_db)
            .exec(QStringLiteral("update tbResult set mscu=2 where mdate='%1'")
                      .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(todayStored(), 2);
        CAppState::ms_zhiSuccessCount = 0;
        CZhiSWdg random;
        for (int i = 0; i < 6; ++i)
            random.slotZhiShenQFinish(true);
        QCOMPARE(CAppState::ms_zhiSuccessCount, 6);
        QCOMPARE(todayStored(), 8);

        CAppState::ms_todaySuccess = 2;
        CAppState::ms_loginUrl = QStringLiteral("about:blank");
        CShouSWdg manual;
        manual.slotShouShenQFinish(true);
        QCOMPARE(CAppState::ms_successCount, 3);
        QCOMPARE(todayStored(), 9);
    }

    // A run started the day before goes on past midnight: each success is stored in the day
    // it was made, and the count lines start again with the new day.
    void resultsFollowTheNewDay()
    {
        const auto restore = qScopeGuard([] {
            CClock::shiftTo({});
            CSubmission::followDay();
        });
        const QDate evening(2031, 5, 9);
        const QDate morning = evening.addDays(1);
        CAppState::ms_loginUrl = QStringLiteral("about:blank");
        CZhiSWdg random;
        QLabel count;
        random.setCountLabel(&count);
        CShouSWdg manual;
        CClock::shiftTo(QDateTime(evening, QTime(23, 59, 58)));
        CSubmission::followDay();
        CAppState::ms_zhiSuccessCount = 4;
        CAppState::ms_zhiFailCount = 1;
        CAppState::ms_successCount = 6;
        CAppState::ms_failCount = 2;
        random.slotZhiShenQFinish(true);
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:5 失败次数:1</font>"));
        QCOMPARE(storedOn(evening), 1);

        CClock::shiftTo(QDateTime(morning, QTime(0, 0, 5)));
        random.slotZhiShenQFinish(true);
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:1 失败次数:0</font>"));
        random.slotZhiShenQFinish(false);
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:1 失败次数:1</font>"));
        QCOMPARE(storedOn(evening), 1);
        QCOMPARE(storedOn(morning), 1);
        // The manual page's count started again at the day's first result, 0 stored then.
        manual.slotShouShenQFinish(true);
        QCOMPARE(CAppState::ms_successCount, 1);
        QCOMPARE(CAppState::ms_failCount, 0);
        QCOMPARE(storedOn(morning), 2);
        // The tab shown again in the morning shows the morning's counts.
        count.clear();
        random.slotInitZhiTipLabel();
        QCOMPARE(count.text(), QStringLiteral("<font size=5>成功次数:1 失败次数:1</font>"));
    }
};

KELMORA_BROWSER_TEST_MAIN(TestZhiSWdgPage)
#include "TestZhiSWdgPage.moc"
