/*
 * Runs the text functions of CPageReader, CAnswerFinder and CWebFrame on strings written out in
 * the tests, with no browser and no network. Most tests come as a pair: Qt Test calls the _data
 * method first to fill a table, then the method of the same name once for each row. QFETCH looks a
 * column up by name and type, so a column renamed or retyped in one half must change in the other
 * too. The shop hosts are static state in CAppState, set once before the tests, and the address
 * rows are written for those hosts.
 */
#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CPageReader.h"
#include "CWebFrame.h"

#include <QTest>
#include <QTextCodec>

// The pure readers: markers in page text, the question and its answer address, page charset
// decoding and the escaping of values put into page scripts.
class TestPageReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textBetween_data();
    void textBetween();
    void textPairBetween_data();
    void textPairBetween();
    void readQuestion_data();
    void readQuestion();
    void isShopAddress_data();
    void isShopAddress();
    void pageTests_data();
    void pageTests();
    void readTitleAsText_data();
    void readTitleAsText();
    void decodePage_data();
    void decodePage();
    void scriptString_data();
    void scriptString();
    void answerScriptValue();
    void shortestDecodedLength_data();
    void shortestDecodedLength();
    void readQuestionOnLargePage();
};

void TestPageReader::initTestCase()
{
    // Qt Test runs initTestCase before the other tests. The rows of readQuestion and isShopAddress
    // spell out these two hosts, so a change here has to be made in those tables as well.
    CAppState::ms_tmallHost = QStringLiteral("detail.tmall.com");
    CAppState::ms_taobaoHost = QStringLiteral("item.taobao.com");
}

// Each row is read by two functions: "result" is what textBetween gives and "value" what
// valueBetween gives. The two columns differ only where the end marker also occurs inside the
// start marker.
void TestPageReader::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("result");
    // valueBetween: the end marker must follow the whole start marker.
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "a<b>x</b>c"
                           << "<b>"
                           << "</b>"
                           << "x"
                           << "x";
    QTest::newRow("first occurrences") << "<b>1</b><b>2</b>"
                                       << "<b>"
                                       << "</b>"
                                       << "1"
                                       << "1";
    QTest::newRow("no start") << "abc"
                              << "<b>"
                              << "</b>"
                              << ""
                              << "";
    QTest::newRow("no end") << "<b>abc"
                            << "<b>"
                            << "</b>"
                            << ""
                            << "";
    // The end marker at position 0 does not count: the search for it begins at the start marker,
    // at position 5, and finds none from there on.
    QTest::newRow("end only before start") << "</b>x<b>y"
                                           << "<b>"
                                           << "</b>"
                                           << ""
                                           << "";
    // Nothing between the markers reads the same as a missing marker: both functions give an empty
    // text, so a caller cannot tell the two cases apart by the text.
    QTest::newRow("adjacent markers") << "<b></b>"
                                      << "<b>"
                                      << "</b>"
                                      << ""
                                      << "";
    // The end is searched from the start marker's position: an end inside the start marker
    // gives a negative length, read as "to the end of the text". A value has no end there.
    QTest::newRow("end inside start") << "xab-tail"
                                      << "ab"
                                      << "b"
                                      << "-tail"
                                      << "";
    // Traced: the start marker is at 1, so the text would begin at 3, but the end marker is found
    // at 2. The length is 2 - 3 = -1, read as the rest of the text, and here nothing is left.
    QTest::newRow("end inside start, nothing after") << "xab"
                                                     << "ab"
                                                     << "b"
                                                     << ""
                                                     << "";
    // Here the two searches part. textBetween meets the "b" at 2, inside the start marker, and
    // returns all from position 3. valueBetween looks from 3 on, meets the "b" at 8 and returns
    // the five characters between.
    QTest::newRow("end inside start and after it") << "xab-val-b-tail"
                                                   << "ab"
                                                   << "b"
                                                   << "-val-b-tail"
                                                   << "-val-";
    // The same case as it arises on a page: the question itself holds "</li>", so the start marker
    // built from it does too. textBetween runs on to the end of the list, while valueBetween stops
    // after the answer.
    QTest::newRow("question holding the end marker")
        << "<li>颜色</li>尺码:红色</li><li>产地:杭州</li></ul>"
        << ">颜色</li>尺码:"
        << "</li>"
        << "红色</li><li>产地:杭州</li></ul>"
        << "红色";
    QTest::newRow("chinese") << ">颜色:红色</li>"
                             << ">颜色:"
                             << "</li>"
                             << "红色"
                             << "红色";
    // An empty start marker matches at position 0, so the result is all text before the first end
    // marker.
    QTest::newRow("empty start marker") << "abc</li>"
                                        << ""
                                        << "</li>"
                                        << "abc"
                                        << "abc";
    QTest::newRow("case-sensitive") << "<B>x</B>"
                                    << "<b>"
                                    << "</b>"
                                    << ""
                                    << "";
}

