/*
 * Checks how a trial centre's category page becomes stored entries, and how entries become list
 * addresses. parseSpecies() turns the navigation into texts of the form name&id^sub&id,sub&id, and
 * saveSpecies() puts them under numbered keys of a settings file; nextListUrl() builds addresses
 * from picked entries and counts pages per id. The parsing tests use pages built by the small
 * helpers, and the renewal tests fetch from loopback servers, through loadConfig() or by calling
 * renewSpecies() directly. Address, timeout and category list are static members of CAppState, so
 * a value set by one test is still there for the next.
 */
#include "CAppState.h"
#include "CConfig.h"
#include "CSilentServer.h"
#include "CSpeciesTree.h"
#include "TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {
// Pieces of a list page's category navigation, as the trial centre writes it.
QString heading(const QString &name, const QString &id)
{
    return QStringLiteral("<h4><a class=\"item-title J_ListLink\" data-route=\"o_cat_id=%1\" "
                          "href=\"javascript:void(0)\">%2</a></h4>")
        .arg(id, name);
}
QString sub(const QString &name, const QString &id)
{
    // The expected entries have no blanks around the names, so the parser has to trim them.
    return QStringLiteral("<li><a data-route=\"o_cat_id=%1\" href=\"javascript:void(0)\"> %2 "
                          "</a></li>")
        .arg(id, name);
}
QString page(const QString &navigation)
{
    // The first link and the guide link enclose the headings. Without this frame parseSpecies()
    // returns nothing, as the "no area" row shows.
    return QStringLiteral("<html><body><div class=\"nav\"><a data-route=\"\" "
                          "onclick=\"go(\")\">所有试用品</a><ul>") +
           navigation +
           QStringLiteral("</ul><a href=\"/guide\">消费者指南</a></div></body></html>");
}
// Ends the block of the last heading, which no further heading can end. A last heading without it
// is dropped together with its links.
const QString kOtherEnd = QStringLiteral("<s class=\"tips-l\"></s>");

// Serves one fixed body to every request on a loopback port.
class OnePageServer : public QTcpServer
{
public:
    explicit OnePageServer(const QByteArray &body,
                           const QByteArray &contentType = "text/html; charset=utf-8")
        : m_body(body), m_contentType(contentType)
    {
        // No port is given, so the system picks a free one. The tests read it from serverPort(),
        // so the server has to exist before its address is stored.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_requests << socket->readAll();
                // The length is counted in bytes, so the body must be passed in already encoded in
                // the charset that m_contentType names.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType +
                              "\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                socket->disconnectFromHost();
            });
        });
    }
    QList<QByteArray> m_requests;

private:
    QByteArray m_body;
    QByteArray m_contentType;
};
} // namespace

