/*
 * Classifies a page by looking for fixed marker strings in its raw HTML, and cuts values out
 * between a start and an end marker. The page tests do not depend on one another, so several can
 * hold for the same page. textBetween and valueBetween share the file-local between() and differ
 * in where the search for the end marker begins; readTitle then decodes the character references
 * in what was cut. readQuestion cuts two texts in sequence and checks the second with
 * isItemPageAddress. The shop hosts are read from CAppState at each call, and no result is kept
 * between calls.
 */
#include "CPageReader.h"

#include "CAppState.h"
#include "CCommonFun.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

namespace {
const QString kLoggedInMarker = QStringLiteral("我的收货地址");
// The login form's two fields, as the document's markup writes their ids.
const QString kLoginMarkers[] = {QStringLiteral("id=\"TPL_username_1\""),
                                 QStringLiteral("id=\"TPL_password_1\"")};
const QString kGuestMarker = QStringLiteral("请先登录");
const QString kOwnApplicationMarker = QStringLiteral("您已提交申请");
const QString kInvitationMarker = QStringLiteral("所有会员都可以免费申请");
// kOwnApplicationMarker is copied while this list is initialised, so it must stay defined above
// it: constants of one source file are initialised in the order of their definitions. Being in the
// list, it also makes isApplied true for each page that passes hasOwnApplication.
const QStringList kAppliedMarkers = {kOwnApplicationMarker, QStringLiteral("人获得该试用品"),
                                     QStringLiteral("申请已结束，名单审核中")};
// The end of the preceding tag belongs to the marker, so the same words after a different tag do
// not make an item open.
const QString kOpenItemMarker = QStringLiteral("\"second\">免费提供");
const QString kTitleStart = QStringLiteral("<span class=\"current\">");
const QString kTitleEnd = QStringLiteral("</span>");
const QString kQuestionStartA = QStringLiteral("属性描述</a>中&nbsp;\"<em>");
const QString kQuestionEndA = QStringLiteral("</em>\"&nbsp;");
const QString kQuestionStartB = QStringLiteral("申请问题 : <em>");
const QString kQuestionEndB = QStringLiteral("</em>");
const QString kLinkStart = QStringLiteral("<a href=\"");
const QString kLinkEnd = QStringLiteral("\" target=\"_blank\">");
} // namespace

bool CPageReader::isLoggedIn(const QString &html)
{
    return html.contains(kLoggedInMarker);
}

// Both fields have to be present, with the ids written exactly as in the markers; a page with just
// one of them is not taken for the login form.
bool CPageReader::isLoginPage(const QString &html)
{
    for (const QString &marker : kLoginMarkers) {
        if (!html.contains(marker))
            return false;
    }
    return true;
}

bool CPageReader::hasOwnApplication(const QString &html)
{
    return html.contains(kOwnApplicationMarker);
}

bool CPageReader::invitesApplication(const QString &html)
{
    return html.contains(kInvitationMarker);
}

bool CPageReader::asksToLogIn(const QString &html)
{
    return html.contains(kGuestMarker);
}

bool CPageReader::isApplied(const QString &html)
{
    for (const QString &marker : kAppliedMarkers) {
        if (html.contains(marker))
            return true;
    }
    return false;
}

bool CPageReader::isOpenItem(const QString &html)
{
    return html.contains(kOpenItemMarker);
}

QString CPageReader::readTitle(const QString &html)
{
    return decodeCharacterReferences(textBetween(html, kTitleStart, kTitleEnd));
}