void TestPageReader::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, result);
    QFETCH(QString, value);
    bool ok = !result.isEmpty();
    QCOMPARE(CPageReader::textBetween(text, start, end, &ok), result);
    QCOMPARE(ok, !result.isEmpty());
    QCOMPARE(CPageReader::valueBetween(text, start, end), value);
}

// The pair is all or nothing: two texts that are both filled, or an empty list. The rows fix the
// order in which the four markers must follow each other.
void TestPageReader::textPairBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pair");

    // Markers: [ ] for the first text, { } for the second.
    QTest::newRow("both") << "x[one]y{two}z" << QStringList{"one", "two"};
    // The second pair is looked for only after the first has ended. Its "{" stands before "[one]"
    // and no other follows, so there is no pair.
    QTest::newRow("second before first end") << "{two}[one]" << QStringList();
    // The "{" at 2 lies before the "]" at 4 that ends the first text, and no later one exists.
    QTest::newRow("second start between markers") << "[o{n]e}" << QStringList();
    // One empty text is enough to drop the other one too, here "two" and in the next row "one".
    QTest::newRow("first empty") << "[]{two}" << QStringList();
    QTest::newRow("second empty") << "[one]{}" << QStringList();
    QTest::newRow("no first end") << "[one{two}" << QStringList();
    QTest::newRow("no second end") << "[one]{two" << QStringList();
    // The "}" right after "]" comes before the "{", so it cannot end the second text.
    QTest::newRow("second end only before second start") << "[one]}{two" << QStringList();
    QTest::newRow("later pairs ignored") << "[a]{b}[c]{d}" << QStringList{"a", "b"};
    QTest::newRow("empty text") << "" << QStringList();
}

void TestPageReader::textPairBetween()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pair);
    QCOMPARE(CPageReader::textPairBetween(text, "[", "]", "{", "}"), pair);
}

namespace {
// One of the two wordings in which a page puts its question. The "#d" link ahead of the question
// is there on purpose: the reader must take the link that follows the question. Both values go
// into one arg() call, which fills the places in a single pass, so a percent sign inside a
// question or link is not taken for a place.
QString formA(const QString &question, const QString &link)
{
    return QStringLiteral("<p>请在<a href=\"#d\">属性描述</a>中&nbsp;\"<em>%1</em>\"&nbsp;找"
                          "<a href=\"%2\" target=\"_blank\">去看看</a></p>")
        .arg(question, link);
}

// The second wording, with another lead-in text and no link ahead of the question.
QString formB(const QString &question, const QString &link)
{
    return QStringLiteral("<p>申请问题 : <em>%1</em> <a href=\"%2\" target=\"_blank\">看</a></p>")
        .arg(question, link);
}
} // namespace

// "found" is true only if both a question and an accepted address were read. The expected question
// and address also tell what the call leaves in its output arguments when it returns false.
void TestPageReader::readQuestion_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("address");

    const QString taobao = "http://item.taobao.com/item.htm?id=1";
    const QString tmall = "http://detail.tmall.com/item.htm?id=2";
    QTest::newRow("form A, taobao") << formA("颜色", taobao) << true << "颜色" << taobao;
    QTest::newRow("form B, tmall") << formB("材质", tmall) << true << "材质" << tmall;
    // The order of the forms decides, not the place in the page: form B stands first in this text,
    // yet the question and address of form A are returned.
    QTest::newRow("A wins over earlier B")
        << formB("材质", tmall) + formA("颜色", taobao) << true << "颜色" << taobao;
    QTest::newRow("semicolons become ampersands")
        << formA("颜色", "http://item.taobao.com/item.htm?id=1;spm=2;x=3") << true << "颜色"
        << "http://item.taobao.com/item.htm?id=1&spm=2&x=3";
    QTest::newRow("secure scheme, taobao")
        << formA("颜色", "https://item.taobao.com/item.htm?id=1") << true << "颜色"
        << "https://item.taobao.com/item.htm?id=1";
    QTest::newRow("secure scheme, tmall")
        << formB("材质", "https://detail.tmall.com/item.htm?id=2") << true << "材质"
        << "https://detail.tmall.com/item.htm?id=2";
    // A refused address still gives the question, and the address output is emptied rather than
    // left at its earlier value. The host must match as a whole, since this one merely begins with
    // the shop's host.
    QTest::newRow("secure scheme, other host refused, question kept")
        << formA("颜色", "https://item.taobao.com.evil.example/item.htm?id=1") << false << "颜色"
        << "";
    QTest::newRow("other scheme refused")
        << formA("颜色", "ftp://item.taobao.com/item.htm?id=1") << false << "颜色"
        << "";
    QTest::newRow("other host refused")
        << formB("试驾申请验证码", "http://evil.example/item.htm") << false << "试驾申请验证码"
        << "";
    // The host is right but the path is not item.htm. This is stricter than isShopAddress, which
    // accepts other paths on the same hosts.
    QTest::newRow("other path refused")
        << formA("颜色", "http://item.taobao.com/list.htm?id=1") << false << "颜色"
        << "";
    QTest::newRow("host as prefix of another host refused")
        << formA("颜色", "http://item.taobao.com.evil.example/item.htm") << false << "颜色"
        << "";
    // The link sits inside the em element, before the question ends, and none follows it. That
    // counts as no question at all, so both outputs keep what they held.
    QTest::newRow("link before the question's end")
        << QStringLiteral("申请问题 : <em>颜色<a href=\"%1\" target=\"_blank\">x</a></em>")
               .arg(taobao)
        << false << "old"
        << "old";
    QTest::newRow("no question") << "<html>nothing</html>" << false << "old"
                                 << "old";
}

