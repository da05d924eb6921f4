/*
 * Plays a small trial shop on the local machine, so that a browser can list items, look up
 * answers, log in and apply. handleRequest() takes each request: it logs it, finds the handler by
 * path, may draw a fault, and sends the reply through writeReply(). The handlers build pages from
 * the shared catalogue (items, answer pages, categories, accounts); applyRequest() adds to
 * m_applications, which itemPage() and the report read back. The constructor fills the catalogue
 * before the port is known, so answer links hold host placeholders until an item page is served.
 * start() must come before any address is asked for.
 */
#include "CShopSim.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <QUrlQuery>

#include <iterator>
#include <memory>

#include <sys/socket.h>

namespace {
QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

// The text ends in a semicolon so that callers can add further properties straight after it. The
// box is measured from the page's corner, because pageShell() gives the body no margin and makes
// it the positioned parent.
QString cssBox(const QRect &r)
{
    return QStringLiteral("position:absolute;left:%1px;top:%2px;width:%3px;height:%4px;")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// Only the title is escaped here; `body` and `head` go in as markup, so callers must escape any
// text they put into them. The three values are filled in by one arg() call, which leaves a "%1"
// inside the body alone; chained calls would replace it.
QString pageShell(const QString &title, const QString &body, const QString &head = QString())
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{margin:0;font-family:sans-serif;width:980px;"
                          "min-height:1400px;position:relative;}</style>%3</head>"
                          "<body>%2</body></html>\n")
        .arg(escapeHtml(title), body, head);
}

// Status, content type and extra headers stay at Reply's defaults; callers that need another
// status set it afterwards.
CShopSim::Reply htmlReply(const QString &html)
{
    CShopSim::Reply reply;
    reply.body = html.toUtf8();
    return reply;
}

// Header names are compared without regard to case, as HTTP requires. The first match wins, and a
// missing header gives an empty string.
QString header(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(pair.second);
    }
    return {};
}

QString formValue(const QHttpServerRequest &request, const QString &key)
{
    QString body = QString::fromUtf8(request.body());
    // A form sends a space as "+" and a real plus as "%2B". Replacing "+" before the
    // percent-decoding keeps the two apart: "a+b%2Bc" becomes "a b+c". The other way round, the
    // real plus would turn into a space too.
    body.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(body).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

// Pages and catalogue are in place before start() listens, so the first request already finds
// them.
CShopSim::CShopSim(QObject *parent) : QAbstractHttpServer(parent)
{
    addDefaultPages();
    addDefaultCatalogue();
}

// Port 0 lets the system choose a free one. listen() returns the port in use, or 0 on failure, and
// m_port feeds the addresses built below, so they are good only after this has succeeded.
quint16 CShopSim::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

QUrl CShopSim::url(const QString &pathAndQuery, const QString &host) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(pathAndQuery));
}

// arg() takes only a percent sign followed by a digit, so "%speid%" and "%pageid%" pass through it
// unchanged. Whoever fills them in sets the o_cat_id and page values that listPage() reads.
QString CShopSim::listUrlTemplate() const
{
    // Built as text: the placeholders must stay as they are, not percent-encoded.
    return QStringLiteral("http://127.0.0.1:%1/list.htm?spm=a1z0i.1000799.0.0.B5l0GI&catid=100"
                          "&o_cat_id=%speid%&page=%pageid%&tab=0")
        .arg(m_port);
}

// Cells run left to right in two columns, then down: index 3 is 3 % 2 = 1 column step to the right
// and 3 / 2 = 1 row step down. listPage() draws with the same function, so a click worked out from
// it lands on the drawn cell.
QRect CShopSim::listCell(int index)
{
    return kListFirstCell.translated((index % 2) * kListColumnStep, (index / 2) * kListRowStep);
}

QString CShopSim::tmallHost() const
{
    return QStringLiteral("localhost:%1").arg(m_port);
}

QString CShopSim::taobaoHost() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QUrl CShopSim::itemUrl(const QString &id) const
{
    return url(QStringLiteral("/detail.htm?id=") + id);
}

