/*
 * Drives the answer lookup, login and page views against local servers and judges them by return
 * values, page state, log lines, database rows and the servers' request lists. initTestCase()
 * points the CAppState hosts, login address and database at the simulated shop and a temporary
 * folder; the tests then share one shop, one page view, one tip label and one log list. init()
 * clears the log and resets the login nick and the automatic-login switch before each test
 * function and data row. Other CAppState values carry over, so a test that changes a host, the
 * login address or a timeout puts it back itself. The answer script page and the library lie
 * beside the executable and outlast the test that put them there.
 */
#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CDataBase.h"
#include "CFaultyShop.h"
#include "CLogin.h"
#include "CPageReader.h"
#include "CShopSim.h"
#include "CSilentServer.h"
#include "CSubmission.h"
#include "CTabPage.h"
#include "CWebFrame.h"
#include "MyCookieJar.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QLabel>
#include <QNetworkCookie>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Debug messages since the last clear, one entry each. contains() needs the whole entry to match,
// filter() finds part of one; the tests pick between them depending on whether the full line is
// known. It is global because a Qt message handler is a plain function and cannot carry an object.
QStringList g_log;

// While installed this replaces Qt's own output and passes nothing on, so warnings and other
// non-debug messages leave no trace during the tests.
void collectLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_log.append(message);
}

// Resolves against the executable's folder, not the current directory. Expected log lines are
// built from the same path, so they match only if the program code names the file in exactly this
// form.
QString programFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Answer script pages the program cannot use: one without the statement that holds the
// value, which shows an answer of its own, and one without tryalert(), whose divCode holds
// an old answer.
const QString kPageWithoutStatement = QStringLiteral(
    "<html><head><script>var answerCode = \"旧答案\";"
    "function tryalert() { document.getElementById('divCode').textContent = answerCode; }"
    "</script></head><body><div id=\"divCode\"></div></body></html>");
const QString kPageWithoutTryalert =
    QStringLiteral("<html><head><script>var code = \"kelmoraInitialAnswer0\";</script></head>"
                   "<body><div id=\"divCode\">旧答案</div></body></html>");

// A failed check here returns from this helper only; the calling test is marked failed but goes
// on. The written size is compared in UTF-8 bytes: 旧答案 is 3 characters but 9 bytes.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text.toUtf8()), text.toUtf8().size());
}

// Gives -1 when the query yields no row, for example for an unknown table. The name is pasted into
// the statement because SQL placeholders cannot stand for a table. Rows pile up over the whole
// run, so callers compare counts before and after instead of expecting a fixed number.
int rowCount(const QString &table)
{
    QSqlQuery query(CAppState::ms_db);
    query.exec(QStringLiteral("select count(*) from %1").arg(table));
    return query.next() ? query.value(0).toInt() : -1;
}
} // namespace

// The web layer against the local shop in a real browser view: answer lookup in its three
// ways, writing the answer, login, the cookie jar, new-window links, certificate errors and
// a load that finishes while a lookup waits. One executable, so the engine starts once.
class TestWebAutomation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared. That order matters for the library:
    // findAnswerWithLibrary() leaves its copy in place until cleanupTestCase(), so the "no
    // library" row of findAnswer() has to run before it.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void findAnswer_data();
    void findAnswer();
    void findAnswerCost_data();
    void findAnswerCost();
    void findAnswerWithUnusableScriptPage_data();
    void findAnswerWithUnusableScriptPage();
    void decodeByScriptWhenPageCannotBeWritten();
    void findAnswerOnOddAnswerPages_data();
    void findAnswerOnOddAnswerPages();
    void fetchUrlText_data();
    void fetchUrlText();
    void findAnswerWithLibrary();
    void reportItemFetchesNothing();
    void decodeByScriptKeepsPageIntact();
    void writeAnswerCarriesAnyText();
    void nestedLoadGivesUpOldLookup_data();
    void nestedLoadGivesUpOldLookup();
    void scrolling();
    void frameOutlivesItsPage();
    void autoLoginTwoPagesTwoAccounts();
    void autoLoginLeavesFormAlone_data();
    void autoLoginLeavesFormAlone();
    void autoLoginClicksOnlySubmitButtons();
    void cookieJarFollowsRemovals();
    void newWindowLinkStaysInView();
    void newWindowOpensOnlyWebPages_data();
    void newWindowOpensOnlyWebPages();
    void scriptPopupGetsNoWindow();
    void lookupEndsWhenAnswerPageNeverAnswers();
    void closingDuringLookupRecordsNothing();
    void pageWaitsEnd_data();
    void pageWaitsEnd();
    void certificateErrorsFailTheLoad();
    void progressAndTipTexts_data();
    void progressAndTipTexts();

private:
    // Loads the address in the page's view and waits for the load to finish.
    bool load(CTabPage *page, const QUrl &url);
    std::unique_ptr<CWebFrame> frameOf(CTabPage *page);
    void copyScriptPage();

    QTemporaryDir m_dir;
    std::unique_ptr<CShopSim> m_sim;
    // The page writes into m_tip, which is declared later and would therefore be destroyed first;
    // cleanupTestCase() resets the page while the label still exists.
    std::unique_ptr<CTabPage> m_page;
    // Shared by the page's progress texts and by the lookups, and not reset between tests: a test
    // that depends on its text must set it off itself, as newWindowOpensOnlyWebPages() does with
    // clear().
    QLabel m_tip;
    QStringList m_programFiles;
};

// The spy is connected before the address is set, so no early signal is lost. False stands for two
// outcomes, no answer within 20 seconds and a load that reported failure; the short circuit keeps
// first() from being called on an empty list.
bool TestWebAutomation::load(CTabPage *page, const QUrl &url)
{
    QSignalSpy finished(page->webView(), &QWebEngineView::loadFinished);
    page->webView()->setUrl(url);
    return finished.wait(20000) && finished.first().first().toBool();
}

// The frame stands for the document shown now. Take it after the load has finished: once the view
// loads something else, isCurrent() on the old frame turns false and a new one is needed.
std::unique_ptr<CWebFrame> TestWebAutomation::frameOf(CTabPage *page)
{
    return std::make_unique<CWebFrame>(page->webView()->page());
}

void TestWebAutomation::copyScriptPage()
{
    // QFile::copy() refuses to overwrite, so the old page goes first. This also undoes whatever
    // value an earlier decode stored in it.
    QFile::remove(programFile(CAppState::ms_answerFileName));
    QVERIFY(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/dist/geans.xde"),
                        programFile(CAppState::ms_answerFileName)));
    // copy() takes over the source file's permissions, which may be read-only, while
    // decodeByScript() has to rewrite the page for every value.
    QFile::setPermissions(programFile(CAppState::ms_answerFileName),
                          QFile::ReadOwner | QFile::WriteOwner);
}