class TestSpeciesTree : public QObject
{
    Q_OBJECT

private slots:
    // The search for the start marker begins at index from, and the end marker is looked for
    // behind the start marker. An empty result can mean a missing marker as well as nothing
    // between the two.
    void midBetweenCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("simple") << "a[x]b" << 0 << "["
                                << "]"
                                << "x";
        QTest::newRow("first pair") << "[1][2]" << 0 << "["
                                    << "]"
                                    << "1";
        QTest::newRow("from skips") << "[1][2]" << 1 << "["
                                    << "]"
                                    << "2";
        QTest::newRow("no start") << "abc" << 0 << "["
                                  << "]"
                                  << "";
        QTest::newRow("no end") << "[abc" << 0 << "["
                                << "]"
                                << "";
        QTest::newRow("end before start") << "]x[" << 0 << "["
                                          << "]"
                                          << "";
        // The end is searched from index 3, behind the first marker; otherwise that marker would
        // match itself.
        QTest::newRow("same marker twice") << "<h>A<h>B" << 0 << "<h>"
                                           << "<h>"
                                           << "A";
        QTest::newRow("empty between") << "[]" << 0 << "["
                                       << "]"
                                       << "";
        // The start takes indexes 0 and 1, which leaves a single a. A search from index 1 would
        // find an end that overlaps the start, giving a length of -1.
        QTest::newRow("end overlaps start") << "aaa" << 0 << "aa"
                                            << "aa"
                                            << "";
        QTest::newRow("from beyond text") << "[1]" << 10 << "["
                                          << "]"
                                          << "";
    }
    void midBetweenCases()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        QCOMPARE(CSpeciesTree::midBetween(text, from, start, end), expected);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("expected");
        const QString ab = heading("A", "1") + sub("B", "2") + sub("C", "3");
        // An entry is a heading, a caret, then its links from last to first, each followed by a
        // comma: C&3 comes before B&2.
        QTest::newRow("reversed subs, other last")
            << page(ab + heading("其他试用", "9") + sub("E", "5") + kOtherEnd)
            << QStringList{"A&1^C&3,B&2,", "其他试用&9^E&5,"};
        // Z stands first on the page but M comes first in the result, because the entries are
        // sorted.
        QTest::newRow("ordered by head")
            << page(heading("Z", "7") + sub("z1", "71") + heading("M", "4") + sub("m1", "41") +
                    heading("其他试用", "9") + sub("E", "5") + kOtherEnd)
            << QStringList{"M&4^m1&41,", "Z&7^z1&71,", "其他试用&9^E&5,"};
        // Nothing ends the block of D, so it is left out; A is kept because the heading of D ends
        // its block.
        QTest::newRow("last heading has no block end")
            << page(ab + heading("D", "8") + sub("x", "81")) << QStringList{"A&1^C&3,B&2,"};
        // The links under a skipped heading go with it: q and r do not slip into P.
        QTest::newRow("empty name or id skipped")
            << page(heading("", "3") + sub("q", "31") + heading("N", "") + sub("r", "41") +
                    heading("P", "6") + sub("p1", "61") + heading("其他试用", "9") + sub("E", "5") +
                    kOtherEnd)
            << QStringList{"P&6^p1&61,", "其他试用&9^E&5,"};
        QTest::newRow("heading without links")
            << page(heading("A", "1") + heading("其他试用", "9") + sub("E", "5") + kOtherEnd)
            << QStringList{"其他试用&9^E&5,"};
        // The links of both blocks end up in one entry, the later block's C ahead of B, the same
        // order as within one block.
        QTest::newRow("duplicate headings merge")
            << page(heading("A", "1") + sub("B", "2") + heading("A", "1") + sub("C", "3") +
                    heading("其他试用", "9") + sub("E", "5") + kOtherEnd)
            << QStringList{"A&1^C&3,B&2,", "其他试用&9^E&5,"};
        QTest::newRow("no area") << QString(ab + kOtherEnd) << QStringList{};
        QTest::newRow("no headings") << page(sub("B", "2")) << QStringList{};
        QTest::newRow("sub link without id")
            << page(heading("A", "1") + "<li><a href=\"javascript:void(0)\">x</a></li>" +
                    sub("B", "2") + heading("其他试用", "9") + sub("E", "5") + kOtherEnd)
            << QStringList{"A&1^B&2,", "其他试用&9^E&5,"};
    }
    void parse()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, expected);
        QCOMPARE(CSpeciesTree::parseSpecies(html), expected);
    }

    void nextListUrlDrawsPages()
    {
        QStringList drawn;
        QString entry;
        const QString tmpl =
            QStringLiteral("http://h/list.htm?catid=100#!/search/?o_cat_id=%speid%&page=%pageid%");
        // With one entry to pick from, the address depends on drawn alone. Each call adds the id
        // to that list, and the page is one more than the times the id was already there: 1, 2, 3.
        for (int page = 1; page <= 3; ++page) {
            QCOMPARE(CSpeciesTree::nextListUrl({QStringLiteral("X&42")}, drawn, tmpl, entry),
                     QStringLiteral("http://h/list.htm?catid=100#!/search/?o_cat_id=42&page=%1")
                         .arg(page));
            QCOMPARE(entry, QStringLiteral("X&42"));
        }
        QCOMPARE(drawn, QStringList({"42", "42", "42"}));
        // An entry without "&" is the id itself; only the first "&" separates.
        QCOMPARE(CSpeciesTree::nextListUrl({QStringLiteral("77")}, drawn, tmpl, entry),
                 QStringLiteral("http://h/list.htm?catid=100#!/search/?o_cat_id=77&page=1"));
        // The id is b&c, it replaces both %speid% marks, and as a new id it starts at page 1.
        QCOMPARE(CSpeciesTree::nextListUrl({QStringLiteral("a&b&c")}, drawn,
                                           QStringLiteral("%speid%/%speid%/%pageid%"), entry),
                 QStringLiteral("b&c/b&c/1"));
        // A page that was never seen is drawn again; other categories keep their pages.
        CSpeciesTree::undrawListPage(drawn, QStringLiteral("X&42"));
        QCOMPARE(drawn, QStringList({"42", "42", "77", "b&c"}));
        QCOMPARE(CSpeciesTree::nextListUrl({QStringLiteral("X&42")}, drawn, tmpl, entry),
                 QStringLiteral("http://h/list.htm?catid=100#!/search/?o_cat_id=42&page=3"));
        // Id 9 was never drawn, so nothing is removed and the list stays as it was.
        CSpeciesTree::undrawListPage(drawn, QStringLiteral("never&9"));
        QCOMPARE(drawn, QStringList({"42", "42", "77", "b&c", "42"}));
    }

    void nextListUrlDrawsEveryEntry()
    {
        QStringList drawn;
        QString entry;
        QSet<QString> seen;
        const QStringList picked{"A&1", "B&2", "C&3"};
        // The pick varies from call to call. If the three entries are equally likely, the chance
        // of missing one in 200 draws is about 3 * (2/3)^200, practically zero.
        for (int i = 0; i < 200; ++i) {
            CSpeciesTree::nextListUrl(picked, drawn, QStringLiteral("%speid%"), entry);
            QVERIFY(picked.contains(entry));
            seen << entry;
        }
        QCOMPARE(seen.size(), 3);
    }

    // A renewal that finds fewer categories leaves the surplus keys as they were.
    void saveKeepsSurplusKeys()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, "species/typename0", "old0");
        CConfig::setConfigValue(ini, "species/typename1", "old1");
        CConfig::setConfigValue(ini, "species/typename2", "old2");
        CSpeciesTree::saveSpecies(page(heading("A", "1") + sub("B", "2") +
                                       heading("其他试用", "9") + sub("E", "5") + kOtherEnd),
                                  ini);
        QStringList list;
        CConfig::readKeyList(list, ini, QStringLiteral("species/typename"));
        QCOMPARE(list, QStringList({"A&1^B&2,", "其他试用&9^E&5,", "old2"}));
    }

    // With main/renew = 1 every settings load fetches the trial centre's list page first.
    void renewalOnLoad()
    {
        QTemporaryDir dir;
        TestSupport::isolateUserFolders(dir.path());
        OnePageServer server(page(heading("A", "1") + sub("B", "2") + heading("其他试用", "9") +
                                  sub("E", "5") + kOtherEnd)
                                 .toUtf8());
        QVERIFY(server.isListening());
        const QString ini = dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, "main/renew", "1");
        CConfig::setConfigValue(
            ini, "main/shouurl",
            QStringLiteral("http://127.0.0.1:%1/list.htm?#!/search/?tab=2&page=1")
                .arg(server.serverPort()));
        CConfig::setConfigValue(ini, "species/typename0", "old&0^x&1,");
        // The renewal function is handed in and, with main/renew at 1, runs before the categories
        // are read, so this same load already yields the new entries.
        CConfig config(ini, nullptr, &CSpeciesTree::renewSpecies);
        config.loadConfig();
        QCOMPARE(CAppState::ms_speciesList, QStringList({"A&1^B&2,", "其他试用&9^E&5,"}));
        QCOMPARE(server.m_requests.size(), 1);
        // The fetch asks with a query other than the one in main/shouurl, and the part after # is
        // not sent at all.
        QVERIFY(server.m_requests.first().startsWith(
            "GET /list.htm?spm=a1z0i.1000799.0.0.B5l0GI&catid=100 HTTP/1.1"));
    }

    // The real trial centre sends GBK: the names arrive as the page declares them.
    void renewalReadsDeclaredCharset()
    {
        QTemporaryDir dir;
        const QString html = page(heading("服装", "16") + sub("T恤", "1601") +
                                  heading("其他试用", "99") + sub("其他", "9901") + kOtherEnd);
        OnePageServer server(QTextCodec::codecForName("GBK")->fromUnicode(html),
                             "text/html; charset=GBK");
        QVERIFY(server.isListening());
        // loadConfig() is not called here, so the address goes straight into CAppState, where
        // renewSpecies() finds it.
        CAppState::ms_shouUrl = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
        const QString ini = dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, "species/typename0", "old&0^x&1,");
        CConfig config(ini, nullptr);
        CSpeciesTree::renewSpecies(config);
        QStringList list;
        CConfig::readKeyList(list, ini, QStringLiteral("species/typename"));
        // Sorting goes by character value: 其 (U+5176) comes before 服 (U+670D), so the heading 其他试用
        // is not bound to be last.
        QCOMPARE(list, QStringList({QStringLiteral("其他试用&99^其他&9901,"),
                                    QStringLiteral("服装&16^T恤&1601,")}));
    }

    void renewalFetchFailsKeepsStored()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, "species/typename0", "old&0^x&1,");
        // Listening and closing again gives a port where nobody answers, so the connection fails.
        // The number is read before close(), after which serverPort() returns 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        CAppState::ms_shouUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        CConfig config(ini, nullptr);
        CSpeciesTree::renewSpecies(config);
        QStringList list;
        CConfig::readKeyList(list, ini, QStringLiteral("species/typename"));
        QCOMPARE(list, QStringList{"old&0^x&1,"});
    }

    // A trial centre that takes the connection and never answers: the settings load ends at
    // the fetch deadline the settings give, and the stored categories stay.
    void renewalServerNeverAnswersKeepsStored()
    {
        QTemporaryDir dir;
        TestSupport::isolateUserFolders(dir.path());
        CSilentServer silent;
        QVERIFY(silent.start() != 0);
        const QString ini = dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(ini, "main/renew", "1");
        // The setting is in seconds and is kept in milliseconds: 1 becomes 1000.
        CConfig::setConfigValue(ini, "main/fetchtimeout", "1");
        CConfig::setConfigValue(ini, "main/shouurl", silent.url(QStringLiteral("/list.htm")));
        CConfig::setConfigValue(ini, "species/typename0", "old&0^x&1,");
        CConfig config(ini, nullptr, &CSpeciesTree::renewSpecies);
        config.loadConfig();
        QCOMPARE(CAppState::ms_fetchTimeoutMs, 1000);
        QVERIFY2(!silent.releasedByServer(), "the settings load waited for the server");
        QCOMPARE(silent.requests().size(), 1);
        // The server may notice the closed connection only when the event loop runs after the
        // load, so this check has to wait.
        QTRY_COMPARE(silent.clientsGaveUp(), 1);
        QCOMPARE(CAppState::ms_speciesList, QStringList{"old&0^x&1,"});
        // The timeout is static, so the default is put back; later tests in this process would
        // otherwise fetch with a limit of one second.
        CAppState::ms_fetchTimeoutMs = CAppState::kDefaultFetchTimeoutSecs * 1000;
    }

    void parseBenchmark()
    {
        QString navigation;
        for (int top = 0; top < 20; ++top) {
            // The ids run from 1 to 20, so 分类8 shares id 9 with the closing heading. The 21
            // entries expected below show that headings with the same id but different names stay
            // apart.
            navigation += heading(QStringLiteral("分类%1").arg(top), QString::number(top + 1));
            for (int s = 0; s < 30; ++s)
                navigation += sub(QStringLiteral("子类%1").arg(s), QString::number(1000 + s));
        }
        const QString html =
            page(navigation + heading("其他试用", "9") + sub("E", "5") + kOtherEnd);
        QStringList result;
        QBENCHMARK
        {
            result = CSpeciesTree::parseSpecies(html);
        }
        QCOMPARE(result.size(), 21);
    }
};

QTEST_GUILESS_MAIN(TestSpeciesTree)
#include "TestSpeciesTree.moc"
