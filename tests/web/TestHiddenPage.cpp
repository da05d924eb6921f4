#include "CCommonFun.h"
#include "CHiddenPage.h"
#include "CShopSim.h"
#include "CTabPage.h"
#include "TestSupport.h"

#include <QHttpServerRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
CShopSim::Reply page(const QString &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    CShopSim::Reply reply;
    reply.body = (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                 "<body>") +
                  body + QStringLiteral("</body></html>"))
                     .toUtf8();
    reply.headers = headers;
    return reply;
}

QString requestCookies(const QHttpServerRequest &request)
{
    for (const auto &header : request.headers()) {
        if (header.first.compare("Cookie", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(header.second);
    }
    return QStringLiteral("none");
}

// An address where nothing listens: a port that was free a moment ago.
QUrl deadAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/gone").arg(probe.serverPort()));
}
} // namespace

// The program's hidden page is made once and lent to each hidden load: every load must give
// its own page and nothing of an earlier one (content, cookies, storage), also when one load
// starts while another waits.
class TestHiddenPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void consecutiveLoadsGiveTheirOwnPage();
    void cookiesStayWithinOneLoad();
    void storageDoesNotCarryOver();
    void nestedLoadGetsPageOfItsOwn();
    void trialPageCookiesNeverReachHiddenLoads();
    void leasesShareOneProfileAndReuseThePage();

private:
    QTemporaryDir m_dir;
    CShopSim m_sim;
};

void TestHiddenPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    m_sim.addPage(QStringLiteral("/hidden/a"),
                  [](const QHttpServerRequest &) { return page(QStringLiteral("<p>page A</p>")); });
    m_sim.addPage(QStringLiteral("/hidden/b"),
                  [](const QHttpServerRequest &) { return page(QStringLiteral("<p>page B</p>")); });
    // Sets a cookie and goes on to the echo within the same load.
    m_sim.addPage(QStringLiteral("/hidden/set"), [](const QHttpServerRequest &) {
        CShopSim::Reply reply = page(QStringLiteral("moved"), {{"Set-Cookie", "lookup=secret"},
                                                               {"Location", "/hidden/echo"}});
        reply.status = 302;
        return reply;
    });
    m_sim.addPage(QStringLiteral("/hidden/echo"), [](const QHttpServerRequest &request) {
        return page(QStringLiteral("<p id=\"cookies\">cookies: %1</p>")
                        .arg(requestCookies(request).toHtmlEscaped()));
    });
    m_sim.addPage(QStringLiteral("/hidden/store"), [](const QHttpServerRequest &) {
        return page(QStringLiteral("<script>localStorage.setItem('k', 'kept');"
                                   "sessionStorage.setItem('k', 'kept');</script>stored"));
    });
    m_sim.addPage(QStringLiteral("/hidden/read"), [](const QHttpServerRequest &) {
        return page(
            QStringLiteral("<p id=\"out\"></p><script>document.getElementById('out').textContent = "
                           "'local=' + localStorage.getItem('k') + ' session=' + "
                           "sessionStorage.getItem('k');</script>"));
    });
    QVERIFY(m_sim.start() != 0);
}

void TestHiddenPage::consecutiveLoadsGiveTheirOwnPage()
{
    const QString a = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/a")));
    QVERIFY2(a.contains(QStringLiteral("page A")), qPrintable(a));
    const QString b = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/b")));
    QVERIFY2(b.contains(QStringLiteral("page B")), qPrintable(b));
    QVERIFY(!b.contains(QStringLiteral("page A")));
    // A load that fails answers nothing, not the page shown before.
    QCOMPARE(CCommonFun::loadHtml(deadAddress()), QString());
    const QString again = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/a")));
    QVERIFY(again.contains(QStringLiteral("page A")));
    QVERIFY(!again.contains(QStringLiteral("page B")));
}

void TestHiddenPage::cookiesStayWithinOneLoad()
{
    // The cookie set on the way reaches the next request of the same load...
    const QString first = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/set")));
    QVERIFY2(first.contains(QStringLiteral("cookies: lookup=secret")), qPrintable(first));
    // ...and no later load.
    const QString next = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/echo")));
    QVERIFY2(next.contains(QStringLiteral("cookies: none")), qPrintable(next));
}

void TestHiddenPage::storageDoesNotCarryOver()
{
    QVERIFY(CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/store")))
                .contains(QStringLiteral("stored")));
    const QString read = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/read")));
    QVERIFY2(read.contains(QStringLiteral("local=null session=null")), qPrintable(read));
}

void TestHiddenPage::nestedLoadGetsPageOfItsOwn()
{
    // While the first load waits for its slow answer, a second one runs inside its wait, as
    // a page's load handler can; each gets its own page.
    QString inner;
    QTimer::singleShot(200, this, [this, &inner] {
        inner = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/b")));
    });
    const QString outer = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/a?delay=1500")));
    QVERIFY2(inner.contains(QStringLiteral("page B")), qPrintable(inner));
    QVERIFY2(outer.contains(QStringLiteral("page A")), qPrintable(outer));
    QVERIFY(!outer.contains(QStringLiteral("page B")));
    // Afterwards the one hidden page serves again.
    QVERIFY(CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/b")))
                .contains(QStringLiteral("page B")));
}

void TestHiddenPage::trialPageCookiesNeverReachHiddenLoads()
{
    CTabPage trialPage;
    QSignalSpy loaded(trialPage.webView(), &QWebEngineView::loadFinished);
    trialPage.webView()->setUrl(m_sim.url(QStringLiteral("/hidden/set")));
    QVERIFY(loaded.wait(20000));
    QTRY_VERIFY(trialPage.webView()->page()->url().path() == QStringLiteral("/hidden/echo"));
    const QString hidden = CCommonFun::loadHtml(m_sim.url(QStringLiteral("/hidden/echo")));
    QVERIFY2(hidden.contains(QStringLiteral("cookies: none")), qPrintable(hidden));
    QVERIFY(trialPage.profile() != CHiddenPage::profile());
}

void TestHiddenPage::leasesShareOneProfileAndReuseThePage()
{
    QWebEngineProfile *profile = CHiddenPage::profile();
    {
        const CHiddenPage::Lease lease;
        QCOMPARE(lease.page()->profile(), profile);
        // A second lease while the first is held gets another page of the same profile.
        const CHiddenPage::Lease nested;
        QVERIFY(nested.page() != lease.page());
        QCOMPARE(nested.page()->profile(), profile);
    }
    QWebEnginePage *shared = nullptr;
    {
        const CHiddenPage::Lease lease;
        shared = lease.page();
    }
    const CHiddenPage::Lease again;
    QCOMPARE(again.page(), shared);
    QVERIFY(profile->isOffTheRecord());
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::NoCache);
}

KELMORA_BROWSER_TEST_MAIN(TestHiddenPage)
#include "TestHiddenPage.moc"
