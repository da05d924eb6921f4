/*
 * Talks to a CShopSim inside the test process over real HTTP, and at the end to the separate
 * shop-sim program. The helper request() sends one request, waits for the end of the reply and
 * hands back a plain copy of it. One simulator serves all tests and keeps the applications it has
 * received, so a test that applies for an item must not run before applicationsAreRecorded, which
 * expects an empty list.
 */
#include "CShopSim.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QTextCodec>

#include <memory>

namespace {
// Holds copies of the parts the tests look at, so the network reply can be deleted as soon as
// request() returns. A status of 0 means that no HTTP answer came. Each cookie is the full
// Set-Cookie value with its attributes.
struct Response
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QByteArray> cookies;
    QByteArray location;
};
} // namespace

// The shop simulator as the program and the tests meet it over HTTP: login with its cookie,
// applications and their record, item states per account, answer pages in GBK, and the
// program that serves it.
class TestShopSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void applicationsAreRecorded();
    void gbkAnswerPages_data();
    void gbkAnswerPages();
    void program();

private:
    Response request(const QString &path, const QByteArray &cookie = {},
                     const QByteArray &postBody = {}, const QString &host = "127.0.0.1");

    CShopSim m_sim;
    QNetworkAccessManager m_manager;
};

// Turns the asynchronous call into a plain one: a local event loop runs until the reply has
// finished. Network errors are not reported apart, they show as an unexpected status or body.
Response TestShopSim::request(const QString &path, const QByteArray &cookie,
                              const QByteArray &postBody, const QString &host)
{
    QNetworkRequest request(m_sim.url(path, host));
    // Redirects are not followed, because the login test checks the 302 answer itself with its
    // Location and cookie. Following it would show only the page behind it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Each request carries exactly the cookie it is given.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    // Keeps the login cookies out of the manager's own cookie store. program() sends plain
    // requests with the same manager to the same host, and a stored cookie would go along with
    // them, as cookies do not depend on the port.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // A null body means GET, any other body POST, even one that is empty but not null. The caller
    // owns the reply, and the pointer deletes it when the function ends.
    std::unique_ptr<QNetworkReply> reply(postBody.isNull() ? m_manager.get(request)
                                                           : m_manager.post(request, postBody));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.contentType = reply->rawHeader("Content-Type");
    response.location = reply->rawHeader("Location");
    // Qt joins several Set-Cookie headers into one value with line breaks between them, so the
    // value is split to get one entry for each cookie.
    for (const auto &pair : reply->rawHeaderPairs()) {
        if (pair.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            response.cookies += pair.second.split('\n');
    }
    return response;
}

void TestShopSim::initTestCase()
{
    QVERIFY(m_sim.start() != 0);
}

// An empty lgc marks a login that must be refused; otherwise it is the exact cookie value
// expected.
void TestShopSim::login_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("lgc");

    QTest::newRow("right account")
        << QByteArray("TPL_username=buyer1&TPL_password=pass1") << QByteArray("lgc=buyer1; Path=/");
    QTest::newRow("password with quotes and backslash")
        << QByteArray("TPL_username=buyer2&TPL_password=") + QUrl::toPercentEncoding("pa'ss\"2\\")
        << QByteArray("lgc=buyer2; Path=/");
    QTest::newRow("wrong password")
        << QByteArray("TPL_username=buyer1&TPL_password=x") << QByteArray();
    QTest::newRow("unknown account")
        << QByteArray("TPL_username=nobody&TPL_password=") << QByteArray();
}

void TestShopSim::login()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, lgc);
    const Response page = request("/member/login.jhtml");
    QVERIFY(page.body.contains("id=\"TPL_username_1\""));
    QVERIFY(page.body.contains("id=\"TPL_password_1\""));
    QVERIFY(page.body.contains("<button id=\"J_SubmitStatic\" type=\"submit\""));

    const Response answer = request("/member/login.jhtml", {}, form);
    // A refused login is no HTTP error: it answers 200 with the form again and sets no cookie.
    if (lgc.isEmpty()) {
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.cookies.isEmpty());
        QVERIFY(answer.body.contains("id=\"TPL_username_1\""));
        return;
    }
    QCOMPARE(answer.status, 302);
    QCOMPARE(answer.location, QByteArray("/member/index.htm"));
    QVERIFY2(answer.cookies.contains(lgc), answer.cookies.join('|'));
    // A Cookie header carries only name and value, so "lgc=buyer1; Path=/" is cut at the semicolon
    // to "lgc=buyer1".
    const Response member = request("/member/index.htm", lgc.left(lgc.indexOf(';')));
    QVERIFY(QString::fromUtf8(member.body).contains(QStringLiteral("我的收货地址")));
}