void TestPageReader::readQuestion()
{
    QFETCH(QString, html);
    QFETCH(bool, found);
    QFETCH(QString, question);
    QFETCH(QString, address);
    // Both outputs start as "old" to show which of them a call writes. A row expecting "old" means
    // the call must not touch them, and a row expecting an empty address means it must clear it.
    QString readQuestion = QStringLiteral("old");
    QString readAddress = QStringLiteral("old");
    QCOMPARE(CPageReader::readQuestion(html, readQuestion, readAddress), found);
    QCOMPARE(readQuestion, question);
    QCOMPARE(readAddress, address);
}

// The test is on scheme, host and port; the path is free. Each refused row breaks one of these
// while the rest of the address looks like the shop's.
void TestPageReader::isShopAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shop");

    QTest::newRow("taobao") << "http://item.taobao.com/item.htm?id=1" << true;
    QTest::newRow("tmall, secure, other path") << "https://detail.tmall.com/x/y.htm" << true;
    // Host names do not depend on case, and QUrl turns the host into small letters when it parses
    // the address.
    QTest::newRow("host in capitals") << "https://ITEM.taobao.com/item.htm" << true;
    QTest::newRow("other host") << "http://evil.example/item.htm" << false;
    QTest::newRow("shop host as a prefix") << "http://item.taobao.com.evil.example/" << false;
    // What stands before the "@" is a user name, so the host of this address is evil.example. A
    // plain search for the shop's host in the text would accept it.
    QTest::newRow("shop host as user name") << "http://item.taobao.com@evil.example/" << false;
    QTest::newRow("other port") << "http://item.taobao.com:8080/item.htm" << false;
    QTest::newRow("other scheme") << "ftp://item.taobao.com/item.htm" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    // A relative address has neither scheme nor host, so it has to be resolved against its page
    // before it can pass.
    QTest::newRow("relative") << "/item.htm?id=1" << false;
}

void TestPageReader::isShopAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, shop);
    QCOMPARE(CPageReader::isShopAddress(QUrl(address)), shop);
}

// Five independent tests of one page text. They are not opposites of each other: a page can be
// applied and open at once, and a page that is not recognised as a member's need not ask the
// visitor to log in.
void TestPageReader::pageTests_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("guest");

    const QString open = QStringLiteral("<em class=\"second\">免费提供</em>");
    const QString crumb = QStringLiteral("<span class=\"current\">纯棉T恤</span>");
    QTest::newRow("member page") << "<a>我的收货地址</a>" << true << false << false << "" << false;
    QTest::newRow("open item") << crumb + open << false << false << true << "纯棉T恤" << false;
    // An item can still be open after this account has applied, so isOpenItem alone does not tell
    // whether an application is left to make.
    QTest::newRow("applied and open")
        << "您已提交申请" + open << false << true << true << "" << false;
    // An item whose trials were given out, or whose application time has ended, counts as applied
    // too, although this account may not have taken part.
    QTest::newRow("given out") << "共有3人获得该试用品" << false << true << false << "" << false;
    QTest::newRow("closed") << "申请已结束，名单审核中" << false << true << false << "" << false;
    // The marker has the full-width Chinese comma. With an ASCII comma the text is another string
    // and does not match.
    QTest::newRow("closed, ascii comma is not the marker")
        << "申请已结束,名单审核中" << false << false << false << "" << false;
    // The marker includes the quote that closes the class attribute, so the bare word "second"
    // before the text is not enough.
    QTest::newRow("open marker needs its quote")
        << "second>免费提供" << false << false << false << "" << false;
    // What a visitor who is not logged in sees says nothing of an account's application.
    QTest::newRow("open item for a visitor")
        << crumb + "<a href=\"/member/login.jhtml\">请先登录</a>所有会员都可以免费申请" + open
        << false << false << true << "纯棉T恤" << true;
}