// The order counts: folders are redirected before the database is opened, and the shop runs before
// its addresses are handed to CAppState. A failed check here makes Qt Test skip all the tests.
void TestWebAutomation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::isolateUserFolders(m_dir.path());
    // The records file goes to the application-data folder only when that folder exists.
    QVERIFY(QDir().mkpath(m_dir.filePath("appdata")));
    QVERIFY(CDataBase::initDataBase());
    // Proves that the open records file is the temporary one before any test adds rows to it.
    QVERIFY(CAppState::ms_db.databaseName().startsWith(m_dir.path()));

    m_sim = std::make_unique<CShopSim>();
    QVERIFY(m_sim->start() != 0);
    CAppState::ms_tmallHost = m_sim->tmallHost();
    CAppState::ms_taobaoHost = m_sim->taobaoHost();
    CAppState::ms_loginUrl = m_sim->loginUrl().toString();

    // Removed at the start as well as at the end, since a run that was broken off leaves its files
    // behind, and a leftover library would answer the item that the "no library" row expects to
    // fail.
    m_programFiles = {programFile(CAppState::ms_answerFileName), programFile("libgsourc.so")};
    for (const QString &file : std::as_const(m_programFiles))
        QFile::remove(file);

    m_page = std::make_unique<CTabPage>();
    m_page->setTipLabel(&m_tip);
    m_page->resize(1100, 700);
    m_page->webView()->resize(1100, 680);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Installed last, so that messages from the setup still reach the handler that was active
    // before.
    qInstallMessageHandler(collectLog);
}

// Runs before each data row too, not just once per function. Without the cleared nick, a login in
// an earlier test would already have named the account; without the switch set to 1, the row that
// turns automatic login off would silence later logins.
void TestWebAutomation::init()
{
    g_log.clear();
    CAppState::ms_loginNick.clear();
    CAppState::ms_autoLogin = 1;
}

void TestWebAutomation::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
    m_page.reset();
    for (const QString &file : std::as_const(m_programFiles))
        QFile::remove(file);
}

// Each row fixes the answer and the way it was reached, which only the log tells: the number in
// the line differs between the plain value (11), the second way (22), the last way (33) and a
// value that needed further work (44). missingRows is how many records the lookup adds for an item
// without an answer.
void TestWebAutomation::findAnswer_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("missingRows");

    QTest::newRow("colon") << "1" << true << "红色"
                           << "fromd answer11:红色" << 0;
    // The log shows the value as read, with its &nbsp;, while the returned answer has lost it.
    QTest::newRow("colon and nbsp, tmall host") << "2" << true << "蓝色"
                                                << "fromd answer11:&nbsp;蓝色" << 0;
    QTest::newRow("value only after scripts: second way") << "3" << true << "羊毛"
                                                          << "fromd answer22:羊毛" << 0;
    QTest::newRow("gbk declared in header") << "4" << true << "浙江杭州"
                                            << "fromd answer11:浙江杭州" << 0;
    QTest::newRow("gbk declared in meta") << "5" << true << "飞跃"
                                          << "fromd answer11:飞跃" << 0;
    QTest::newRow("numeric references") << "6" << true << "红色K1"
                                        << "fromq answer44:红色K1" << 0;
    QTest::newRow("nbsp around the value") << "7" << true << "XL"
                                           << "fromq answer44:XL" << 0;
    QTest::newRow("20 characters")
        << "8" << true << "一二三四五六七八九十一二三四五六七八九十"
        << "fromq answer44:一二三四五六七八九十一二三四五六七八九十" << 0;
    // One character over the limit of 20. The value is still handed back to the caller, but the
    // result is false, and no record is added because an answer was in fact read.
    QTest::newRow("21 characters")
        << "9" << false << "一二三四五六七八九十一二三四五六七八九十一"
        << "fromq answer44:一二三四五六七八九十一二三四五六七八九十一" << 0;
    // An empty answer replaces the caller's "unchanged", and this is the case that adds a record
    // row.
    QTest::newRow("no such attribute") << "10" << false << ""
                                       << "fromd answer33:" << 1;
    QTest::newRow("no library") << "11" << false << ""
                                << "fromd answer33:" << 1;
    // Here the lookup leaves the caller's text as it was, reports nothing found and adds no
    // record: "unchanged" appears both in the answer and in the log line.
    QTest::newRow("personal details by hand") << "16" << false << "unchanged"
                                              << "答案是:unchanged" << 0;
}

void TestWebAutomation::findAnswer()
{
    QFETCH(QString, item);
    QFETCH(bool, found);
    QFETCH(QString, answer);
    QFETCH(QString, logLine);
    QFETCH(int, missingRows);
    copyScriptPage();

    QVERIFY(load(m_page.get(), m_sim->itemUrl(item)));
    const auto frame = frameOf(m_page.get());
    const QString html = frame->toHtml();
    QVERIFY(CPageReader::isOpenItem(html));
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);
    QString question;
    // A marker that tells an answer set to empty from one that was never written.
    QString result = QStringLiteral("unchanged");
    // Cleared after the load, so that only the lookup's own lines are searched.
    g_log.clear();
    // The last argument picks the tip texts. With 0 they are the two checked below; with 1, as in
    // findAnswerWithLibrary(), they are 正在查找答案... and 答案查找完成.... The first text is shown at the
    // start and only a found answer replaces it.
    QCOMPARE(CAnswerFinder::findAnswer(frame.get(), html, question, result, &m_tip, 0), found);
    QCOMPARE(result, answer);
    QVERIFY2(g_log.contains(logLine), qPrintable(g_log.join('\n')));
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable) - rowsBefore, missingRows);
    QCOMPARE(m_tip.text(), found ? QStringLiteral("<font size=5>答案已找到,按F2申请此商品</font>")
                                 : QStringLiteral("<font size=5>正在查找此商品的答案...</font>"));
    // The newest row has the highest mid. Its address must be recognised as an item page and its
    // time must parse in the stored format, or the record could not be read back.
    if (missingRows) {
        QSqlQuery query(CAppState::ms_db);
        query.exec(QStringLiteral("select murl, mdatetime from tberrans order by mid desc"));
        QVERIFY(query.next());
        QVERIFY(CPageReader::isItemPageAddress(query.value(0).toString()));
        QVERIFY(QDateTime::fromString(query.value(1).toString(), "yyyy-MM-dd hh:mm:ss").isValid());
    }
}

void TestWebAutomation::findAnswerCost_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("plain fetch") << "1";
    QTest::newRow("hidden browser page") << "3";
    QTest::newRow("plain fetch and answer script page") << "6";
}

// The page load and the preparation stay outside the measured block. QBENCHMARK_ONCE runs the
// block a single time; the usual QBENCHMARK may repeat it, and a repeated lookup would send its
// requests again and fold them into the figure.
void TestWebAutomation::findAnswerCost()
{
    QFETCH(QString, item);
    copyScriptPage();
    QVERIFY(load(m_page.get(), m_sim->itemUrl(item)));
    const auto frame = frameOf(m_page.get());
    const QString html = frame->toHtml();
    QString question;
    QString answer;
    bool found = false;
    QBENCHMARK_ONCE
    {
        found = CAnswerFinder::findAnswer(frame.get(), html, question, answer, &m_tip, 0);
    }
    QVERIFY(found);
}

void TestWebAutomation::findAnswerWithUnusableScriptPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("logLine");

    const QString path = programFile(CAppState::ms_answerFileName);
    // The null text stands for "no file": the test then removes the page and writes none.
    QTest::newRow("no script page") << QString() << QStringLiteral("打开文件失败 名称:") + path;
    QTest::newRow("no value statement")
        << kPageWithoutStatement << QStringLiteral("答案网页没有可替换的值 名称:") + path;
    // The whole line ends at the colon, so the script gave an empty value: the old answer lying in
    // divCode was not taken for the new one.
    QTest::newRow("no tryalert()")
        << kPageWithoutTryalert << QStringLiteral("通过网页调用js获取答案:");
}