QUrl CShopSim::answerUrl(const QString &id, bool tmall) const
{
    return url(QStringLiteral("/item.htm?id=") + id,
               tmall ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
}

QString CShopSim::answerLink(const QString &id, bool tmall)
{
    return QStringLiteral("http://%1/item.htm?id=%2")
        .arg(tmall ? QStringLiteral("{tmall}") : QStringLiteral("{taobao}"), id);
}

// handleRequest() looks the handler up by the exact path, without the query. A page added under a
// path that faultsFor() does not list is served without faults.
void CShopSim::addPage(const QString &path, Handler handler)
{
    m_pages.insert(path, std::move(handler));
}

// Ids are not checked for duplicates. With two items of one id, a list shows both, while
// itemPage() serves the one added last.
void CShopSim::addItem(const Item &item)
{
    m_items.append(item);
}

void CShopSim::addAnswerPage(const AnswerPage &page)
{
    m_answerPages.insert(page.id, page);
}

void CShopSim::addCategory(const Category &category)
{
    m_categories.append(category);
}

void CShopSim::addAccount(const QString &name, const QString &password)
{
    m_accounts.insert(name, password);
}

// Reads the login from the "lgc" cookie that loginRequest() sets. An empty result means not logged
// in; the emptied cookie of sessionLostReply() reads the same way as none.
QString CShopSim::accountOf(const QHttpServerRequest &request)
{
    const QStringList cookies = header(request, "Cookie").split(QLatin1Char(';'));
    for (const QString &cookie : cookies) {
        // Browsers separate cookies with "; ", so the parts after the first begin with a space
        // that would defeat startsWith(). mid(4) then skips "lgc=".
        const QString trimmed = cookie.trimmed();
        if (trimmed.startsWith(QStringLiteral("lgc=")))
            return QUrl::fromPercentEncoding(trimmed.mid(4).toUtf8());
    }
    return {};
}

// Returning true tells the base class that the request is dealt with, even where nothing was
// written; false sends it on to missingHandler(). The faults fall into three groups, and their
// order matters: those that replace the connection's answer, those that replace the page, and
// those that spoil a reply the handler has already made.
bool CShopSim::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    // Logged before the lookup, so unknown paths and requests met by a fault are on the list as
    // well. A request without a query is logged with a bare "?" at its end.
    m_requests.append(path + QLatin1Char('?') + request.url().query());
    const auto page = m_pages.constFind(path);
    if (page == m_pages.cend())
        return false;
    // Drawn only for known paths, so a stray request, such as one for an icon, does not move the
    // random sequence.
    const Fault fault = drawFault(path);
    switch (fault) {
    case Fault::Reset: {
        // Closing with a zero linger time sends a reset instead of an orderly close.
        const linger abortive{1, 0};
        // Has to come before abort(), which closes the socket and gives up its descriptor.
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                   sizeof abortive);
        socket->abort();
        return true;
    }
    case Fault::NeverAnswers:
    case Fault::Dropped:
        // Nothing is ever written (nor taken); the connection lasts until the client gives up.
        return true;
    default:
        break;
    }

    Reply reply;
    // The next three replies are made without running the handler, so the request has no effect on
    // the shop's records.
    if (fault == Fault::ServerError) {
        reply = htmlReply(pageShell(QStringLiteral("500 Internal Server Error"),
                                    QStringLiteral("<h1>500 Internal Server Error</h1>")));
        reply.status = 500;
    } else if (fault == Fault::SessionLost) {
        reply = sessionLostReply(request);
    } else if (fault == Fault::NeitherPage) {
        reply = htmlReply(pageShell(QStringLiteral("系统繁忙"),
                                    QStringLiteral("<h2>系统繁忙</h2><p>亲，访问的人太多了，"
                                                   "请稍后再试。</p>")));
    } else {
        // From here on the handler has done its work. For "/apply" that means the application is
        // stored and announced, whatever the second switch does to the reply.
        reply = (*page)(request);
    }

    switch (fault) {
    case Fault::NoResult:
        // The application is on record; its answer never comes back.
        return true;
    // Promises the whole body but sends half: of 4000 bytes announced, 2000 arrive and the
    // connection stays open, so the client goes on waiting for the rest. Written by hand because
    // writeReply() would send the complete body.
    case Fault::HeldOpen: {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                          "\r\nCache-Control: no-store\r\n\r\n";
        socket->write(head + reply.body.left(reply.body.size() / 2));
        return true;
    }
    // Cut before writeReply() measures the body, so Content-Length matches the shorter text and
    // the client takes the half page as complete. The cut counts bytes and may fall inside a
    // character.
    case Fault::Truncated:
        reply.body.truncate(reply.body.size() / 2);
        break;
    // The script runs while the page loads, without a click, which makes the new window a pop-up.
    // It has to go in before the length is measured, and it hands the item's id on to the
    // promotion page.
    case Fault::PopUp: {
        const QByteArray popUp = "<script>window.open('/promo.htm?from=" +
                                 request.query().queryItemValue(QStringLiteral("id")).toUtf8() +
                                 "', '_blank', 'width=500,height=400');</script>";
        reply.body.replace("</body>", popUp + "</body>");
        break;
    }
    default:
        break;
    }

    // A responder can be moved but not copied, and it must outlive this call when the reply is
    // delayed. The shared pointer lets the timer's function hold it until the reply is written.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // A page's own address can ask for a delay in milliseconds, as item 17's answer link does with
    // 1500. A missing or unreadable value gives 0, and a Slow fault replaces it with 3000 to 6999.
    int delay = request.query().queryItemValue(QStringLiteral("delay")).toInt();
    if (fault == Fault::Slow)
        delay = m_faultRandom.bounded(3000, 7000);
    // The socket is the timer's context: if it is destroyed before the delay is over, the call is
    // dropped and nothing is written to a dead connection.
    if (delay > 0)
        QTimer::singleShot(delay, socket, [responder, reply] { writeReply(*responder, reply); });
    else
        writeReply(*responder, reply);
    return true;
}

// Lists the faults that suit a path; a path not named here, such as the login or the report, gets
// none. An application can only go unanswered: NoResult after it was recorded, Dropped before.
// drawFault() picks by position, so changing the order or length of a list changes what a given
// seed produces.
QList<CShopSim::Fault> CShopSim::faultsFor(const QString &path)
{
    using F = Fault;
    if (path == QStringLiteral("/list.htm") || path == QStringLiteral("/"))
        return {F::ServerError, F::Truncated,   F::Reset,      F::HeldOpen,
                F::Slow,        F::SessionLost, F::NeitherPage};
    if (path == QStringLiteral("/detail.htm"))
        return {F::ServerError, F::Truncated, F::Reset,       F::HeldOpen,
                F::Slow,        F::PopUp,     F::SessionLost, F::NeitherPage};
    if (path == QStringLiteral("/item.htm"))
        return {F::ServerError, F::Truncated, F::Reset, F::Slow, F::NeverAnswers};
    if (path == QStringLiteral("/apply"))
        return {F::NoResult, F::Dropped};
    return {};
}

// The same seed, settings and order of requests bring the same faults again. An empty `kinds`
// allows whatever suits the path, and a percentage outside 0 to 100 is brought to the nearer end.
// Counts from earlier faults are kept.
void CShopSim::setFaults(int percent, quint32 seed, const QList<Fault> &kinds)
{
    m_faultPercent = qBound(0, percent, 100);
    m_faultRandom.seed(seed);
    m_faultKinds = kinds;
}