void TestShopSim::applicationsAreRecorded()
{
    const QByteArray buyer1 = "lgc=buyer1";
    const QByteArray buyer2 = "lgc=buyer2";
    // Without a login cookie the application is refused with 403, and the list must stay empty.
    // This is also why the size is 1 after the next request.
    QCOMPARE(request("/apply", {}, "id=1&answer=x").status, 403);
    QVERIFY(m_sim.applications().isEmpty());

    // The answer is encoded because in a form body a bare "+" would be read as a space and a bare
    // "&" would end the field.
    QCOMPARE(request("/apply", buyer1, "id=1&answer=" + QUrl::toPercentEncoding("红色 +&'")).status,
             200);
    QCOMPARE(m_sim.applications().size(), 1);
    QCOMPARE(m_sim.applications().first().answer, QStringLiteral("红色 +&'"));

    // The item is applied for that account only; an item whose trial asks for a report too.
    QCOMPARE(request("/apply", buyer1, "id=15&answer=x").status, 200);
    // Both items are checked from three sides: the account that applied, another account, and a
    // visitor with no cookie, who is asked to log in.
    for (const QByteArray id : {"1", "15"}) {
        const auto itemPage = [this, id](const QByteArray &cookie) {
            return QString::fromUtf8(request("/detail.htm?id=" + id, cookie).body);
        };
        QVERIFY2(itemPage(buyer1).contains(QStringLiteral("您已提交申请")), id.constData());
        QVERIFY(!itemPage(buyer1).contains(QStringLiteral("所有会员都可以免费申请")));
        QVERIFY(!itemPage(buyer2).contains(QStringLiteral("您已提交申请")));
        QVERIFY(itemPage(buyer2).contains(QStringLiteral("所有会员都可以免费申请")));
        QVERIFY(itemPage({}).contains(QStringLiteral("请先登录")));
    }

    // The same record is read again over HTTP as JSON. It lists the applications in the order they
    // came in, so the first is item 1 and the refused one is missing.
    const QJsonArray report = QJsonDocument::fromJson(request("/sim/applications").body).array();
    QCOMPARE(report.size(), 2);
    QCOMPARE(report.first().toObject().value("item").toString(), QStringLiteral("1"));
    QCOMPARE(report.first().toObject().value("account").toString(), QStringLiteral("buyer1"));
    QCOMPARE(report.first().toObject().value("answer").toString(), QStringLiteral("红色 +&'"));
}

// The two rows name the charset in different places: in the Content-Type header, or only in the
// page, where the header is plain text/html.
void TestShopSim::gbkAnswerPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("item");

    QTest::newRow("charset in header")
        << "/item.htm?id=104"
        << "127.0.0.1" << QByteArray("text/html; charset=GBK") << ">产地:浙江杭州</li>";
    QTest::newRow("charset in meta") << "/item.htm?id=105"
                                     << "localhost" << QByteArray("text/html") << ">品牌:飞跃</li>";
}

void TestShopSim::gbkAnswerPages()
{
    QFETCH(QString, path);
    QFETCH(QString, host);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, item);
    const Response page = request(path, {}, QByteArray(), host);
    QCOMPARE(page.contentType, contentType);
    // Read as UTF-8 the item must not appear. This proves that the bytes really are GBK and that
    // the next check does not pass on a UTF-8 page.
    QVERIFY(!QString::fromUtf8(page.body).contains(item));
    QVERIFY(QTextCodec::codecForName("GBK")->toUnicode(page.body).contains(item));
}

void TestShopSim::program()
{
    QProcess shop;
    // Port 0 lets the system pick a free port, so the test cannot clash with another server. The
    // program prints its address as its first line, and the test reads the port from there.
    shop.start(TestSupport::binDir() + "/shop-sim", {"--port", "0"});
    QVERIFY(shop.waitForReadyRead(10000));
    const QUrl home(QString::fromUtf8(shop.readLine()).trimmed());
    QCOMPARE(home.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(home.port() > 0);
    std::unique_ptr<QNetworkReply> reply(m_manager.get(QNetworkRequest(home)));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(QString::fromUtf8(reply->readAll()).contains(QStringLiteral("正在进行")));
    // The server runs until it is stopped. Waiting afterwards makes sure the process has ended
    // before its QProcess is destroyed.
    shop.kill();
    shop.waitForFinished();

    // Values the program must refuse with exit code 2: a port above 65535, the highest there is, a
    // faults value of 101, a word in place of a number and a negative seed. Accepting one would
    // leave the server running, and the wait below would run out.
    for (const QStringList &args : {QStringList{"--port", "70000"}, QStringList{"--faults", "101"},
                                    QStringList{"--items", "many"}, QStringList{"--seed", "-1"}}) {
        QProcess refused;
        refused.start(TestSupport::binDir() + "/shop-sim", args);
        QVERIFY(refused.waitForFinished(10000));
        QVERIFY2(refused.exitCode() == 2, qPrintable(args.join(' ')));
    }

    // The large catalogue from the command line, its first category's first list page.
    QProcess large;
    large.start(TestSupport::binDir() + "/shop-sim",
                {"--port", "0", "--items", "60", "--faults", "0", "--seed", "5"});
    QVERIFY(large.waitForReadyRead(10000));
    const QUrl largeHome(QString::fromUtf8(large.readLine()).trimmed());
    // The address begins with a slash, so resolved() keeps the host and port the program printed
    // and replaces only path and query.
    std::unique_ptr<QNetworkReply> list(
        m_manager.get(QNetworkRequest(largeHome.resolved(QUrl("/list.htm?o_cat_id=1602&page=1")))));
    QEventLoop listLoop;
    connect(list.get(), &QNetworkReply::finished, &listLoop, &QEventLoop::quit);
    listLoop.exec();
    // The closing quote is part of the search, so that an item such as g10 does not pass for g1.
    QVERIFY(list->readAll().contains("detail.htm?id=g1\""));
    large.kill();
    large.waitForFinished();
}

// A QCoreApplication is enough: it gives the event loop that the network and the processes need,
// without a display.
QTEST_GUILESS_MAIN(TestShopSim)
#include "TestShopSim.moc"