// A value with character references that the page cannot decode is no answer: the item's
// answer is not found, with its record, and the references are never written into the form.
void TestWebAutomation::findAnswerWithUnusableScriptPage()
{
    QFETCH(QString, page);
    QFETCH(QString, logLine);
    QFile::remove(programFile(CAppState::ms_answerFileName));
    if (!page.isEmpty())
        writeFile(programFile(CAppState::ms_answerFileName), page);
    // Item 6 is the one whose value holds numeric references; with a usable script page
    // findAnswer() gets 红色K1 from it. Any failure here therefore comes from the page under test.
    QVERIFY(load(m_page.get(), m_sim->itemUrl("6")));
    const auto frame = frameOf(m_page.get());
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);
    QString question;
    QString answer;
    QVERIFY(!CAnswerFinder::findAnswer(frame.get(), frame->toHtml(), question, answer, &m_tip, 1));
    QVERIFY2(answer.isEmpty(), qPrintable(answer));
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable), rowsBefore + 1);
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5>正在查找答案...</font>"));
    QVERIFY2(g_log.contains(logLine), qPrintable(g_log.join('\n')));
}

// The page cannot be rewritten (here: the file size limit, which holds for root too): the
// value is not decoded, and its references are no answer.
void TestWebAutomation::decodeByScriptWhenPageCannotBeWritten()
{
    copyScriptPage();
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit drops to 16 bytes, too little for the page. The hard limit stays as it
    // was, because an ordinary process could not raise it again.
    const rlimit small{16, limit.rlim_max};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead, and that is the case under test.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString decoded = CAnswerFinder::decodeByScript(QStringLiteral("&#32418;&#33394;"));
    // Limit and signal are put back before the checks, since they hold for the whole process and a
    // failed check would return from here with the limit still in force.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(decoded, QString());
    QVERIFY2(g_log.contains(QStringLiteral("写入文件失败 名称:") +
                            programFile(CAppState::ms_answerFileName)),
             qPrintable(g_log.join('\n')));
    // The script's result line is absent, so the decode stopped at the failed write and did not go
    // on to run a half-written page.
    QVERIFY(g_log.filter(QStringLiteral("通过网页调用js获取答案:")).isEmpty());
}

void TestWebAutomation::findAnswerOnOddAnswerPages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("answer");
    // Whether the value was handed to the answer script page, recognised by a "findreplace:" line
    // in the log.
    QTest::addColumn<bool>("decoded");

    // The list item's end marker also lies inside the question: the value ends at the next
    // one, not at the end of the page.
    QTest::newRow("end marker inside the question") << "201"
                                                    << "颜色</li>尺码"
                                                    << ":红色" << true << "红色" << false;
    // Too long even once decoded: never handed to the answer script page.
    QTest::newRow("21 references") << "202"
                                   << "说明"
                                   << ":" + QString("&#19968;").repeated(21) << false
                                   << QString("&#19968;").repeated(21) << false;
    // Length is judged by characters after decoding, not by the text of the references. Each
    // reference here is 12 characters, so the raw value has 240 and is accepted as 20 characters,
    // while the row above has only 21 × 8 = 168 raw characters and is refused as 21.
    QTest::newRow("20 references with leading zeros")
        << "203"
        << "说明"
        << ":" + QString("&#000019968;").repeated(20) << true << QString("一").repeated(20) << true;
}

void TestWebAutomation::findAnswerOnOddAnswerPages()
{
    QFETCH(QString, id);
    QFETCH(QString, question);
    QFETCH(QString, value);
    QFETCH(bool, found);
    QFETCH(QString, answer);
    QFETCH(bool, decoded);
    copyScriptPage();
    m_sim->addAnswerPage({id, {{question, value}}, CShopSim::Charset::Utf8, false});
    // Item 1 only supplies a live frame. The lookup works from the html passed to it, which is put
    // together below, so the question and link can be odder than those of the shop's own items.
    QVERIFY(load(m_page.get(), m_sim->itemUrl("1")));
    const auto frame = frameOf(m_page.get());
    // The item page as the shop writes it, asking the question with a link to the page.
    const QString html =
        QStringLiteral("<em class=\"second\">免费提供</em><p>请在<a href=\"#d\">属性描述</a>中"
                       "&nbsp;\"<em>%1</em>\"&nbsp;找<a href=\"%2\" target=\"_blank\">看</a></p>")
            .arg(question, m_sim->answerUrl(id).toString());
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);
    QString readQuestion;
    QString result;
    QCOMPARE(CAnswerFinder::findAnswer(frame.get(), html, readQuestion, result, &m_tip, 0), found);
    QCOMPARE(readQuestion, question);
    QCOMPARE(result, answer);
    QCOMPARE(!g_log.filter(QStringLiteral("findreplace:")).isEmpty(), decoded);
    // Holds for the refused row as well: a value that is too long was still read, so it does not
    // count as a missing answer.
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable), rowsBefore);
}

void TestWebAutomation::fetchUrlText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shopHostsOnly");
    QTest::addColumn<bool>("read");
    // How many requests reach the second shop, which tells a redirect that was refused from one
    // that was followed and then thrown away.
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("answer page") << "/item.htm?id=101" << true << true << 0 << "";
    QTest::newRow("redirect to a shop host") << "/moved-to-shop.htm" << true << true << 0 << "";
    QTest::newRow("relative redirect") << "/moved-here.htm" << true << true << 0 << "";
    QTest::newRow("redirect elsewhere, answer page")
        << "/moved-away.htm" << true << false << 0 << "不跟随网页转向:";
    // Other pages (the category list) are fetched as a browser would.
    QTest::newRow("redirect elsewhere, other page")
        << "/moved-away.htm" << false << true << 1 << "";
    // The limit is 4194304 bytes, 4 × 1024 × 1024. A body of exactly that size is read; one byte
    // more gives an empty text, not a shortened one, and this holds whichever redirect rule
    // applies.
    QTest::newRow("body at the limit") << "/full.htm" << true << true << 0 << "";
    QTest::newRow("body over the limit, answer page")
        << "/too-large.htm" << true << false << 0 << "网页超过4194304字节,不读取:";
    QTest::newRow("body over the limit, other page")
        << "/too-large.htm" << false << false << 0 << "网页超过4194304字节,不读取:";
}

