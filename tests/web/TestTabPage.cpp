#include "CShopSim.h"
#include "CTabPage.h"
#include "CWebFrame.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEventLoop>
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
    void everyLoadAnswersWithoutInput();
};

void TestTabPage::everyLoadAnswersWithoutInput()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    CTabPage page;
    auto *layout = new QVBoxLayout(&page);
    layout->addWidget(page.webView());
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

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
    connect(page.webView(), &QWebEngineView::loadFinished, &loop, [&](bool ok) {
        QVERIFY(ok);
        CWebFrame frame(page.webView()->page());
        const QString html = frame.toHtml();
        if (html.isEmpty())
            return;
        read << page.webView()->url().toString();
        if (read.size() == addresses.size())
            loop.quit();
        else
            page.webView()->load(addresses.at(read.size()));
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    page.webView()->load(addresses.first());
    loop.exec();

    QStringList expected;
    for (const QUrl &address : addresses)
        expected << address.toString();
    QCOMPARE(read, expected);
}

KELMORA_BROWSER_TEST_MAIN(TestTabPage)
#include "TestTabPage.moc"
