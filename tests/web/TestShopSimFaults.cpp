/*
 * Sends HTTP requests to a simulated trial shop and checks what a client gets back when the shop
 * is told to misbehave. fetch() makes one request, waits for it in an event loop of its own and
 * copies the reply into an Outcome for the test to examine. The table test fetches a sound page
 * first, then switches on one fault and compares the second answer with that copy. The other tests
 * check which addresses can fail, that a seed fixes the sequence of faults, and that the generated
 * catalogue fills its list pages.
 */
#include "CShopSim.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

Q_DECLARE_METATYPE(CShopSim::Fault)

namespace {
// A copy of what the reply held, so the reply itself can be deleted when fetch() returns. A field
// keeps its default when the answer never brought a value for it.
struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray location;
    QList<QByteArray> cookies;
    // Bytes of the body received and announced, as the download went.
    qint64 received = 0;
    qint64 announced = -1;
    // The reply was still running when the first second was up.
    bool runningAfterOneSecond = false;
};

const QByteArray kLoggedIn = "lgc=buyer1";

// Texts by which the program tells the shop's pages apart.
bool isListPage(const QString &html)
{
    return html.contains(QStringLiteral("正在进行")) && html.contains(QStringLiteral("近期预告")) &&
           html.contains(QStringLiteral("试用报告"));
}

bool isItemPage(const QString &html)
{
    for (const char *marker :
         {"所有会员都可以免费申请", "您已提交申请", "人获得该试用品", "申请已结束，名单审核中"}) {
        if (html.contains(QString::fromUtf8(marker)))
            return true;
    }
    return false;
}
} // namespace

// The simulator's misbehaviour, as a client meets it over HTTP: each fault on the pages that
// can have it, the seeded draws, and the large catalogue the long runs walk.
class TestShopSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void faultAsClientSeesIt_data();
    void faultAsClientSeesIt();
    void faultsOnlyWhereTheyBelong();
    void seedRepeatsTheDraws();
    void largeCatalogue();

private:
    // A null postBody makes a GET; any other, even an empty one, makes a POST. With
    // transferTimeoutMs at 0 a silent shop is waited for until the 30 second bound.
    Outcome fetch(CShopSim &sim, const QString &path, const QByteArray &postBody = {},
                  int transferTimeoutMs = 0);
    QNetworkAccessManager m_manager;
};