// A plain fetch against the local shop: redirects and the size limit.
void TestWebAutomation::fetchUrlText()
{
    QFETCH(QString, path);
    QFETCH(bool, shopHostsOnly);
    QFETCH(bool, read);
    QFETCH(int, elsewhere);
    QFETCH(QString, logLine);

    // Another site, with the same answer page.
    CShopSim other;
    // Made anew for each row, so its request count starts at zero.
    QVERIFY(other.start() != 0);
    const QString answer = QStringLiteral("<li title=\"颜色\">颜色:红色</li>");
    // The returned handler runs later, when the request comes in, so it keeps its own copy of the
    // target. A relative target stays relative in the Location header, which is what the "relative
    // redirect" row needs.
    const auto redirect = [](const QUrl &to) {
        return [to](const QHttpServerRequest &) {
            CShopSim::Reply reply;
            reply.status = 302;
            reply.headers.append({"Location", to.toEncoded()});
            return reply;
        };
    };
    // Pads the answer with spaces to exactly the given number of bytes. The size is taken from the
    // UTF-8 body, as the limit counts bytes and the Chinese text has more bytes than characters.
    const auto page = [answer](qint64 size) {
        return [answer, size](const QHttpServerRequest &) {
            CShopSim::Reply reply;
            reply.body = answer.toUtf8();
            reply.body += QByteArray(size - reply.body.size(), ' ');
            return reply;
        };
    };
    m_sim->addPage("/moved-to-shop.htm", redirect(m_sim->answerUrl("101", true)));
    m_sim->addPage("/moved-here.htm", redirect(QUrl("/item.htm?id=101")));
    m_sim->addPage("/moved-away.htm", redirect(other.answerUrl("101")));
    m_sim->addPage("/full.htm", page(CAnswerFinder::kMaxPageBytes));
    m_sim->addPage("/too-large.htm", page(CAnswerFinder::kMaxPageBytes + 1));

    const QString address = m_sim->url(path).toString();
    const QString text =
        CAnswerFinder::fetchUrlText(address, shopHostsOnly ? CAnswerFinder::Redirects::ShopHostsOnly
                                                           : CAnswerFinder::Redirects::AnyHost);
    QCOMPARE(text.contains(answer), read);
    if (!read)
        QVERIFY(text.isEmpty());
    // Zero for a refused redirect: the target host is checked before anything is sent to it.
    QCOMPARE(other.requests().size(), elsewhere);
    if (!logLine.isEmpty())
        QVERIFY2(!g_log.filter(logLine).isEmpty(), qPrintable(g_log.join('\n')));
}

void TestWebAutomation::findAnswerWithLibrary()
{
    // Item 11 is the one that findAnswer() expects to fail without the library, so the copied file
    // alone makes the difference. The copy works only while no such file exists, which
    // initTestCase() sees to.
    QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_SOURCE_LIBRARY), programFile("libgsourc.so")));
    QVERIFY(load(m_page.get(), m_sim->itemUrl("11")));
    const auto frame = frameOf(m_page.get());
    QString question;
    QString answer;
    QVERIFY(CAnswerFinder::findAnswer(frame.get(), frame->toHtml(), question, answer, &m_tip, 1));
    QCOMPARE(question, QStringLiteral("批次"));
    QCOMPARE(answer, QStringLiteral("B2026"));
    QVERIFY(g_log.contains(QStringLiteral("fromd answer33:B2026")));
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5>答案查找完成...</font>"));
}

void TestWebAutomation::reportItemFetchesNothing()
{
    QVERIFY(load(m_page.get(), m_sim->itemUrl("15")));
    const auto frame = frameOf(m_page.get());
    // Counted after the item page has loaded, so an equal count afterwards means the answer came
    // from the page text alone.
    const qsizetype requestsBefore = m_sim->requests().size();
    QString question;
    QString answer;
    QVERIFY(CAnswerFinder::findAnswer(frame.get(), frame->toHtml(), question, answer, &m_tip, 0));
    QCOMPARE(answer, QStringLiteral("试用报告"));
    QCOMPARE(m_sim->requests().size(), requestsBefore);
    QVERIFY(g_log.contains(QStringLiteral("答案是:试用报告")));
}

void TestWebAutomation::decodeByScriptKeepsPageIntact()
{
    copyScriptPage();
    // &#72; is H, the i stands as it is, &#x4E2D; is 中 and &#25991; is 文: decimal references,
    // hexadecimal references and plain text are mixed in one value.
    QCOMPARE(CAnswerFinder::decodeByScript(QStringLiteral("&#72;i &#x4E2D;&#25991;")),
             QStringLiteral("Hi 中文"));
    // A value that is also other text of the page ("var", "code", markup) must only replace
    // the stored value, or the next decode would find a broken page.
    for (const QString &value : {QStringLiteral("var"), QStringLiteral("code"),
                                 QStringLiteral("\";</script><b>x"), QStringLiteral("function")})
        QCOMPARE(CAnswerFinder::decodeByScript(value), value);
    // Decoding once more after the awkward values shows that none of them damaged the page.
    QCOMPARE(CAnswerFinder::decodeByScript(QStringLiteral("&#32418;&#33394;")),
             QStringLiteral("红色"));
    QFile file(programFile(CAppState::ms_answerFileName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file keeps the last value in its undecoded form, inside the statement that the next call
    // will look for.
    QVERIFY(file.readAll().contains("var code = \"&#32418;&#33394;\";"));
}

// Logs in first, because the shop files the application under the account of the page's session,
// and that account is checked at the end.
void TestWebAutomation::writeAnswerCarriesAnyText()
{
    QVERIFY(load(m_page.get(), m_sim->loginUrl()));
    CAppState::ms_loginUser = QStringLiteral("buyer1");
    CAppState::ms_loginPasswd = QStringLiteral("pass1");
    // Created before autoLogin(), which submits the form, so the load that follows cannot finish
    // unseen.
    QSignalSpy member(m_page->webView(), &QWebEngineView::loadFinished);
    CLogin::autoLogin(CAppState::ms_loginUrl, frameOf(m_page.get()).get());
    QVERIFY(member.wait(20000));

    QVERIFY(load(m_page.get(), m_sim->itemUrl("8")));
    const auto frame = frameOf(m_page.get());
    // Holds what could break out of a script string: both kinds of quote, a backslash, a line
    // break and a closing script tag. The field must return it character for character.
    const QString answer = QStringLiteral("it's a \\ \"quote\"\nline 二 </script>");
    CSubmission::writeAnswer(frame.get(), answer);
    QCOMPARE(frame->runScript("document.getElementById('J_AnswerInput').value").toString(), answer);
    QVERIFY(g_log.contains(QStringLiteral("准备开始写答案")));

    // The buttons sit where the shop's layout says, each shown in its turn; clicking there
    // sends what the field holds.
    const auto elementAt = [&frame](const QRect &box) {
        return frame
            ->runScript(QStringLiteral("document.elementFromPoint(%1, %2).id")
                            .arg(box.center().x())
                            .arg(box.center().y()))
            .toString();
    };
    const auto clickAt = [&frame](const QRect &box) {
        frame->runScript(QStringLiteral("document.elementFromPoint(%1, %2).click();")
                             .arg(box.center().x())
                             .arg(box.center().y()));
    };
    QCOMPARE(elementAt(CShopSim::kAnswerField), QStringLiteral("J_AnswerInput"));
    QCOMPARE(elementAt(CShopSim::kApplyButton), QStringLiteral("J_FreeApply"));
    // The submit button is not reachable until the apply button has been clicked, so the order of
    // the clicks below is fixed.
    QVERIFY(elementAt(CShopSim::kSubmitButton) != QStringLiteral("J_Submit"));
    clickAt(CShopSim::kApplyButton);
    QCOMPARE(elementAt(CShopSim::kSubmitButton), QStringLiteral("J_Submit"));
    clickAt(CShopSim::kSubmitButton);
    // The application travels over the network to the local shop. qWaitFor() keeps events running
    // meanwhile, so the request and its reply can get through.
    QVERIFY(QTest::qWaitFor([this] { return !m_sim->applications().isEmpty(); }, 10000));
    QCOMPARE(m_sim->applications().last().itemId, QStringLiteral("8"));
    QCOMPARE(m_sim->applications().last().account, QStringLiteral("buyer1"));
    QCOMPARE(m_sim->applications().last().answer, answer);
    QVERIFY(QTest::qWaitFor(
        [&] { return elementAt(CShopSim::kResultCloseButton) == "J_ResultClose"; }, 10000));
    clickAt(CShopSim::kResultCloseButton);
    QVERIFY(elementAt(CShopSim::kResultCloseButton) != QStringLiteral("J_ResultClose"));
}

void TestWebAutomation::nestedLoadGivesUpOldLookup_data()
{
    QTest::addColumn<bool>("dropFrame");

    QTest::newRow("old frame kept") << false;
    QTest::newRow("old frame dropped by the later load's handler") << true;
}

void TestWebAutomation::nestedLoadGivesUpOldLookup()
{
    QFETCH(bool, dropFrame);
    copyScriptPage();
    // Item 17's answer page answers late; while its lookup waits, the view goes on to item 1,
    // whose load runs its own lookup inside the first, as a page's load handler would (one
    // that may also replace the frame it keeps).
    QVERIFY(load(m_page.get(), m_sim->itemUrl("17")));
    std::unique_ptr<CWebFrame> slowFrame = frameOf(m_page.get());
    // Becomes null when the frame is deleted, so the test can tell after the lookup whether the
    // old frame still exists without touching freed memory.
    const QPointer<CWebFrame> slowGuard(slowFrame.get());
    const QString slowHtml = slowFrame->toHtml();
    // Both lookups share these two strings, as they would in a page that keeps them as members.
    // The inner one fills them first; the outer one returns last and must not write its own result
    // over them.
    QString question;
    QString answer;
    bool innerFound = false;
    std::unique_ptr<CWebFrame> innerFrame;
    QMetaObject::Connection handler =
        connect(m_page->webView(), &QWebEngineView::loadFinished, this, [&](bool ok) {
            QVERIFY(ok);
            if (dropFrame)
                slowFrame.reset();
            innerFrame = frameOf(m_page.get());
            innerFound = CAnswerFinder::findAnswer(innerFrame.get(), innerFrame->toHtml(), question,
                                                   answer, &m_tip, 0);
        });
    // Fires from the event loop that the outer lookup runs while it waits, so the view moves on to
    // item 1 in the middle of that call.
    QTimer::singleShot(300, this, [this] { m_page->webView()->setUrl(m_sim->itemUrl("1")); });
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);

    // In the second row the frame is deleted while this call is still running on it. The lookup
    // has to notice that before it uses the frame again.
    const bool outerFound =
        CAnswerFinder::findAnswer(slowGuard.data(), slowHtml, question, answer, &m_tip, 0);
    // The handler refers to local variables while the view outlives this function; left connected,
    // it would use them on the next load.
    disconnect(handler);

    QVERIFY(!outerFound);
    QCOMPARE(slowGuard.isNull(), dropFrame);
    QVERIFY(!slowGuard || !slowGuard->isCurrent());
    QVERIFY(innerFound);
    QVERIFY(innerFrame && innerFrame->isCurrent());
    QCOMPARE(question, QStringLiteral("颜色"));
    QCOMPARE(answer, QStringLiteral("红色"));
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5>答案已找到,按F2申请此商品</font>"));
    // A lookup that was given up is not a missing answer, so item 17 gets no record.
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable), rowsBefore);
    QVERIFY(g_log.contains(QStringLiteral("查找答案期间页面已重新加载,放弃旧页面的答案")));
    QVERIFY(!g_log.contains(QStringLiteral("答案是:A100")));

    // Writing through the old frame cannot reach the item that replaced it.
    if (slowGuard)
        CSubmission::writeAnswer(slowGuard.data(), QStringLiteral("A100"));
    QCOMPARE(innerFrame->runScript("document.getElementById('J_AnswerInput').value").toString(),
             QString());
}