// Decides the fault for one request and counts it. Requests that leave by the early returns draw
// no random numbers, so they do not disturb the sequence for the others.
CShopSim::Fault CShopSim::drawFault(const QString &path)
{
    if (m_faultPercent == 0)
        return Fault::None;
    QList<Fault> possible = faultsFor(path);
    if (!m_faultKinds.isEmpty())
        possible.removeIf([this](Fault fault) { return !m_faultKinds.contains(fault); });
    // Must come before the draws: picking from an empty list would have no valid position.
    if (possible.isEmpty())
        return Fault::None;
    // Two draws per request whatever the outcome, so one request's luck does not shift the
    // faults of the requests after it.
    const bool faulty = m_faultRandom.bounded(100) < m_faultPercent;
    // bounded(100) gives 0 to 99, so with 30 percent the values 0 to 29 make a request faulty. The
    // kind is drawn even for a request that turns out well.
    Fault fault = possible.at(m_faultRandom.bounded(int(possible.size())));
    // A drop that is due goes ahead of the luck of the draw, and even of a choice of kinds without
    // Dropped, as long as some other fault is possible here. It is handled after both draws, which
    // keeps the sequence in step.
    if (path == QStringLiteral("/apply") && m_dropsDue > 0) {
        --m_dropsDue;
        fault = Fault::Dropped;
    } else if (!faulty) {
        return Fault::None;
    }
    ++m_faultCounts[fault];
    return fault;
}

CShopSim::Reply CShopSim::sessionLostReply(const QHttpServerRequest &request) const
{
    // The shop sends the browser to its login page with where it came from and a few parts
    // of its own, and the session cookie goes.
    Reply reply;
    reply.status = 302;
    // The address is percent-encoded so that its own "?" and "&" do not end the redirectURL value:
    // "/detail.htm?id=3" travels as "%2Fdetail.htm%3Fid%3D3". Max-Age=0 makes the browser delete
    // both cookies, after which accountOf() finds no account.
    reply.headers = {
        {"Location",
         "/member/login.jhtml?redirectURL=" +
             QUrl::toPercentEncoding(
                 url(request.url().path() + QLatin1Char('?') + request.url().query()).toString()) +
             "&from=tryout&style=mini"},
        {"Set-Cookie", "lgc=; Path=/; Max-Age=0"},
        {"Set-Cookie", "cookie2=; Path=/; Max-Age=0"}};
    return reply;
}

// The responder writes straight to the connection, so status line, headers and body must come in
// this order. The length is taken from the body as it now stands, after any fault has changed it.
// The extra headers are written one by one, which lets Set-Cookie appear twice.
void CShopSim::writeReply(QHttpServerResponder &responder, const Reply &reply)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto &extra : reply.headers)
        responder.writeHeader(extra.first, extra.second);
    responder.writeBody(reply.body);
}

// Reached when handleRequest() returns false, that is, for a path with no page. The request is
// already in the log by then.
void CShopSim::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(QByteArray("not found"), "text/plain", QHttpServerResponder::StatusCode::NotFound);
}

// Handlers that need the shop's data capture `this`; the others build fixed pages or use
// accountOf(), which needs no object. The captured pointer is good for as long as the server
// itself, which holds the handlers.
void CShopSim::addDefaultPages()
{
    addPage(QStringLiteral("/"),
            [this](const QHttpServerRequest &request) { return listPage(request); });
    addPage(QStringLiteral("/list.htm"),
            [this](const QHttpServerRequest &request) { return listPage(request); });
    addPage(QStringLiteral("/detail.htm"),
            [this](const QHttpServerRequest &request) { return itemPage(request); });
    addPage(QStringLiteral("/item.htm"),
            [this](const QHttpServerRequest &request) { return answerPage(request); });
    addPage(QStringLiteral("/apply"),
            [this](const QHttpServerRequest &request) { return applyRequest(request); });
    addPage(QStringLiteral("/member/login.jhtml"),
            [this](const QHttpServerRequest &request) { return loginRequest(request); });
    addPage(QStringLiteral("/member/index.htm"), [](const QHttpServerRequest &request) {
        const QString account = accountOf(request);
        return htmlReply(pageShell(
            QStringLiteral("我的淘宝"),
            QStringLiteral("<h2>我的淘宝</h2><p>欢迎, %1</p><ul><li><a href=\"/member/address\">"
                           "我的收货地址</a></li><li><a href=\"/list.htm\">免费试用</a></li>"
                           "<li><a href=\"/member/task.htm\">我的任务</a></li></ul>")
                .arg(escapeHtml(account))));
    });
    addPage(QStringLiteral("/member/task.htm"), [](const QHttpServerRequest &) {
        return htmlReply(pageShell(
            QStringLiteral("会员任务"),
            QStringLiteral("<h2>会员任务</h2><p><a href=\"/member/task.htm\">做任务赚金币</a></p>"
                           "<p class=\"user-grow-rank\">你打败了80%的会员</p>"
                           "<p><a href=\"/list.htm\">免费试用</a></p>")));
    });
    // Where a pop-up of an item page leads: neither a list nor an item.
    addPage(QStringLiteral("/promo.htm"), [](const QHttpServerRequest &) {
        return htmlReply(pageShell(QStringLiteral("限时特卖"),
                                   QStringLiteral("<h2>限时特卖</h2><p>全场五折起</p>")));
    });
    addPage(QStringLiteral("/search.htm"),
            [this](const QHttpServerRequest &request) { return searchPage(request); });
    // Not a shop page but a window on the shop's records. faultsFor() does not know the path, so
    // the report comes through undisturbed while faults are switched on.
    addPage(QStringLiteral("/sim/applications"),
            [this](const QHttpServerRequest &) { return applicationsReport(); });
}