Outcome TestShopSimFaults::fetch(CShopSim &sim, const QString &path, const QByteArray &postBody,
                                 int transferTimeoutMs)
{
    QNetworkRequest request(sim.url(path));
    // The 302 itself is under test, so Qt must not follow it and report the login page's status
    // instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The manager is shared by all fetches. With its cookie jar left out, the header set below is
    // the one sent, and a reply that clears lgc does not log out later requests.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Cookie", kLoggedIn);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Each request on a connection of its own: a held connection must not hold the next one.
    request.setRawHeader("Connection", "close");
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(postBody.isNull() ? m_manager.get(request)
                                                           : m_manager.post(request, postBody));
    Outcome outcome;
    connect(reply.get(), &QNetworkReply::downloadProgress, this,
            [&outcome](qint64 received, qint64 total) {
                outcome.received = received;
                outcome.announced = total;
            });
    // The reply is the timer's context, so the call is dropped once the reply is deleted. Without
    // that, a fetch done within a second would leave a lambda writing to locals that are gone.
    QTimer::singleShot(1000, reply.get(),
                       [&outcome, &reply] { outcome.runningAfterOneSecond = reply->isRunning(); });
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A bound for the test itself, far beyond any fault's own time.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Past the bound the request is aborted, which sets an error, so a hang cannot pass as a reply
    // with NoError.
    if (reply->isRunning())
        reply->abort();
    outcome.error = reply->error();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that timed out can be closed by now, and its body then stays empty even if bytes had
    // come; received still holds their number for the held-open case.
    if (reply->isOpen())
        outcome.body = reply->readAll();
    outcome.location = reply->rawHeader("Location");
    for (const auto &pair : reply->rawHeaderPairs()) {
        // Qt joins repeated Set-Cookie headers into one value with line feeds between them, hence
        // the split.
        if (pair.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            outcome.cookies += pair.second.split('\n');
    }
    return outcome;
}

// Qt Test calls this first and then runs faultAsClientSeesIt() once for each row. The path /apply
// is special: the test posts a form there instead of getting a page.
void TestShopSimFaults::faultAsClientSeesIt_data()
{
    QTest::addColumn<CShopSim::Fault>("fault");
    QTest::addColumn<QString>("path");

    using F = CShopSim::Fault;
    const QString list = QStringLiteral("/list.htm?o_cat_id=1601&page=1");
    const QString item = QStringLiteral("/detail.htm?id=1");
    const QString answer = QStringLiteral("/item.htm?id=101");
    QTest::newRow("list page, server error") << F::ServerError << list;
    QTest::newRow("item page, server error") << F::ServerError << item;
    QTest::newRow("answer page, server error") << F::ServerError << answer;
    QTest::newRow("item page cut off") << F::Truncated << item;
    QTest::newRow("answer page cut off") << F::Truncated << answer;
    QTest::newRow("list page, connection reset") << F::Reset << list;
    QTest::newRow("answer page, connection reset") << F::Reset << answer;
    QTest::newRow("list page held open") << F::HeldOpen << list;
    QTest::newRow("item page held open") << F::HeldOpen << item;
    QTest::newRow("list page slow") << F::Slow << list;
    QTest::newRow("answer page slow") << F::Slow << answer;
    QTest::newRow("item page opens a pop-up") << F::PopUp << item;
    QTest::newRow("list page, session lost") << F::SessionLost << list;
    QTest::newRow("item page, session lost") << F::SessionLost << item;
    QTest::newRow("list address, neither list nor item") << F::NeitherPage << list;
    QTest::newRow("item address, neither list nor item") << F::NeitherPage << item;
    QTest::newRow("answer page never answers") << F::NeverAnswers << answer;
    QTest::newRow("application without result") << F::NoResult << QStringLiteral("/apply");
    QTest::newRow("application lost") << F::Dropped << QStringLiteral("/apply");
}

void TestShopSimFaults::faultAsClientSeesIt()
{
    QFETCH(CShopSim::Fault, fault);
    QFETCH(QString, path);
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    const bool apply = path == QStringLiteral("/apply");
    const QByteArray post = apply ? QByteArray("id=1&answer=red") : QByteArray();
    // No sound application is sent first, because it could add an entry to applications(), where
    // NoResult expects exactly one and Dropped none. The default Outcome has NoError and passes
    // the check below.
    const Outcome whole = apply ? Outcome() : fetch(sim, path);
    QCOMPARE(whole.error, QNetworkReply::NoError);

    // At 100 percent with a single fault allowed, the draw has one possible result, so the seed
    // does not matter here. This comes after the sound fetch, which must not fail.
    sim.setFaults(100, 1, {fault});
    // These faults leave the client waiting, so it gets a 2500 ms transfer timeout. Slow gets
    // none, since its page has to arrive whole.
    const bool held = fault == CShopSim::Fault::HeldOpen ||
                      fault == CShopSim::Fault::NeverAnswers ||
                      fault == CShopSim::Fault::NoResult || fault == CShopSim::Fault::Dropped;
    const Outcome got = fetch(sim, path, post, held ? 2500 : 0);
    // A client may send a request again once after a reset, and meets the fault again.
    QVERIFY(sim.faultCounts().value(fault) >= 1);
    QCOMPARE(sim.faultCounts().keys(), QList<CShopSim::Fault>{fault});
    const QString html = QString::fromUtf8(got.body);

    using F = CShopSim::Fault;
    switch (fault) {
    case F::ServerError:
        QCOMPARE(got.status, 500);
        QVERIFY(!isListPage(html) && !isItemPage(html));
        break;
    case F::Truncated:
        // The client sees no error on a cut page: the missing end tag or a comparison with the
        // sound copy gives it away.
        QCOMPARE(got.error, QNetworkReply::NoError);
        QCOMPARE(got.status, 200);
        QVERIFY(!got.body.isEmpty());
        QVERIFY(got.body.size() < whole.body.size());
        QVERIFY(whole.body.startsWith(got.body));
        QVERIFY(!got.body.contains("</html>"));
        break;
    case F::Reset:
        QCOMPARE(got.status, 0);
        QVERIFY(got.body.isEmpty());
        QVERIFY2(got.error == QNetworkReply::RemoteHostClosedError ||
                     got.error == QNetworkReply::UnknownNetworkError,
                 qPrintable(QString::number(got.error)));
        break;
    case F::HeldOpen:
        // The headers and part of the page came; the rest never did, so the client gave up.
        QCOMPARE(got.status, 200);
        QVERIFY(got.error != QNetworkReply::NoError);
        // The announced size is that of the whole page, so here, unlike with a cut page, the
        // client can tell that bytes are missing.
        QCOMPARE(got.announced, qint64(whole.body.size()));
        QVERIFY(got.received > 0);
        QVERIFY(got.received < got.announced);
        break;
    case F::Slow:
        // The answer outlasts the one-second mark, yet the body is complete and equal to the sound
        // copy.
        QVERIFY(got.runningAfterOneSecond);
        QCOMPARE(got.error, QNetworkReply::NoError);
        QCOMPARE(got.body, whole.body);
        break;
    case F::PopUp:
        QCOMPARE(got.status, 200);
        QVERIFY(isItemPage(html));
        QVERIFY(html.contains(QStringLiteral("window.open('/promo.htm")));
        break;
    case F::SessionLost: {
        QCOMPARE(got.status, 302);
        // The paths are compared without the query the target carries. FullyDecoded undoes the
        // escaping of redirectURL, so it can be matched with the address asked for.
        const QUrl target(QString::fromUtf8(got.location));
        QCOMPARE(target.path(), sim.loginUrl().path());
        // More than the login address: where the browser came from and the shop's own parts.
        const QUrlQuery query(target);
        QCOMPARE(QUrl(query.queryItemValue(QStringLiteral("redirectURL"), QUrl::FullyDecoded)),
                 sim.url(path));
        QVERIFY(query.queryItems().size() > 1);
        // An empty value with Max-Age=0 makes a browser drop the login cookie at once.
        QVERIFY2(got.cookies.contains("lgc=; Path=/; Max-Age=0"), got.cookies.join('|'));
        break;
    }
    case F::NeitherPage:
        QCOMPARE(got.status, 200);
        QVERIFY(!html.isEmpty());
        QVERIFY(!isListPage(html));
        QVERIFY(!isItemPage(html));
        break;
    case F::NeverAnswers:
        QVERIFY(got.error != QNetworkReply::NoError);
        QCOMPARE(got.status, 0);
        QCOMPARE(got.received, 0);
        break;
    case F::NoResult:
        // The shop took the application; the client never learnt it.
        QVERIFY(got.error != QNetworkReply::NoError);
        QCOMPARE(got.status, 0);
        // One entry means the application was not taken twice. Its account matches the Cookie
        // header and its item the posted id=1.
        QCOMPARE(sim.applications().size(), 1);
        QCOMPARE(sim.applications().first().itemId, QStringLiteral("1"));
        QCOMPARE(sim.applications().first().account, QStringLiteral("buyer1"));
        break;
    case F::Dropped:
        // Neither taken nor answered: a click sequence that fails.
        QVERIFY(got.error != QNetworkReply::NoError);
        QCOMPARE(got.status, 0);
        QVERIFY(sim.applications().isEmpty());
        break;
    case F::None:
        QFAIL("no fault to test");
    }
}

void TestShopSimFaults::faultsOnlyWhereTheyBelong()
{
    // The login, member and record pages stay sound even when every request may fail, so a
    // session can always be had again and the record always read.
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    sim.setFaults(100, 3);
    for (const QString &path :
         {QStringLiteral("/member/login.jhtml"), QStringLiteral("/member/index.htm"),
          QStringLiteral("/sim/applications"), QStringLiteral("/search.htm?q=x")}) {
        // faultsFor() is asked by path alone, so the query is taken off: /search.htm?q=x becomes
        // /search.htm.
        QVERIFY2(CShopSim::faultsFor(QUrl(path).path()).isEmpty(), qPrintable(path));
        const Outcome got = fetch(sim, path);
        QCOMPARE(got.error, QNetworkReply::NoError);
        QCOMPARE(got.status, 200);
    }
    QVERIFY(sim.faultCounts().isEmpty());
    // A pop-up belongs to item pages only, a silent answer page to answer pages only.
    QVERIFY(!CShopSim::faultsFor(QStringLiteral("/list.htm")).contains(CShopSim::Fault::PopUp));
    QVERIFY(!CShopSim::faultsFor(QStringLiteral("/detail.htm"))
                 .contains(CShopSim::Fault::NeverAnswers));
}

void TestShopSimFaults::seedRepeatsTheDraws()
{
    using F = CShopSim::Fault;
    // None of these three needs a client timeout, which keeps the 120 requests of the four runs
    // short.
    const QList<F> quick = {F::ServerError, F::SessionLost, F::NeitherPage};
    // What each of 30 list requests got, as statuses and page kinds.
    const auto run = [this, &quick](quint32 seed, int percent) {
        CShopSim sim;
        sim.start();
        sim.setFaults(percent, seed, quick);
        QStringList seen;
        for (int i = 0; i < 30; ++i) {
            const Outcome got = fetch(sim, QStringLiteral("/list.htm"));
            // A sound page reads 200:1, a server error 500:0, a lost session 302:0 and a page of
            // neither kind 200:0, so the strings tell the faults apart.
            seen << QStringLiteral("%1:%2")
                        .arg(got.status)
                        .arg(isListPage(QString::fromUtf8(got.body)));
        }
        return seen;
    };
    const QStringList first = run(7, 30);
    QCOMPARE(run(7, 30), first);
    QVERIFY(run(8, 30) != first);
    const qsizetype sound = first.count(QStringLiteral("200:1"));
    // Both kinds must occur; a run that was all sound or all faulty would make the comparisons
    // above say little.
    QVERIFY2(sound > 0 && sound < first.size(), qPrintable(first.join(' ')));
    QCOMPARE(run(7, 0), QStringList(30, QStringLiteral("200:1")));
}

void TestShopSimFaults::largeCatalogue()
{
    CShopSim sim;
    const qsizetype before = sim.items().size();
    sim.addLargeCatalogue(1000);
    QVERIFY(sim.start() != 0);
    QVERIFY(sim.items().size() - before >= 1000);

    QSet<QString> forms;
    for (const QString &category : CShopSim::largeCatalogueCategories()) {
        const QString catId = category.section(QLatin1Char('&'), 1);
        QList<CShopSim::Item> items;
        for (const CShopSim::Item &item : sim.items()) {
            if (item.catId == catId)
                items << item;
        }
        // Whole list pages, the trial closed on the last item only.
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.size() % CShopSim::kListPageSize, 0);
        QCOMPARE(items.last().state, CShopSim::ItemState::Closed);
        for (int i = 0; i < items.size() - 1; ++i) {
            QVERIFY(items.at(i).state != CShopSim::ItemState::Closed);
            QVERIFY(items.at(i).state != CShopSim::ItemState::Given);
            forms << QStringLiteral("%1|%2|%3")
                         .arg(int(items.at(i).state))
                         .arg(int(items.at(i).form))
                         .arg(items.at(i).answerLink);
        }
        // A middle page and the last page list their six items.
        const int pages = int(items.size()) / CShopSim::kListPageSize;
        // Pages count from 1: ten pages give 6 and 10, and a single page gives 1 twice.
        for (const int page : {pages / 2 + 1, pages}) {
            const Outcome got =
                fetch(sim, QStringLiteral("/list.htm?o_cat_id=%1&page=%2").arg(catId).arg(page));
            QCOMPARE(got.body.count("class=\"J_ItemLink\""), CShopSim::kListPageSize);
            // The last item of a page has index page * size - 1, so with six per page, page 2 ends
            // at index 11. The closing quote in the next check keeps id 10 from matching 101.
            const QString lastId = items.at(page * CShopSim::kListPageSize - 1).id;
            QVERIFY(got.body.contains("detail.htm?id=" + lastId.toUtf8() + "\""));
        }
    }
    // Every kind of item and answer page of the cycle appears.
    QCOMPARE(forms.size(), 13);
}

QTEST_GUILESS_MAIN(TestShopSimFaults)
#include "TestShopSimFaults.moc"