void TestWebAutomation::scrolling()
{
    // A view narrower and lower than the list page scrolls both ways.
    CTabPage page;
    page.webView()->resize(600, 400);
    page.show();
    QVERIFY(load(&page, m_sim->homeUrl()));
    const auto frame = frameOf(&page);
    // The engine applies and reports a scroll a little later, so the position is polled for up to
    // 5 seconds rather than read once.
    const auto settlesAt = [&frame](const QPoint &position) {
        return QTest::qWaitFor([&] { return frame->scrollPosition() == position; }, 5000);
    };
    frame->setScrollPosition(QPoint(0, 300));
    QVERIFY(settlesAt(QPoint(0, 300)));
    // Moves sideways only: the vertical 300 set before must survive.
    frame->setHorizontalScroll(100);
    QVERIFY(settlesAt(QPoint(100, 300)));
    frame->setScrollPosition(QPoint(0, 0));
    QVERIFY(settlesAt(QPoint(0, 0)));
}

void TestWebAutomation::frameOutlivesItsPage()
{
    auto page = std::make_unique<CTabPage>();
    QVERIFY(load(page.get(), m_sim->itemUrl("1")));
    const auto frame = frameOf(page.get());
    // Moving within the document is no new load: the frame stays the item's.
    QCOMPARE(frame->runScript("location.hash = 'attrs'; location.hash").toString(),
             QStringLiteral("#attrs"));
    // Gives any load signal set off by the hash change time to arrive before the frame is judged.
    QTest::qWait(200);
    QVERIFY(frame->isCurrent());

    // The window goes away while a wait runs: the wait ends, later calls answer empty.
    QTimer::singleShot(200, this, [&page] { page.reset(); });
    // The shop is asked to delay its reply for 5000 ms, so the timer deletes the page after 200
    // ms, inside this call. The call must come back with false although its view is gone.
    QVERIFY(!frame->load(m_sim->url("/list.htm?delay=5000")));
    QVERIFY(!page);
    QVERIFY(!frame->isCurrent());
    QCOMPARE(frame->toHtml(), QString());
    QVERIFY(!frame->runScript("1 + 1").isValid());
    QCOMPARE(frame->url(), QUrl());
}

void TestWebAutomation::autoLoginTwoPagesTwoAccounts()
{
    CTabPage second;
    second.resize(900, 600);
    second.show();
    // The second password holds a single quote, a double quote and a backslash, so that login
    // succeeds only if the form receives the text unchanged.
    const QList<std::pair<CTabPage *, QStringList>> logins = {
        {m_page.get(), {"buyer1", "pass1"}}, {&second, {"buyer2", QStringLiteral("pa'ss\"2\\")}}};
    for (const auto &[page, account] : logins) {
        CAppState::ms_loginUser = account.at(0);
        CAppState::ms_loginPasswd = account.at(1);
        QVERIFY(load(page, m_sim->loginUrl()));
        // Created after the form's own load has finished, so the signal it waits for belongs to
        // the login.
        QSignalSpy finished(page->webView(), &QWebEngineView::loadFinished);
        CLogin::autoLogin(CAppState::ms_loginUrl, frameOf(page).get());
        QVERIFY(finished.wait(20000));
        const auto frame = frameOf(page);
        QVERIFY2(CPageReader::isLoggedIn(frame->toHtml()), qPrintable(frame->url().toString()));
        // Called for both accounts. The second call must leave the name alone, as the check after
        // the loop shows.
        CLogin::readLoginNick(page->cookieJar(), frame->url());
    }
    QCOMPARE(g_log.count(QStringLiteral("autologin")), 2);
    // The first login detected names the account for the run.
    QCOMPARE(CAppState::ms_loginNick, QStringLiteral("buyer1"));

    // Collects every lgc cookie, not just the first, so a second account leaking into a page's jar
    // would show as an extra entry.
    const auto lgcOf = [this](CTabPage *page) {
        QStringList values;
        const auto cookies = page->cookieJar()->cookiesForUrl(m_sim->homeUrl());
        for (const QNetworkCookie &cookie : cookies) {
            if (cookie.name() == "lgc")
                values.append(QString::fromUtf8(cookie.value()));
        }
        return values;
    };
    QCOMPARE(lgcOf(m_page.get()), QStringList{"buyer1"});
    QCOMPARE(lgcOf(&second), QStringList{"buyer2"});
    // Nothing is kept beyond the pages: a page made later (or in the next run) is logged out.
    QVERIFY(m_page->profile()->isOffTheRecord() && second.profile()->isOffTheRecord());
    CTabPage later;
    QCOMPARE(lgcOf(&later), QStringList());
    QVERIFY(load(&later, m_sim->itemUrl("1")));
    QVERIFY(frameOf(&later)->toHtml().contains("请先登录"));
    // The shop sees each page as its own account.
    QVERIFY(load(m_page.get(), m_sim->url("/member/index.htm")));
    QVERIFY(frameOf(m_page.get())->toHtml().contains("欢迎, buyer1"));
    QVERIFY(load(&second, m_sim->url("/member/index.htm")));
    QVERIFY(frameOf(&second)->toHtml().contains("欢迎, buyer2"));
}