// Sets up accounts, single items, categories and answer pages. The parts refer to each other by
// plain text: an item's question must match an attribute name on the page its link leads to,
// unless a miss is intended, so a change to one side needs the other looked at.
void CShopSim::addDefaultCatalogue()
{
    addAccount(QStringLiteral("buyer1"), QStringLiteral("pass1"));
    // This password holds both kinds of quotation mark and a backslash, so a login that fails to
    // escape them while filling in the form is turned away.
    addAccount(QStringLiteral("buyer2"), QStringLiteral("pa'ss\"2\\"));

    const QString color = QStringLiteral("颜色");
    // The last field, the category, stays empty, which puts these items on the list shown without
    // a category.
    const auto open = [this](const QString &id, const QString &title, QuestionForm form,
                             const QString &question, const QString &answer) {
        addItem({id, title, ItemState::Open, form, question, answer, QString()});
    };
    // Open items, one per way the answer is found or missed.
    open("1", QStringLiteral("纯棉T恤"), QuestionForm::Attribute, color, answerLink("101"));
    // Answer page on the other host name, so following the link leaves the item's host.
    open("2", QStringLiteral("保温杯"), QuestionForm::Attribute, color, answerLink("102", true));
    // The general form of question, which names no attribute section. Its answer page, 103, is the
    // one whose values appear only once its script has run.
    open("3", QStringLiteral("羊毛围巾"), QuestionForm::General, QStringLiteral("材质"),
         answerLink("103"));
    // Page 104 is sent in GBK and says so in the HTTP header; page 105, used by item 5, says so in
    // a meta tag instead.
    open("4", QStringLiteral("龙井茶叶"), QuestionForm::Attribute, QStringLiteral("产地"),
         answerLink("104"));
    open("5", QStringLiteral("运动鞋"), QuestionForm::Attribute, QStringLiteral("品牌"),
         answerLink("105", true));
    // Page 106 writes its value as numeric character references, which decode to 红色K1.
    open("6", QStringLiteral("蓝牙耳机"), QuestionForm::Attribute, QStringLiteral("型号"),
         answerLink("106"));
    open("7", QStringLiteral("连衣裙"), QuestionForm::Attribute, QStringLiteral("尺码"),
         answerLink("107"));
    // Items 8 and 9 are a pair at a length boundary: the value on page 108 has 20 characters, the
    // one on page 109 has 21.
    open("8", QStringLiteral("台灯"), QuestionForm::Attribute, QStringLiteral("说明"),
         answerLink("108"));
    open("9", QStringLiteral("书包"), QuestionForm::Attribute, QStringLiteral("说明"),
         answerLink("109"));
    // A miss on purpose: the question asks for 重量, while page 110 offers 净重. Item 11 misses in the
    // same way, with a name that has nothing in common with the page's.
    open("10", QStringLiteral("雨伞"), QuestionForm::Attribute, QStringLiteral("重量"),
         answerLink("110"));
    open("11", QStringLiteral("手机壳"), QuestionForm::Attribute, QStringLiteral("批次"),
         answerLink("111"));
    addItem({"12", QStringLiteral("电饭煲"), ItemState::Applied, QuestionForm::Attribute, color,
             answerLink("101"), QString()});
    addItem({"13", QStringLiteral("洗发水"), ItemState::Given, QuestionForm::Attribute, color,
             answerLink("101"), QString()});
    addItem({"14", QStringLiteral("剃须刀"), ItemState::Closed, QuestionForm::Attribute, color,
             answerLink("101"), QString()});
    // Has no question at all, so itemPage() leaves out the question line and its link.
    addItem({"15", QStringLiteral("面膜"), ItemState::Report, QuestionForm::General, QString(),
             QString(), QString()});
    // Its answer page answers late.
    open("17", QStringLiteral("慢速宝贝"), QuestionForm::Attribute, QStringLiteral("货号"),
         answerLink("101") + QStringLiteral("&delay=1500"));
    // Personal details typed by hand: the question links to no item page.
    open("16", QStringLiteral("汽车试驾"), QuestionForm::General,
         QStringLiteral("试驾申请请填写手机验证码"),
         QStringLiteral("http://{taobao}/member/index.htm"));

    // The category tree and two categories with two list pages each: open items answered
    // from several answer pages, items already applied for and, last on each second page, an
    // item whose trial has closed.
    addCategory({QStringLiteral("16"),
                 QStringLiteral("服装"),
                 {{QStringLiteral("T恤"), QStringLiteral("1601")},
                  {QStringLiteral("裙装"), QStringLiteral("1602")}}});
    addCategory({QStringLiteral("20"),
                 QStringLiteral("食品"),
                 {{QStringLiteral("茶叶"), QStringLiteral("2001")},
                  {QStringLiteral("零食"), QStringLiteral("2002")}}});
    // categoryNavigation() compares this name literally to place its closing marker, so renaming
    // the category here would lose the marker.
    addCategory({QStringLiteral("99"),
                 QStringLiteral("其他试用"),
                 {{QStringLiteral("其他"), QStringLiteral("9901")}}});
    struct Question
    {
        QString attribute;
        QString page;
        bool tmall;
    };
    // For each of these five, the attribute does stand on the page it points to, so the open items
    // made from them have an answer to find.
    const Question questions[] = {{color, QStringLiteral("101"), false},
                                  {color, QStringLiteral("102"), true},
                                  {QStringLiteral("产地"), QStringLiteral("104"), false},
                                  {QStringLiteral("品牌"), QStringLiteral("105"), true},
                                  {QStringLiteral("尺码"), QStringLiteral("107"), false}};
    // Makes one item per state and goes round the five questions: the sixth item (i = 5) gets the
    // first question again. Ids are the prefix and a number from 1, so "t" gives t1 to t12; a new
    // prefix must not lead to ids already in use.
    const auto categoryItems = [this, &questions](const QString &prefix, const QString &name,
                                                  const QString &catId,
                                                  const QList<ItemState> &states) {
        for (int i = 0; i < states.size(); ++i) {
            const Question &question = questions[i % std::size(questions)];
            addItem({prefix + QString::number(i + 1),
                     QStringLiteral("%1试用%2").arg(name).arg(i + 1), states.at(i),
                     QuestionForm::Attribute, question.attribute,
                     answerLink(question.page, question.tmall), catId});
        }
    };
    using S = ItemState;
    categoryItems(QStringLiteral("t"), QStringLiteral("短袖衫"), QStringLiteral("1601"),
                  {S::Open, S::Applied, S::Open, S::Open, S::Applied, S::Open, //
                   S::Open, S::Open, S::Applied, S::Open, S::Open, S::Closed});
    categoryItems(QStringLiteral("c"), QStringLiteral("普洱"), QStringLiteral("2001"),
                  {S::Open, S::Open, S::Applied, S::Open, S::Open, S::Open, //
                   S::Applied, S::Open, S::Open, S::Open, S::Open, S::Given});

    // Each page starts with the attribute 货号, value A100, which is how item 17 gets its answer
    // from page 101. The texts begin with the colon because answerPage() sets name and value side
    // by side, and they are HTML, so "&nbsp;" in them is markup.
    const auto page = [this](const QString &id, const QString &name, const QString &text,
                             Charset charset = Charset::Utf8, bool scripted = false) {
        addAnswerPage({id,
                       {{QStringLiteral("货号"), QStringLiteral(":A100")}, {name, text}},
                       charset,
                       scripted});
    };
    page("101", color, QStringLiteral(":红色"));
    page("102", color, QStringLiteral(":&nbsp;蓝色"));
    page("103", QStringLiteral("材质"), QStringLiteral(":羊毛"), Charset::Utf8, true);
    page("104", QStringLiteral("产地"), QStringLiteral(":浙江杭州"), Charset::GbkHeader);
    page("105", QStringLiteral("品牌"), QStringLiteral(":飞跃"), Charset::GbkMeta);
    page("106", QStringLiteral("型号"), QStringLiteral(":&#32418;&#33394;&#75;&#49;"));
    page("107", QStringLiteral("尺码"), QStringLiteral(":&nbsp;XL&nbsp;"));
    page("108", QStringLiteral("说明"),
         QStringLiteral(":一二三四五六七八九十一二三四五六七八九十"));
    page("109", QStringLiteral("说明"),
         QStringLiteral(":一二三四五六七八九十一二三四五六七八九十一"));
    page("110", QStringLiteral("净重"), QStringLiteral(":500g"));
    page("111", QStringLiteral("净重"), QStringLiteral(":20g"));
}