QString CPageReader::decodeCharacterReferences(const QString &text)
{
    // One pass: "&amp;lt;" is the text "&lt;". A reference this does not know stays as written.
    static const QRegularExpression reference(
        QStringLiteral("&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[a-zA-Z]+);"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    QString decoded;
    qsizetype done = 0;
    // done marks the end of the last replaced reference and moves only on a replacement, so a
    // skipped reference is copied along with the plain text around it. In "a&foo;b&#65;" the
    // unknown "&foo;" leaves done at 0; "&#65;" starts at 7, so "a&foo;b" is copied, "A" is added
    // and done becomes 12.
    for (QRegularExpressionMatchIterator it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        QString character;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex =
                name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            // The pattern allows at most six hexadecimal or seven decimal digits, so the number
            // always fits into a uint and the range check below sees its real value.
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // No nulls, surrogates or code points past Unicode: those stay as written.
            if (ok && code != 0 && code <= 0x10FFFF && !QChar::isSurrogate(code)) {
                // A code point above 0xFFFF becomes two QChars, a surrogate pair, so "&#128512;"
                // adds 2 to the length of the result.
                const char32_t point = code;
                character = QString::fromUcs4(&point, 1);
            }
        } else {
            // The lookup is case-sensitive and gives an empty string for an unknown name, which
            // the check below treats like a rejected number: "&AMP;" stays as written.
            character = named.value(name);
        }
        if (character.isEmpty())
            continue;
        decoded += QStringView(text).mid(done, match.capturedStart() - done);
        decoded += character;
        done = match.capturedEnd();
    }
    decoded += QStringView(text).mid(done);
    return decoded;
}

namespace {
// The text after the first start marker up to the first end marker searched from `endFrom`
// characters into the start marker.
QString between(const QString &text, const QString &start, const QString &end, qsizetype endFrom)
{
    const qsizetype i = text.indexOf(start);
    if (i < 0)
        return {};
    // With start marker x=" and end marker ", the text x="5" shows what endFrom does. From 0 the
    // start marker's own quote at 2 is found, the length is 2 - 0 - 3 = -1 and the result is 5".
    // From 3 the quote at 4 is found, the length is 1 and the result is 5.
    const qsizetype j = text.indexOf(end, i + endFrom);
    if (j < 0)
        return {};
    return text.mid(i + start.size(), j - i - start.size());
}
} // namespace

QString CPageReader::textBetween(const QString &text, const QString &start, const QString &end,
                                 bool *ok)
{
    // The end is searched from the start marker itself, so an end marker inside the start
    // marker gives a negative length, which mid() reads as "to the end".
    const QString result = between(text, start, end, 0);
    // A missing marker and an empty text between two markers look the same to the caller: both set
    // ok to false.
    if (ok)
        *ok = !result.isEmpty();
    return result;
}

QString CPageReader::valueBetween(const QString &text, const QString &start, const QString &end)
{
    return between(text, start, end, start.size());
}

QStringList CPageReader::textPairBetween(const QString &text, const QString &start1,
                                         const QString &end1, const QString &start2,
                                         const QString &end2)
{
    const qsizetype c = text.indexOf(start1);
    if (c < 0)
        return {};
    // Covers a missing end marker (-1) as well as one that begins where the start marker does.
    // Only the first occurrence of the start marker is tried; a failure here does not move on to a
    // later one.
    const qsizetype d = text.indexOf(end1, c);
    if (d <= c)
        return {};
    const QString first = text.mid(c + start1.size(), d - c - start1.size());
    if (first.isEmpty())
        return {};
    // Searching from the first end marker ties the second text to the first: a link that stands
    // before the question in the page is never picked up.
    const qsizetype e = text.indexOf(start2, d);
    if (e < 0)
        return {};
    const qsizetype f = text.indexOf(end2, e);
    if (f <= e)
        return {};
    const QString second = text.mid(e + start2.size(), f - e - start2.size());
    if (second.isEmpty())
        return {};
    return {first, second};
}

bool CPageReader::readQuestion(const QString &html, QString &question, QString &answerAddress)
{
    QStringList pair = textPairBetween(html, kQuestionStartA, kQuestionEndA, kLinkStart, kLinkEnd);
    // The second wording is tried only when the first gives no complete pair, so a page with both
    // yields the question in the first wording.
    if (pair.isEmpty())
        pair = textPairBetween(html, kQuestionStartB, kQuestionEndB, kLinkStart, kLinkEnd);
    qDebug().noquote() << "list" << pair;
    // Neither output has been touched yet, so the caller's question and answerAddress keep their
    // old contents on this path.
    if (pair.isEmpty())
        return false;
    question = pair.at(0);
    answerAddress = pair.at(1);
    // Turns ";" between parameters into "&", and must come before the address is checked and
    // handed out. "?a=1&amp;b=2" becomes "?a=1&amp&b=2", in which b is a parameter of its own.
    answerAddress.replace(QLatin1Char(';'), QLatin1Char('&'));
    if (!isItemPageAddress(answerAddress)) {
        answerAddress.clear();
        return false;
    }
    return true;
}

bool CPageReader::isItemPageAddress(const QString &address)
{
    // The path follows the host at once, so the host is matched exactly.
    for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        // Case-sensitive prefix test: whatever follows "/item.htm", such as the query with the
        // item's id, is accepted unchecked.
        for (const QString &host : {CAppState::ms_tmallHost, CAppState::ms_taobaoHost}) {
            if (address.startsWith(scheme + host + QStringLiteral("/item.htm")))
                return true;
        }
    }
    return false;
}

bool CPageReader::isShopAddress(const QUrl &url)
{
    if (!CCommonFun::isWebAddress(url))
        return false;
    const QString host =
        url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
    return host.compare(CAppState::ms_tmallHost, Qt::CaseInsensitive) == 0 ||
           host.compare(CAppState::ms_taobaoHost, Qt::CaseInsensitive) == 0;
}