void TestWebAutomation::autoLoginLeavesFormAlone_data()
{
    QTest::addColumn<int>("autoLogin");
    QTest::addColumn<QString>("address");

    QTest::newRow("automatic login off") << 0 << "";
    QTest::newRow("address with a query part") << 1 << "?from=list";
    // "other" is a marker for the test, not part of an address: autoLogin() is then given the
    // right login address while the document shown comes from another host name.
    QTest::newRow("login address, document elsewhere") << 1 << "other";
}

void TestWebAutomation::autoLoginLeavesFormAlone()
{
    QFETCH(int, autoLogin);
    QFETCH(QString, address);
    CAppState::ms_autoLogin = autoLogin;
    CAppState::ms_loginUser = QStringLiteral("buyer1");
    CAppState::ms_loginPasswd = QStringLiteral("pass1");
    CTabPage page;
    // A login form served from another site (here: another host name of the same server).
    const QUrl shown =
        address == "other" ? m_sim->url("/member/login.jhtml", "localhost") : m_sim->loginUrl();
    QVERIFY(load(&page, shown));
    const auto frame = frameOf(&page);
    CLogin::autoLogin(address == "other" ? CAppState::ms_loginUrl
                                         : CAppState::ms_loginUrl + address,
                      frame.get());
    // The two field values are joined by a bar, so "|" alone means both are empty: besides not
    // submitting, autoLogin() has not typed the account or password into the form.
    QCOMPARE(frame
                 ->runScript("document.getElementById('TPL_username_1').value + '|' +"
                             " document.getElementById('TPL_password_1').value")
                 .toString(),
             QStringLiteral("|"));
    QVERIFY(!g_log.contains(QStringLiteral("autologin")));
}

void TestWebAutomation::autoLoginClicksOnlySubmitButtons()
{
    // Three buttons match the selector; the one whose type is not exactly "submit" stays.
    m_sim->addPage("/member/multi.jhtml", [](const QHttpServerRequest &) {
        CShopSim::Reply reply;
        // Each button appends its letter to window.hits when clicked. The first finds it undefined
        // and starts from an empty text, giving "a"; the second is skipped; the third makes it
        // "ac". The form's onsubmit returns false, so the page stays and the result can be read.
        reply.body = QByteArray(
            "<html><body><input id=TPL_username_1><input id=TPL_password_1>"
            "<form onsubmit='return false'>"
            "<button id=J_SubmitStatic type=submit onclick='window.hits=(window.hits||\"\")+\"a\"'>"
            "a</button><button id=J_SubmitStatic type=Submit "
            "onclick='window.hits+=\"b\"'>b</button>"
            "<button id=J_SubmitStatic type=submit onclick='window.hits+=\"c\"'>c</button>"
            "</form></body></html>");
        return reply;
    });
    const QString loginUrl = CAppState::ms_loginUrl;
    CAppState::ms_loginUrl = m_sim->url("/member/multi.jhtml").toString();
    CAppState::ms_loginUser = QStringLiteral("buyer1");
    CAppState::ms_loginPasswd = QStringLiteral("pass1");
    QVERIFY(load(m_page.get(), QUrl(CAppState::ms_loginUrl)));
    const auto frame = frameOf(m_page.get());
    CLogin::autoLogin(CAppState::ms_loginUrl, frame.get());
    // Put back before the checks, because a failed one leaves the function and later tests would
    // log in at the wrong address.
    CAppState::ms_loginUrl = loginUrl;
    QCOMPARE(frame->runScript("window.hits").toString(), QStringLiteral("ac"));
    // One line per button clicked, not one per login.
    QCOMPARE(g_log.count(QStringLiteral("autologin")), 2);
    QCOMPARE(frame->runScript("document.getElementById('TPL_password_1').value").toString(),
             QStringLiteral("pass1"));
}

void TestWebAutomation::cookieJarFollowsRemovals()
{
    CTabPage page;
    CAppState::ms_loginUser = QStringLiteral("buyer1");
    CAppState::ms_loginPasswd = QStringLiteral("pass1");
    QVERIFY(load(&page, m_sim->loginUrl()));
    QSignalSpy finished(page.webView(), &QWebEngineView::loadFinished);
    CLogin::autoLogin(CAppState::ms_loginUrl, frameOf(&page).get());
    QVERIFY(finished.wait(20000));
    QStringList names;
    for (const QNetworkCookie &cookie : page.cookieJar()->cookiesForUrl(m_sim->homeUrl()))
        names.append(QString::fromLatin1(cookie.name()));
    // The jar's order is not part of the test.
    names.sort();
    // The session cookie is HttpOnly: no page script sees it, the jar does.
    QCOMPARE(names, QStringList({"cookie2", "lgc"}));

    // Deletion happens in the engine after this call returns, and the jar learns of it by
    // notification, so the check below has to wait.
    page.profile()->cookieStore()->deleteAllCookies();
    QVERIFY(QTest::qWaitFor(
        [&page, this] { return page.cookieJar()->cookiesForUrl(m_sim->homeUrl()).isEmpty(); },
        10000));
}

void TestWebAutomation::newWindowLinkStaysInView()
{
    QVERIFY(load(m_page.get(), m_sim->homeUrl()));
    // A link that opened a real window would raise this count.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    QSignalSpy finished(m_page->webView(), &QWebEngineView::loadFinished);
    // Clicked by hand, with the mouse: only such a new window is the user's.
    const QVariantList box =
        frameOf(m_page.get())
            ->runScript("var r = document.querySelector('a.J_ItemNewWindow')"
                        ".getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]")
            .toList();
    QCOMPARE(box.size(), 2);
    // The web view itself does not handle the mouse; its focus proxy is the child widget that
    // passes input to the page.
    QTest::mouseClick(m_page->webView()->focusProxy(), Qt::LeftButton, {},
                      QPoint(box.at(0).toInt(), box.at(1).toInt()));
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_page->webView()->url(), m_sim->itemUrl(m_sim->items().first().id));
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore.size());

    // Going back only works if the link was loaded into this view's own history rather than into a
    // fresh page.
    QSignalSpy back(m_page->webView(), &QWebEngineView::loadFinished);
    m_page->webView()->back();
    QVERIFY(back.wait(20000));
    QCOMPARE(m_page->webView()->url(), m_sim->homeUrl());
}