// Each entry is "name&id", taken apart again in addLargeCatalogue(). The ids are those of
// subcategories that addDefaultCatalogue() creates but leaves without items, so the large
// catalogue does not mix with the small one.
QStringList CShopSim::largeCatalogueCategories()
{
    return {QStringLiteral("裙装&1602"), QStringLiteral("零食&2002"), QStringLiteral("其他&9901")};
}

// Adds at least `count` items, spread evenly over the three categories. The ids start at g1 on
// each call, so a second call would repeat them.
void CShopSim::addLargeCatalogue(int count)
{
    struct Kind
    {
        ItemState state;
        QuestionForm form;
        QString question;
        QString link;
    };
    const QString color = QStringLiteral("颜色");
    // Every way an item page and its answer page come, in a cycle that does not line up with
    // the list pages, so each kind lands in every grid place.
    const Kind kinds[] = {
        {ItemState::Open, QuestionForm::Attribute, color, answerLink("101")},
        {ItemState::Open, QuestionForm::Attribute, color, answerLink("102", true)},
        {ItemState::Applied, QuestionForm::Attribute, color, answerLink("101")},
        {ItemState::Open, QuestionForm::General, QStringLiteral("材质"), answerLink("103")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("产地"), answerLink("104")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("品牌"), answerLink("105", true)},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("型号"), answerLink("106")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("尺码"), answerLink("107")},
        {ItemState::Report, QuestionForm::Attribute, color, answerLink("101")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("说明"), answerLink("108")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("说明"), answerLink("109")},
        {ItemState::Open, QuestionForm::Attribute, QStringLiteral("重量"), answerLink("110")},
        {ItemState::Open, QuestionForm::General, QStringLiteral("试驾申请请填写手机验证码"),
         QStringLiteral("http://{taobao}/member/index.htm")},
    };
    const QStringList categories = largeCatalogueCategories();
    // Whole list pages only: a click on an empty grid place would open nothing.
    const int pages = qMax(1, (count + kListPageSize * int(categories.size()) - 1) /
                                  (kListPageSize * int(categories.size())));
    const int perCategory = pages * kListPageSize;
    // Runs on across the categories instead of starting again, which keeps the ids unique and lets
    // each category enter the cycle of kinds at a different point.
    int number = 0;
    for (const QString &category : categories) {
        const QString name = category.section(QLatin1Char('&'), 0, 0);
        const QString catId = category.section(QLatin1Char('&'), 1);
        for (int i = 0; i < perCategory; ++i, ++number) {
            const Kind &kind = kinds[number % std::size(kinds)];
            // The final item of a category is closed whatever its turn in the cycle says; its
            // question and link still come from that turn.
            const bool last = i == perCategory - 1;
            addItem({QStringLiteral("g%1").arg(number + 1),
                     QStringLiteral("%1试用%2").arg(name).arg(i + 1),
                     last ? ItemState::Closed : kind.state, kind.form, kind.question, kind.link,
                     catId});
        }
    }
}

// Main categories and subcategories alike carry "o_cat_id=" and their id in data-route, the same
// name that listPage() reads from the query. The items of this catalogue belong to subcategories,
// so a main category's own id leads to an empty list.
QString CShopSim::categoryNavigation() const
{
    // The markers the program's category parser looks for, as the trial centre writes them.
    QString navigation = QStringLiteral("<div class=\"nav\" style=\"%1overflow:hidden\">"
                                        "<a data-route=\"\" onclick=\"go(\")\">所有试用品</a>"
                                        "<ul class=\"J_Cats\">")
                             .arg(cssBox(QRect(20, 70, 940, 340)));
    for (const Category &category : m_categories) {
        navigation += QStringLiteral("<li class=\"cat\"><h4><a class=\"item-title J_ListLink\" "
                                     "data-route=\"o_cat_id=%1\" "
                                     "href=\"javascript:void(0)\">%2</a></h4><ul>")
                          .arg(category.id, escapeHtml(category.name));
        for (const auto &sub : category.subs)
            navigation += QStringLiteral("<li><a data-route=\"o_cat_id=%1\" "
                                         "href=\"javascript:void(0)\"> %2 </a></li>")
                              .arg(sub.second, escapeHtml(sub.first));
        navigation += QStringLiteral("</ul></li>");
        // The marker goes in after this category's closing tag, which makes it the end of the list
        // only while the category is added last.
        if (category.name == QStringLiteral("其他试用"))
            navigation += QStringLiteral("<s class=\"tips-l\"></s>");
    }
    return navigation + QStringLiteral("</ul><a href=\"/guide\">消费者指南</a></div>");
}