void TestPageReader::pageTests()
{
    QFETCH(QString, html);
    QFETCH(bool, loggedIn);
    QFETCH(bool, applied);
    QFETCH(bool, open);
    QFETCH(QString, title);
    QFETCH(bool, guest);
    QCOMPARE(CPageReader::isLoggedIn(html), loggedIn);
    QCOMPARE(CPageReader::isApplied(html), applied);
    QCOMPARE(CPageReader::isOpenItem(html), open);
    QCOMPARE(CPageReader::readTitle(html), title);
    QCOMPARE(CPageReader::asksToLogIn(html), guest);
}

// The title is the text a person reads on the page: references decoded once, markup the
// page wrote as text kept as text, an unknown or impossible reference left as written.
void TestPageReader::readTitleAsText_data()
{
    QTest::addColumn<QString>("crumb");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "纯棉T恤"
                           << "纯棉T恤";
    // Named references, among them &apos;, which older HTML did not define.
    QTest::newRow("named") << "保温杯 &amp; 杯盖 &quot;新&quot;&nbsp;款 &apos;"
                           << "保温杯 & 杯盖 \"新\" 款 '";
    // The decoded title holds real angle brackets. Code that shows it as rich text has to escape
    // it again, or the title would be read as markup.
    QTest::newRow("markup written as text") << "&lt;img src=\"file:///etc/x.png\"&gt;台灯"
                                            << "<img src=\"file:///etc/x.png\">台灯";
    // Decimal 20013 is 中, hexadecimal 6587 is 文 and 41 is A. The "x" may be a small or a capital
    // letter.
    QTest::newRow("numeric") << "&#20013;&#x6587;&#X41;"
                             << "中文A";
    // After one pass "&amp;lt;" is "&lt;". A second pass would turn it into "<" and change what
    // the page shows.
    QTest::newRow("decoded once") << "&amp;lt;b&amp;gt;"
                                  << "&lt;b&gt;";
    // Zero, a lone surrogate (D800) and a number above 10FFFF name no character, and the space in
    // "& amp;" breaks the reference. All stay as they are written.
    QTest::newRow("left as written") << "&bogus; &#0; &#xD800; &#x110000; & amp;"
                                     << "&bogus; &#0; &#xD800; &#x110000; & amp;";
}

void TestPageReader::readTitleAsText()
{
    QFETCH(QString, crumb);
    QFETCH(QString, title);
    QCOMPARE(CPageReader::readTitle(QStringLiteral("<span class=\"current\">") + crumb +
                                    QStringLiteral("</span>")),
             title);
}

// The charset comes from the header, then from the page's meta tag, and is UTF-8 if neither names
// one. The GBK bytes are made from the same text as the UTF-8 ones, so every row must decode to
// the same list item.
void TestPageReader::decodePage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    const QString page = QStringLiteral("<li>产地:浙江杭州</li>");
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(page);
    const QByteArray metaGbk = "<html><head><meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=gbk\"></head>";
    QTest::newRow("utf-8 without declaration") << page.toUtf8() << QByteArray("text/html");
    QTest::newRow("utf-8 header") << page.toUtf8() << QByteArray("text/html; charset=UTF-8");
    QTest::newRow("gbk header") << gbk << QByteArray("text/html; charset=GBK");
    QTest::newRow("gb2312 header, quoted") << gbk << QByteArray("text/html; charset=\"gb2312\"");
    QTest::newRow("gbk meta") << metaGbk + gbk << QByteArray("text/html");
    // No content type at all, and the short meta form without quotes.
    QTest::newRow("gbk meta charset attribute") << "<meta charset=GBK>" + gbk << QByteArray();
    // The bytes are GBK while the meta tag says UTF-8. Following the tag would garble the Chinese
    // text, so the row passes only if the header is asked first.
    QTest::newRow("header wins over meta")
        << "<meta charset=\"utf-8\">" + gbk << QByteArray("text/html;charset=gbk");
}

