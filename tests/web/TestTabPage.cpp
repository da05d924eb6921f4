#include "CShopSim.h"
#include "CTabPage.h"
#include "CWebFrame.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>

// A trial page's view as the user sees it: shown, loading one shop page after another by
// address, and read from each load's handler without any mouse or keyboard input.
class TestTabPage : public QObject
{
    Q_OBJECT

private slots:
    void everyLoadAnswersWithoutInput_data();
    void everyLoadAnswersWithoutInput();
    void progressBarOnScreenFollowsTheLoad();
};

void TestTabPage::everyLoadAnswersWithoutInput_data()
{
    QTest::addColumn<bool>("behind");
    QTest::newRow("shown") << false;
    // In a tab behind the one in view, as the manual page's first loads are when the user
    // opens the random tab at once.
    QTest::newRow("in a tab behind") << true;
}

void TestTabPage::everyLoadAnswersWithoutInput()
{
    QFETCH(bool, behind);
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    QTabWidget tabs;
    auto *page = new CTabPage;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(page->webView());
    tabs.addTab(page, QStringLiteral("page"));
    tabs.addTab(new QWidget, QStringLiteral("other"));
    tabs.resize(1000, 700);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    if (behind)
        tabs.setCurrentIndex(1);

    // Each load's handler reads the page and then loads the next address, as the random walk
    // does from list page to login page and back.
    // Without help the engine leaves some of these loads unanswered now and then, so the
    // round is walked three times.
    QList<QUrl> addresses;
    for (int round = 0; round < 3; ++round)
        addresses << sim.homeUrl() << sim.loginUrl() << sim.itemUrl(QStringLiteral("1"))
                  << sim.memberTaskUrl();
    QStringList read;
    QEventLoop loop;
    connect(page->webView(), &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        QVERIFY(ok);
        CWebFrame frame(page->webView()->page());
        const QString html = frame.toHtml();
        if (html.isEmpty())
            return;
        read << page->webView()->url().toString();
        if (read.size() == addresses.size())
            loop.quit();
        else
            page->webView()->load(addresses.at(read.size()));
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    page->webView()->load(addresses.first());
    loop.exec();

    QStringList expected;
    for (const QUrl &address : addresses)
        expected << address.toString();
    QCOMPARE(read, expected);
}

// The bar paints its value with the window's next frame rather than at once; on the screen it
// must still show every value it was given, the last one of a load included.
void TestTabPage::progressBarOnScreenFollowsTheLoad()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    CTabPage page;
    auto *layout = new QVBoxLayout(&page);
    layout->addWidget(page.webView());
    layout->addWidget(page.progressBar());
    page.resize(800, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QProgressBar *bar = page.progressBar();
    const auto onScreen = [bar] {
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    for (const int value : {5, 60, 100}) {
        page.slotUrlProgress(value);
        QCOMPARE(bar->value(), value);
        const QImage expected = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), expected, 5000);
    }
    // A real load ends with the bar full on the screen.
    QSignalSpy finished(page.webView(), &QWebEngineView::loadFinished);
    page.webView()->load(sim.homeUrl());
    QVERIFY(finished.wait(20000));
    QCOMPARE(bar->value(), 100);
    const QImage full = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), full, 5000);
}

KELMORA_BROWSER_TEST_MAIN(TestTabPage)
#include "TestTabPage.moc"