// Shows the items whose category equals the one asked for; no category in the query matches the
// items that have none. The pointers refer into m_items, which nothing changes while the page is
// built.
CShopSim::Reply CShopSim::listPage(const QHttpServerRequest &request) const
{
    const QUrlQuery query = request.query();
    const QString catId = query.queryItemValue(QStringLiteral("o_cat_id"));
    QList<const Item *> shown;
    for (const Item &item : m_items) {
        if (item.catId == catId)
            shown.append(&item);
    }
    // A category's items come a page at a time; the list of no category shows them all.
    if (!catId.isEmpty()) {
        // A missing, unreadable or negative page number becomes page 1. A page past the end gives
        // an empty grid, since mid() returns nothing there, and not an error.
        const int page = qMax(1, query.queryItemValue(QStringLiteral("page")).toInt());
        shown = shown.mid((page - 1) * kListPageSize, kListPageSize);
    }

    QString body = QStringLiteral("<div style=\"height:60px\"><b>免费试用</b> "
                                  "<span>正在进行</span> <span>近期预告</span> "
                                  "<span>试用报告</span> "
                                  "<a id=\"J_Search\" href=\"/search.htm\">搜索</a>"
                                  // The site's own search box, which keyword finds fill.
                                  "<form action=\"/search.htm\" method=\"get\" "
                                  "style=\"display:inline\"><input id=\"q\" name=\"q\">"
                                  "<button class=\"btn-list\" type=\"submit\">搜索</button>"
                                  "</form></div>") +
                   categoryNavigation();
    // Six hexadecimal digits, padded with zeros on the left: without the padding 0x00ff10 would
    // come out as "ff10", a different colour in CSS.
    const QString cellColor = QStringLiteral("#%1").arg(kListCellColor, 6, 16, QLatin1Char('0'));
    for (int i = 0; i < shown.size(); ++i) {
        const Item &item = *shown.at(i);
        // The whole cell is the item's link, so a click anywhere in it opens the item.
        body += QStringLiteral("<div class=\"item\" style=\"%1box-sizing:border-box;"
                               "background:%4;border:1px solid #f0c080\">"
                               "<a class=\"J_ItemLink\" href=\"/detail.htm?id=%2\" "
                               "style=\"position:absolute;left:0;top:0;right:0;bottom:0;"
                               "padding:10px\">%3</a>"
                               "<a class=\"J_ItemNewWindow\" href=\"/detail.htm?id=%2\" "
                               "target=\"_blank\" style=\"position:absolute;right:6px;"
                               "bottom:4px\">新窗口</a></div>")
                    .arg(cssBox(listCell(i)), item.id, escapeHtml(item.title), cellColor);
    }
    return htmlReply(pageShell(QStringLiteral("免费试用"), body));
}

bool CShopSim::hasApplied(const QString &itemId, const QString &account) const
{
    for (const Application &application : m_applications) {
        if (application.itemId == itemId && application.account == account)
            return true;
    }
    return false;
}