void TestPageReader::decodePage()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    // Looks for a part of the text, not the whole, because the meta rows put markup before the
    // list item.
    QVERIFY2(CAnswerFinder::decodePage(body, contentType)
                 .contains(QStringLiteral(">产地:浙江杭州</li>")),
             qPrintable(CAnswerFinder::decodePage(body, contentType)));
}

void TestPageReader::scriptString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << "abc 123"
                           << "'abc 123'";
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("quotes and backslash") << "a'b\"c\\"
                                          << "'a\\u0027b\\u0022c\\u005c'";
    // U+2028 is in the row because JavaScript long took it for a line end, which is not allowed
    // inside a quoted string.
    QTest::newRow("line breaks") << "a\nb\r\u2028"
                                 << "'a\\u000ab\\u000d\\u2028'";
    QTest::newRow("chinese") << "红色"
                             << "'\\u7ea2\\u8272'";
    // With "<" and ">" escaped, a value holding "</script>" cannot close the script element around
    // it. The slash may stay.
    QTest::newRow("markup") << "</script><b>"
                            << "'\\u003c/script\\u003e\\u003cb\\u003e'";
    // One character outside the basic plane is two UTF-16 units, and each unit gets its own
    // escape.
    QTest::newRow("surrogate pair") << "\U0001F600"
                                    << "'\\ud83d\\ude00'";
}

void TestPageReader::scriptString()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(CWebFrame::scriptString(text), literal);
}

void TestPageReader::answerScriptValue()
{
    // Numeric references go through unchanged: "&", "#" and ";" are kept as they are, along with
    // letters and digits. Unlike scriptString, the function adds no quotes of its own.
    QCOMPARE(CAnswerFinder::answerScriptValue(QStringLiteral("&#32418;&#33394;K1")),
             QStringLiteral("&#32418;&#33394;K1"));
    QCOMPARE(CAnswerFinder::answerScriptValue(QStringLiteral("a\"; alert(1); //\n红")),
             QStringLiteral("a\\u0022\\u003b"
                            "\\u0020alert\\u00281\\u0029\\u003b\\u0020\\u002f\\u002f\\u000a\\u7ea2")
                 .replace(QStringLiteral("\\u003b"), QStringLiteral(";")));
}

// A complete numeric reference counts as one character, whatever its written length; all other
// text counts as written.
void TestPageReader::shortestDecodedLength_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("length");

    QTest::newRow("no references") << "红色K1" << 4;
    QTest::newRow("decimal and hexadecimal") << "&#32418;&#x8272;K1" << 4;
    QTest::newRow("leading zeros") << "&#000000000032418;" << 1;
    QTest::newRow("without semicolon: as written") << "&#32418" << 7;
    // "&#;" and "&#x;" name no number, so their 3 + 4 characters are counted one by one.
    QTest::newRow("no digits: as written") << "&#;&#x;" << 7;
    // 21 references of 8 characters each: 168 characters as written, 21 once decoded.
    QTest::newRow("21 references") << QString("&#19968;").repeated(21) << 21;
    QTest::newRow("empty") << "" << 0;
}

void TestPageReader::shortestDecodedLength()
{
    QFETCH(QString, value);
    QFETCH(int, length);
    // The column holds an int, so the cast brings both sides to one type for QCOMPARE.
    QCOMPARE(CAnswerFinder::shortestDecodedLength(value), qsizetype(length));
}

// The filler is 25 characters repeated 12000 times, 300,000 in all, and has no question in it, so
// the reader must pass all of it before it finds form A at the end.
void TestPageReader::readQuestionOnLargePage()
{
    // An item page of the usual size: the question sits after some 300 KB of markup.
    const QString html = QStringLiteral("<div class=\"x\">填充内容</div>").repeated(12000) +
                         formA("颜色", "http://item.taobao.com/item.htm?id=1");
    // Drops all log messages while the time is taken, so that writing them is not part of the
    // measured time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QString question;
    QString address;
    // Qt Test may run this block many times. That does no harm, as each run writes the same two
    // outputs from the same text.
    QBENCHMARK
    {
        CPageReader::readQuestion(html, question, address);
    }
    // Must come before the check below: a failing QCOMPARE returns at once and would leave the
    // messages of the whole program switched off. Null brings back Qt's default handler.
    qInstallMessageHandler(nullptr);
    QCOMPARE(question, QStringLiteral("颜色"));
}

// Makes a QCoreApplication only, so the tests need no display. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPageReader)
#include "TestPageReader.moc"