void TestWebAutomation::newWindowOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("opens");
    QTest::newRow("web page") << "/detail.htm?id=1" << true;
    QTest::newRow("blank page") << "about:blank" << false;
    QTest::newRow("data") << "data:text/html,x" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/x" << false;
}

// A link the user opens in a new window loads in the view only when it names a web page;
// anything else is refused, and the tip line says so.
void TestWebAutomation::newWindowOpensOnlyWebPages()
{
    QFETCH(QString, href);
    QFETCH(bool, opens);
    // The page takes its link from its own query, so one handler serves all the rows. The value is
    // decoded from the query and then escaped for HTML, since it ends up inside a quoted
    // attribute.
    m_sim->addPage("/new-window-link.htm", [](const QHttpServerRequest &request) {
        CShopSim::Reply reply;
        reply.body = QStringLiteral("<!DOCTYPE html><html><body><a id=\"l\" href=\"%1\" "
                                    "target=\"_blank\" onmousemove=\"window.pointed = true\" "
                                    "style=\"display:block;width:300px;height:100px\">"
                                    "新窗口</a></body></html>")
                         .arg(request.query()
                                  .queryItemValue(QStringLiteral("href"), QUrl::FullyDecoded)
                                  .toHtmlEscaped())
                         .toUtf8();
        return reply;
    });
    QUrl linkPage = m_sim->url("/new-window-link.htm");
    // Fully encoded, so that the link's own ? and = are not read as part of the outer query:
    // /detail.htm?id=1 is sent as %2Fdetail.htm%3Fid%3D1.
    linkPage.setQuery(QStringLiteral("href=") + QString::fromLatin1(QUrl::toPercentEncoding(href)));
    QVERIFY(load(m_page.get(), linkPage));
    // Asked of the page, which also waits until it is laid out and takes input.
    const QVariantList box = frameOf(m_page.get())
                                 ->runScript("var r = document.getElementById('l')"
                                             ".getBoundingClientRect(); [r.left + r.width / 2,"
                                             " r.top + r.height / 2]")
                                 .toList();
    QCOMPARE(box.size(), 2);
    const QPoint link(box.at(0).toInt(), box.at(1).toInt());
    // A fresh view can drop its first input: move over the link until the page sees it.
    int step = 0;
    // Each try moves to an offset of 1 or 0 pixels in turn, since a move to the same spot might
    // not count as one. The comma expression then asks the page whether its onmousemove has run.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QTest::mouseMove(m_page->webView()->focusProxy(), link + QPoint(++step % 2, 0)),
         frameOf(m_page.get())->runScript("window.pointed === true").toBool()),
        10000);
    // Emptied after the page load, which writes its own progress texts here, so the text checked
    // below can only come from the click.
    m_tip.clear();
    QSignalSpy finished(m_page->webView(), &QWebEngineView::loadFinished);
    QTest::mouseClick(m_page->webView()->focusProxy(), Qt::LeftButton, {}, link);
    if (opens) {
        QVERIFY2(finished.wait(20000), qPrintable(g_log.join('\n')));
        QCOMPARE(m_page->webView()->url(), m_sim->url(href));
        return;
    }
    // The refusal is logged with the link exactly as written, and once it is there the tip and the
    // view's unchanged address can be checked without a further wait.
    QTRY_VERIFY_WITH_TIMEOUT(g_log.contains(QStringLiteral("已阻止打开非网页地址:") + href), 10000);
    QCOMPARE(m_tip.text(), QStringLiteral("<font size=5>链接不是网页地址,未打开</font>"));
    QCOMPARE(m_page->webView()->url(), linkPage);
}

// A page's own script opening a window gets none: the view stays on the page, nothing is
// fetched for the pop-up, the log names it.
void TestWebAutomation::scriptPopupGetsNoWindow()
{
    CFaultyShop shop;
    QVERIFY(shop.start() != 0);
    shop.addFault(QStringLiteral("/popup.htm"), CFaultyShop::Fault::Popup);
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    const QUrl popupPage = shop.url(QStringLiteral("/popup.htm"));
    QVERIFY(load(m_page.get(), popupPage));
    const QString refused = QStringLiteral("已阻止网页脚本打开的窗口:") +
                            shop.url(CFaultyShop::popupTarget()).toString();
    QTRY_VERIFY_WITH_TIMEOUT(g_log.contains(refused), 10000);
    // Leaves time for a window or request that might still follow the refusal; the checks after it
    // are for things that must not happen, so there is no event to wait for.
    QTest::qWait(500);
    QCOMPARE(m_page->webView()->url(), popupPage);
    QVERIFY(shop.requests().filter(CFaultyShop::popupTarget()).isEmpty());
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore.size());
}

// An answer page that takes the connection and never answers: the plain fetch and the hidden
// page each give up at their deadline, and the item ends as "no answer", recorded.
void TestWebAutomation::lookupEndsWhenAnswerPageNeverAnswers()
{
    CSilentServer silent;
    QVERIFY(silent.start() != 0);
    const QString answerPage = silent.url(QStringLiteral("/item.htm?id=1"));
    m_sim->addItem({QStringLiteral("40"), QStringLiteral("无声宝贝"), CShopSim::ItemState::Open,
                    CShopSim::QuestionForm::Attribute, QStringLiteral("颜色"), answerPage,
                    QString()});
    const QString taobaoHost = CAppState::ms_taobaoHost;
    // Short deadlines keep the test quick, and different ones for the plain fetch and the hidden
    // page let each give up by its own. The guard restores both from the defaults, which are in
    // seconds, hence the factor 1000.
    CAppState::ms_fetchTimeoutMs = 1000;
    CAppState::ms_pageTimeoutMs = 3000;
    const auto restore = qScopeGuard([taobaoHost] {
        CAppState::ms_taobaoHost = taobaoHost;
        CAppState::ms_fetchTimeoutMs = CAppState::kDefaultFetchTimeoutSecs * 1000;
        CAppState::ms_pageTimeoutMs = CAppState::kDefaultPageTimeoutSecs * 1000;
    });
    QVERIFY(load(m_page.get(), m_sim->itemUrl(QStringLiteral("40"))));
    // Switched only after the item page has loaded from the simulated shop. From here on the
    // silent server counts as the shop's host, so the lookup treats the item's link as an answer
    // page.
    CAppState::ms_taobaoHost = silent.host();
    const auto frame = frameOf(m_page.get());
    const QString html = frame->toHtml();
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);
    QString question;
    QString answer;
    QVERIFY(!CAnswerFinder::findAnswer(frame.get(), html, question, answer, &m_tip, 1));

    QVERIFY(answer.isEmpty());
    // The lookup must end by its own deadline, not because the server let the connections go.
    QVERIFY2(!silent.releasedByServer(), "the lookup waited for the server");
    // One request from the plain fetch and one from the hidden page.
    QCOMPARE(silent.requests().size(), 2);
    // The server sees the closed connections only when its events run, so the count is retried.
    QTRY_COMPARE(silent.clientsGaveUp(), 2);
    QVERIFY(g_log.contains(QStringLiteral("网页获取超时:") + answerPage));
    QVERIFY(g_log.contains(QStringLiteral("隐藏网页加载超时:") + answerPage));
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable), rowsBefore + 1);
}