// Builds the item's page for the account that asks. The status line depends on the account, while
// the question, the apply button and the hidden form are written whatever the state is, so a
// reader of the page has to go by the status text.
CShopSim::Reply CShopSim::itemPage(const QHttpServerRequest &request) const
{
    const QString id = request.query().queryItemValue(QStringLiteral("id"));
    const Item *item = nullptr;
    // Goes through to the end, so the last item with this id is the one shown.
    for (const Item &candidate : m_items) {
        if (candidate.id == id)
            item = &candidate;
    }
    if (!item) {
        Reply reply = htmlReply(pageShell(QStringLiteral("没有找到"), QStringLiteral("没有找到")));
        reply.status = 404;
        return reply;
    }
    const QString account = accountOf(request);
    QString body = QStringLiteral("<div class=\"crumbs\" style=\"height:40px\">"
                                  "<a href=\"/list.htm\">免费试用</a> &gt; "
                                  "<span class=\"current\">%1</span></div>")
                       .arg(escapeHtml(item->title));
    if (account.isEmpty())
        body += QStringLiteral(
            "<p class=\"login-tip\"><a href=\"/member/login.jhtml\">请先登录</a></p>");

    // An item open for applications, with or without a trial report to follow, is applied
    // for once this account has sent its application.
    ItemState state = item->state;
    const bool open = state == ItemState::Open || state == ItemState::Report;
    // Only open states are replaced: an item given away or closed keeps its own status even if
    // this account applied earlier. The catalogue's item is not changed, so other accounts still
    // see it open.
    if (open && !account.isEmpty() && hasApplied(id, account))
        state = ItemState::Applied;
    switch (state) {
    case ItemState::Applied:
        body += QStringLiteral("<p class=\"status\">您已提交申请</p>");
        break;
    case ItemState::Given:
        body += QStringLiteral("<p class=\"status\">共有12人获得该试用品</p>");
        break;
    case ItemState::Closed:
        body += QStringLiteral("<p class=\"status\">申请已结束，名单审核中</p>");
        break;
    case ItemState::Open:
    case ItemState::Report:
        body += QStringLiteral("<p class=\"status\">所有会员都可以免费申请</p>");
        break;
    }
    body += QStringLiteral("<div class=\"price\"><em class=\"second\">免费提供</em> 共10份</div>");
    // Tests the item's own state and not the adjusted one, so the note about the report stays
    // after the account has applied.
    if (item->state == ItemState::Report)
        body += QStringLiteral("<p>试用品申请成功后需提交试用报告</p>");

    if (!item->question.isEmpty()) {
        const QString question = escapeHtml(item->question);
        QString address = item->answerLink;
        // The port is known by now, so the placeholders can become real hosts.
        address.replace(QStringLiteral("{tmall}"), tmallHost())
            .replace(QStringLiteral("{taobao}"), taobaoHost());
        // Escaping turns the "&" of a link such as "...id=101&delay=1500" into "&amp;", which the
        // browser reads back as "&".
        const QString link = address.isEmpty()
                                 ? QString()
                                 : QStringLiteral("<a href=\"%1\" target=\"_blank\">去看看</a>")
                                       .arg(escapeHtml(address));
        // Both forms put the question in the same box, so the layout does not depend on the form;
        // only the wording around it differs.
        if (item->form == QuestionForm::Attribute)
            body += QStringLiteral("<p class=\"question\" style=\"%1\">请在宝贝"
                                   "<a href=\"#attrs\">属性描述</a>中&nbsp;\"<em>%2</em>\""
                                   "&nbsp;找答案 %3</p>")
                        .arg(cssBox(QRect(40, 225, 900, 30)), question, link);
        else
            body +=
                QStringLiteral("<p class=\"question\" style=\"%1\">申请问题 : <em>%2</em> %3</p>")
                    .arg(cssBox(QRect(40, 225, 900, 30)), question, link);
    }
    // The form, the submit button, the result and its close button start hidden and are shown by
    // the script below, at fixed places that a click can be aimed at. The first arg() call fills
    // %1 to %6 together; the second then finds %7 as the lowest one left, so the colour must keep
    // the highest number.
    body +=
        QStringLiteral(
            "<textarea id=\"J_AnswerInput\" rows=\"1\" style=\"%1\"></textarea>"
            "<button id=\"J_FreeApply\" type=\"button\" style=\"%2\" "
            "onclick=\"showApply()\">免费申请</button>"
            "<div id=\"J_ApplyForm\" style=\"%3display:none;background:#fff6e0;"
            "border:2px solid #f60\"></div>"
            "<button id=\"J_Submit\" type=\"button\" style=\"%4display:none\" "
            "onclick=\"submitApply()\">提交申请</button>"
            "<div id=\"J_Result\" style=\"%5display:none;background:#%7;"
            "border:2px solid #06c\"><p id=\"J_ResultText\" style=\"margin:60px 20px 10px\"></p>"
            // The shop's notes under the result: the screen after a submit differs
            // plainly from the form, whatever the answer was.
            "<p style=\"margin:0 20px;font-size:13px;color:#555\">试用名单将在活动结束后"
            "公布，请留意站内信通知。<br>获得试用后请在收到宝贝的15天内提交试用报告。<br>"
            "未按时提交报告的会员将暂停申请资格。</p></div>"
            "<button id=\"J_ResultClose\" type=\"button\" style=\"%6display:none\" "
            "onclick=\"closeResult()\">关闭</button>")
            .arg(cssBox(kAnswerField), cssBox(kApplyButton), cssBox(QRect(380, 390, 420, 110)),
                 cssBox(kSubmitButton), cssBox(QRect(360, 200, 440, 200)),
                 cssBox(kResultCloseButton))
            .arg(kResultBoxColor, 6, 16, QLatin1Char('0'));
    // Showing the form sends nothing; submitApply() posts the answer and stays on the page. onload
    // runs for a refusal with status 403 too, and its text is then shown as the result. If no
    // answer arrives, as with NoResult or Dropped, onload does not run and the form simply stays
    // open. encodeURIComponent() sends a plus as "%2B", which formValue() relies on.
    const QString script =
        QStringLiteral(
            "<script>"
            "function show(id, on) { document.getElementById(id).style.display ="
            " on ? 'block' : 'none'; }"
            "function showApply() { show('J_ApplyForm', true); show('J_Submit', true); }"
            "function submitApply() {"
            " var answer = document.getElementById('J_AnswerInput').value;"
            " var request = new XMLHttpRequest();"
            " request.open('POST', '/apply');"
            " request.setRequestHeader('Content-Type',"
            " 'application/x-www-form-urlencoded');"
            " request.onload = function () {"
            "  show('J_ApplyForm', false); show('J_Submit', false);"
            "  document.getElementById('J_ResultText').textContent = request.responseText;"
            "  show('J_Result', true); show('J_ResultClose', true); };"
            " request.send('id=%1&answer=' + encodeURIComponent(answer)); }"
            "function closeResult() { show('J_Result', false);"
            " show('J_ResultClose', false); }"
            "</script>")
            .arg(id);
    return htmlReply(pageShell(item->title, body, script));
}

// Serves the attributes an item's question asks about. The page differs in two independent ways:
// whether the values stand in the source or are filled in by a script, and how the character set
// is announced.
CShopSim::Reply CShopSim::answerPage(const QHttpServerRequest &request) const
{
    const QString id = request.query().queryItemValue(QStringLiteral("id"));
    const auto found = m_answerPages.constFind(id);
    if (found == m_answerPages.cend()) {
        Reply reply = htmlReply(pageShell(QStringLiteral("没有找到"), QStringLiteral("没有找到")));
        reply.status = 404;
        return reply;
    }
    const AnswerPage &page = *found;
    QString items;
    QString blankItems;
    QString scriptItems;
    // Both versions are built for each attribute, and the choice is made below. Names and values
    // go in unescaped, because the catalogue writes the values as HTML.
    for (const auto &attribute : page.attributes) {
        items +=
            QStringLiteral("<li title=\"%1\">%1%2</li>").arg(attribute.first, attribute.second);
        // A scripted page's source names the attributes with blank values; its script fills
        // them in, written so that no ">name:" with the value appears in the source.
        blankItems += QStringLiteral("<li>%1: </li>").arg(attribute.first);
        scriptItems += QStringLiteral("html += '<li>' + '%1' + '%2</li>';")
                           .arg(attribute.first, attribute.second);
    }
    // For GbkHeader there is no meta tag, and for GbkMeta the HTTP header names no character set,
    // so a reader has one place to learn the encoding from. Reading such a page as UTF-8 would
    // garble the attribute names.
    const bool gbk = page.charset != Charset::Utf8;
    const QString meta = page.charset == Charset::GbkMeta
                             ? QStringLiteral("<meta http-equiv=\"Content-Type\" "
                                              "content=\"text/html; charset=gbk\">")
                             : (gbk ? QString() : QStringLiteral("<meta charset=\"utf-8\">"));
    QString body =
        QStringLiteral("<h3>宝贝详情</h3><ul id=\"J_AttrUL\" class=\"attributes-list\">");
    // The script runs after the list has been parsed and replaces the blank entries as a whole, so
    // a reader of the raw source finds the names without their values.
    if (page.scripted)
        body += blankItems +
                QStringLiteral("</ul><script>var html = '';%1"
                               "document.getElementById('J_AttrUL').innerHTML = html;</script>")
                    .arg(scriptItems);
    else
        body += items + QStringLiteral("</ul>");
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head>%1<title>宝贝</title></head>"
                                        "<body>%2</body></html>\n")
                             .arg(meta, body);
    Reply reply;
    if (gbk) {
        // Encodes the page in the bytes that the header or meta tag announces; both GBK kinds
        // share this step and differ only in the content type.
        reply.body = QTextCodec::codecForName("GBK")->fromUnicode(html);
        reply.contentType = page.charset == Charset::GbkHeader
                                ? QByteArray("text/html; charset=GBK")
                                : QByteArray("text/html");
    } else {
        reply.body = html.toUtf8();
    }
    return reply;
}

// Takes an application from a logged-in account by POST; anything else gets status 403 with a text
// and leaves no record. Repeated applications for the same item are recorded each time, so that a
// double submit shows in the report.
CShopSim::Reply CShopSim::applyRequest(const QHttpServerRequest &request)
{
    Reply reply;
    reply.contentType = "text/plain; charset=utf-8";
    const QString account = accountOf(request);
    if (request.method() != QHttpServerRequest::Method::Post || account.isEmpty()) {
        reply.status = 403;
        reply.body = QStringLiteral("请先登录").toUtf8();
        return reply;
    }
    const Application application{formValue(request, QStringLiteral("id")),
                                  formValue(request, QStringLiteral("answer")), account,
                                  QDateTime::currentDateTime()};
    // Stored before the signal goes out, so a directly connected receiver that asks for the report
    // or the item's page already finds the application there.
    m_applications.append(application);
    emit applicationReceived(application);
    reply.body = QStringLiteral("申请成功,请等待审核").toUtf8();
    return reply;
}

// A GET shows the form. A POST with the right password sets the cookies and redirects; a wrong one
// shows the form again with a message above it.
CShopSim::Reply CShopSim::loginRequest(const QHttpServerRequest &request) const
{
    QString message;
    if (request.method() == QHttpServerRequest::Method::Post) {
        const QString name = formValue(request, QStringLiteral("TPL_username"));
        const QString password = formValue(request, QStringLiteral("TPL_password"));
        // contains() is needed because value() gives an empty string for an unknown name, which
        // would equal an empty password.
        if (m_accounts.contains(name) && m_accounts.value(name) == password) {
            Reply reply;
            reply.status = 302;
            const QByteArray session =
                QByteArray::number(QRandomGenerator::global()->generate64(), 16);
            // The name is percent-encoded to keep semicolons and non-ASCII characters out of the
            // cookie; accountOf() decodes it. HttpOnly hides cookie2 from scripts in the page,
            // while lgc stays readable to them.
            reply.headers = {{"Location", "/member/index.htm"},
                             {"Set-Cookie", "lgc=" + QUrl::toPercentEncoding(name) + "; Path=/"},
                             {"Set-Cookie", "cookie2=" + session + "; Path=/; HttpOnly"}};
            return reply;
        }
        message = QStringLiteral("<p class=\"error\">您输入的密码和账户名不匹配</p>");
    }
    const QString body =
        QStringLiteral(
            "<h2>淘宝网 - 登录</h2>%1"
            "<form id=\"J_StaticForm\" method=\"post\" action=\"/member/login.jhtml\">"
            "<input id=\"TPL_username_1\" name=\"TPL_username\" type=\"text\" style=\"%2\">"
            "<input id=\"TPL_password_1\" name=\"TPL_password\" type=\"password\" "
            "style=\"%3\">"
            "<button id=\"J_SubmitStatic\" type=\"submit\" style=\"%4\">登 录</button>"
            "</form>")
            .arg(message, cssBox(QRect(400, 200, 240, 30)), cssBox(QRect(400, 250, 240, 30)),
                 cssBox(QRect(400, 300, 240, 40)));
    return htmlReply(pageShell(QStringLiteral("淘宝网 - 登录"), body));
}

// Searches the titles of the whole catalogue, whatever an item's category or state. Results come
// in catalogue order and are not divided into pages.
CShopSim::Reply CShopSim::searchPage(const QHttpServerRequest &request) const
{
    const QString keyword = request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    QString results;
    for (const Item &item : m_items) {
        // A title contains the empty string, so without the first test an empty search would list
        // the whole catalogue.
        if (!keyword.isEmpty() && item.title.contains(keyword))
            results += QStringLiteral("<li><a href=\"/detail.htm?id=%1\">%2</a></li>")
                           .arg(item.id, escapeHtml(item.title));
    }
    const QString body =
        QStringLiteral(
            "<form action=\"/search.htm\" method=\"get\">"
            "<input id=\"q\" name=\"q\" type=\"text\" value=\"%1\" style=\"%2\">"
            "<button class=\"btn-list\" type=\"submit\" style=\"%3\">搜索</button></form>"
            "<ul id=\"J_Results\" style=\"%4\">%5</ul>")
            .arg(escapeHtml(keyword), cssBox(QRect(200, 40, 400, 30)),
                 cssBox(QRect(620, 40, 100, 30)), cssBox(QRect(200, 100, 600, 800)), results);
    return htmlReply(pageShell(QStringLiteral("试用搜索"), body));
}

// Gives the applications as a JSON array in the order they came in, without their times; before
// the first one it is "[]".
CShopSim::Reply CShopSim::applicationsReport() const
{
    QJsonArray list;
    for (const Application &application : m_applications)
        list.append(QJsonValue(QJsonObject{{QStringLiteral("item"), application.itemId},
                                           {QStringLiteral("answer"), application.answer},
                                           {QStringLiteral("account"), application.account}}));
    Reply reply;
    reply.contentType = "application/json";
    reply.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return reply;
}