// The program closes while a lookup waits for its answer page: the lookup stops there, tries
// no other way and records nothing as missing.
void TestWebAutomation::closingDuringLookupRecordsNothing()
{
    CSilentServer silent;
    QVERIFY(silent.start() != 0);
    const QString answerPage = silent.url(QStringLiteral("/item.htm?id=2"));
    m_sim->addItem({QStringLiteral("41"), QStringLiteral("关闭时的宝贝"), CShopSim::ItemState::Open,
                    CShopSim::QuestionForm::Attribute, QStringLiteral("颜色"), answerPage,
                    QString()});
    const QString taobaoHost = CAppState::ms_taobaoHost;
    const auto restore = qScopeGuard([taobaoHost] { CAppState::ms_taobaoHost = taobaoHost; });
    QVERIFY(load(m_page.get(), m_sim->itemUrl(QStringLiteral("41"))));
    CAppState::ms_taobaoHost = silent.host();
    const auto frame = frameOf(m_page.get());
    const QString html = frame->toHtml();
    const int rowsBefore = rowCount(CAppState::ms_errAnswerTable);

    // As in the program: the lookup runs from the main loop, and the user closes the program
    // while it waits.
    bool found = true;
    QTimer::singleShot(0, this, [&] {
        QString question;
        QString answer;
        found = CAnswerFinder::findAnswer(frame.get(), html, question, answer, &m_tip, 1);
    });
    // Comes while the lookup waits in an event loop nested in exec(). Exit ends the nested loop as
    // well as the outer one, and exec() returns only after the lookup has, so the local variables
    // used above are still alive.
    QTimer::singleShot(500, this, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    QVERIFY(!found);
    QVERIFY(!silent.releasedByServer());
    // Only the plain fetch went out; the hidden page was not tried after the exit.
    QCOMPARE(silent.requests().size(), 1);
    QCOMPARE(rowCount(CAppState::ms_errAnswerTable), rowsBefore);
    QVERIFY(g_log.contains(QStringLiteral("程序正在退出,放弃查找答案")));
}

void TestWebAutomation::pageWaitsEnd_data()
{
    QTest::addColumn<QString>("kind");
    // A page whose script keeps the page busy for ever answers no request of the program.
    QTest::newRow("busy page script") << "busy";
    // A load whose server never answers.
    QTest::newRow("load never answered") << "load";
}

// Every wait on a page ends at the page deadline, with an empty answer, logged.
void TestWebAutomation::pageWaitsEnd()
{
    QFETCH(QString, kind);
    CSilentServer silent;
    QVERIFY(silent.start() != 0);
    m_sim->addPage(QStringLiteral("/busy.htm"), [](const QHttpServerRequest &) {
        CShopSim::Reply reply;
        // The endless loop starts 200 ms after the script runs, so that the load itself can
        // finish. The 600 ms wait in the test then makes sure the page is already stuck when it is
        // asked for its text.
        reply.body = QByteArray("<html><body>busy<script>setTimeout(function () {"
                                " while (true) {} }, 200);</script></body></html>");
        return reply;
    });
    CAppState::ms_pageTimeoutMs = 2000;
    const auto restore = qScopeGuard(
        [] { CAppState::ms_pageTimeoutMs = CAppState::kDefaultPageTimeoutSecs * 1000; });
    auto page = std::make_unique<CTabPage>();
    page->resize(600, 400);
    page->show();
    // Against a wait for ever: the page goes away after a while, which ends any wait.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&] {
        rescued = true;
        page.reset();
    });

    if (kind == "busy") {
        QVERIFY(load(page.get(), m_sim->url(QStringLiteral("/busy.htm"))));
        QTest::qWait(600);
        const auto frame = frameOf(page.get());
        // 30 seconds is far beyond the 2-second page deadline. If the rescue did not fire, the
        // deadline itself ended the wait.
        rescue.start(30000);
        QCOMPARE(frame->toHtml(), QString());
        QVERIFY(!rescued);
        // A timeout says nothing about the document: the frame still belongs to the page shown.
        QVERIFY(frame->isCurrent());
        QVERIFY(std::any_of(g_log.cbegin(), g_log.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("页面响应超时:"));
        }));
    } else {
        const auto frame = frameOf(page.get());
        QSignalSpy finished(page->webView(), &QWebEngineView::loadFinished);
        rescue.start(30000);
        QVERIFY(!frame->load(QUrl(silent.url(QStringLiteral("/list.htm")))));
        QVERIFY(!rescued);
        QVERIFY2(!silent.releasedByServer(), "the load waited for the server");
        // Stopped, so the view's load ends too.
        QVERIFY(finished.size() == 1 || finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        QTRY_COMPARE(silent.clientsGaveUp(), 1);
        QVERIFY(std::any_of(g_log.cbegin(), g_log.cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("页面响应超时:"));
        }));
    }
}

void TestWebAutomation::certificateErrorsFailTheLoad()
{
    // A shop behind TLS with a certificate nobody vouches for.
    const QString key = m_dir.filePath("shop.key");
    const QString certificate = m_dir.filePath("shop.crt");
    QProcess openssl;
    // Makes a self-signed certificate for one day. -nodes leaves the key without a passphrase, so
    // that QSslKey can read it directly.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                              "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", certificate});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile keyFile(key);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
    QCOMPARE(certificates.size(), 1);
    CShopSim secureShop;
    // The key and certificate are set before the server starts listening.
    secureShop.sslSetup(certificates.first(), QSslKey(&keyFile, QSsl::Rsa));
    QVERIFY(secureShop.start() != 0);

    CTabPage page;
    QUrl address = secureShop.homeUrl();
    // homeUrl() is switched to https by hand, so the load begins with the TLS handshake.
    address.setScheme("https");
    QVERIFY(!load(&page, address));
    QVERIFY(std::any_of(g_log.cbegin(), g_log.cend(), [&address](const QString &line) {
        return line.startsWith(QStringLiteral("证书错误:") + address.toString());
    }));
    // The load ended at the certificate, before any page request was sent.
    QVERIFY(secureShop.requests().isEmpty());
}

// The values sit on the edges of the rule: below 20 the tip says the page is loading, from 20 to
// 99 the label keeps the text it had, and 100 says it is loaded.
void TestWebAutomation::progressAndTipTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("tip");

    const QString loading = QStringLiteral("<font size=5>网页正在加载中...</font>");
    const QString loaded = QStringLiteral("<font size=5>网页加载完成</font>");
    QTest::newRow("0") << 0 << loading;
    QTest::newRow("19") << 19 << loading;
    QTest::newRow("20") << 20 << "before";
    QTest::newRow("99") << 99 << "before";
    QTest::newRow("100") << 100 << loaded;
}

void TestWebAutomation::progressAndTipTexts()
{
    QFETCH(int, value);
    QFETCH(QString, tip);
    CTabPage page;
    QLabel label(QStringLiteral("before"));
    page.setTipLabel(&label);
    // The slot is called directly, so every value is tried without depending on the steps a real
    // load happens to report.
    page.slotUrlProgress(value);
    QCOMPARE(label.text(), tip);
    QCOMPARE(page.progressBar()->value(), value);
}

KELMORA_BROWSER_TEST_MAIN(TestWebAutomation)
#include "TestWebAutomation.moc"
