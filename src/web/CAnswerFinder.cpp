#include "CAnswerFinder.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CHiddenPage.h"
#include "CLocalWait.h"
#include "CPageReader.h"
#include "CWebFrame.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextCodec>

namespace {
const QString kReportMarker = QStringLiteral("试用品申请成功后需提交");
const QString kItemEnd = QStringLiteral("</li>");
const QString kNbsp = QStringLiteral("&nbsp;");
const QString kColon = QStringLiteral(":");
const QString kColonNbsp = QStringLiteral(":&nbsp;");
constexpr int kMaxAnswerLength = 20;

// Shipped code stays beside the executable.
QString programFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// The answer page is rewritten on each use, so it lies where the program may write.
QString answerPagePath()
{
    return CCommonFun::programDataFolder() + QLatin1Char('/') + CAppState::ms_answerFileName;
}

// The attribute's value in a page source: the list item ">" question separator ... "</li>",
// trying the separators in the given order.
QString cutAnswer(const QString &text, const QString &question, const QStringList &separators)
{
    for (const QString &separator : separators) {
        const QString value =
            CPageReader::valueBetween(text, QLatin1Char('>') + question + separator, kItemEnd)
                .trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

void setTip(QLabel *tipLabel, int mode, bool found)
{
    if (!tipLabel)
        return;
    if (mode == 0)
        tipLabel->setText(found ? QStringLiteral("<font size=5>答案已找到,按F2申请此商品</font>")
                                : QStringLiteral("<font size=5>正在查找此商品的答案...</font>"));
    else if (mode == 1)
        tipLabel->setText(found ? QStringLiteral("<font size=5>答案查找完成...</font>")
                                : QStringLiteral("<font size=5>正在查找答案...</font>"));
}

// After each wait: the item page may have been replaced, or the frame dropped by whoever
// handled the load that replaced it, while the lookup waited; or the program is closing,
// which cut the waits short: what they gave is no answer to record.
bool lookupGivenUp(const QPointer<CWebFrame> &frame, const CLocalWait::QuitCheck &quit)
{
    if (quit.quitting()) {
        qDebug().noquote() << QStringLiteral("程序正在退出,放弃查找答案");
        return true;
    }
    if (frame && frame->isCurrent())
        return false;
    qDebug().noquote() << QStringLiteral("查找答案期间页面已重新加载,放弃旧页面的答案");
    return true;
}

QByteArray charsetOf(const QByteArray &contentType)
{
    static const QRegularExpression charset(
        QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}

QByteArray metaCharset(const QByteArray &body)
{
    // Declarations belong at the top of the document; a value further down is page text.
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = meta.match(QString::fromLatin1(body.left(4096)));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}
} // namespace

bool CAnswerFinder::findAnswer(CWebFrame *itemFrame, const QString &html, QString &question,
                               QString &answer, QLabel *tipLabel, int mode)
{
    const QPointer<CWebFrame> frame(itemFrame);
    const CLocalWait::QuitCheck quit;
    setTip(tipLabel, mode, false);
    QString address;
    const bool found = CPageReader::readQuestion(html, question, address);
    qDebug().noquote() << QStringLiteral("问题是:") + question;
    qDebug().noquote() << QStringLiteral("答案网址:") + address;

    bool success = true;
    if (found) {
        QString value = cutAnswer(fetchUrlText(address, Redirects::ShopHostsOnly), question,
                                  {kColon, kColonNbsp});
        qDebug().noquote() << QStringLiteral("fromd answer11:") + value;
        if (lookupGivenUp(frame, quit))
            return false;
        if (value.isEmpty()) {
            value = cutAnswer(CCommonFun::loadHtml(QUrl(address)), question, {kColonNbsp, kColon});
            if (lookupGivenUp(frame, quit))
                return false;
        }
        qDebug().noquote() << QStringLiteral("fromd answer22:") + value;
        if (value.isEmpty())
            value = cutAnswer(loadPageSource(address), question, {kColon, kColonNbsp});
        qDebug().noquote() << QStringLiteral("fromd answer33:") + value;
        if (value.startsWith(kNbsp))
            value.remove(kNbsp);
        // A value too long to be an answer even once decoded is not handed to the page.
        if (value.contains(QStringLiteral("&#")) &&
            shortestDecodedLength(value) <= kMaxAnswerLength) {
            value = decodeByScript(value).trimmed();
            if (lookupGivenUp(frame, quit))
                return false;
        }
        qDebug().noquote() << QStringLiteral("fromq answer44:") + value;
        answer = value;
        if (answer.isEmpty())
            recordMissingAnswer(address);
        if (answer.isEmpty() || answer.size() > kMaxAnswerLength)
            return false;
    } else if (html.contains(kReportMarker)) {
        // A trial report is the answer to such items; nothing is fetched.
        answer = QStringLiteral("试用报告");
    } else {
        success = false;
    }

    qDebug().noquote() << QStringLiteral("答案是:") + answer;
    if (!success)
        return false;
    frame->setScrollPosition(QPoint(0, 0));
    setTip(tipLabel, mode, true);
    return true;
}

QString CAnswerFinder::fetchUrlText(const QString &address, Redirects redirects, QString *problem)
{
    const auto failed = [problem](const QString &why) {
        if (problem)
            *problem = why;
    };
    failed(QString());
    // A manager of its own: the lookup never carries a page's cookies.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(address)};
    if (redirects == Redirects::ShopHostsOnly)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    // The whole transfer has one deadline, so a server that answers a byte now and then
    // cannot hold the lookup either.
    CLocalWait wait(CAppState::ms_fetchTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &CLocalWait::finish);
    QString refusal;
    QUrl current = request.url();
    if (redirects == Redirects::ShopHostsOnly) {
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
            // Never from a secure page to a plain one, as a browser would not either.
            const bool downgrade = current.scheme() == QLatin1String("https") &&
                                   target.scheme() != QLatin1String("https");
            if (CPageReader::isShopAddress(target) && !downgrade) {
                current = target;
                emit reply->redirectAllowed();
                return;
            }
            refusal = QStringLiteral("不跟随网页转向:") + target.toString();
            reply->abort();
        });
    }
    // Read as it arrives, so a page without end cannot fill the memory before the deadline.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (reply->bytesAvailable() <= kMaxPageBytes)
            return;
        refusal = QStringLiteral("网页超过%1字节,不读取:").arg(kMaxPageBytes) + address;
        reply->abort();
    });
    if (reply->isFinished())
        wait.finish();
    const CLocalWait::Outcome outcome = wait.exec();
    if (!refusal.isEmpty()) {
        qDebug().noquote() << refusal;
        failed(refusal);
        return {};
    }
    if (outcome != CLocalWait::Outcome::Finished) {
        if (outcome == CLocalWait::Outcome::TimedOut) {
            qDebug().noquote() << QStringLiteral("网页获取超时:") + address;
            failed(QStringLiteral("网站%1秒内没有应答").arg(CAppState::ms_fetchTimeoutMs / 1000));
        } else {
            failed(QStringLiteral("程序正在退出"));
        }
        reply->abort();
        return {};
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        failed(status.isValid() ? QStringLiteral("网站出错(HTTP %1)").arg(status.toInt())
                                : QStringLiteral("无法连接网站(%1)").arg(reply->errorString()));
    }
    return decodePage(reply->readAll(),
                      reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1());
}

QString CAnswerFinder::loadPageSource(const QString &address)
{
    // Never unloaded: the library's buffers stay valid and the next call finds it loaded.
    QLibrary library(programFile(CAppState::ms_sourceLibName));
    using GetSource = const char *(*)(const char *);
    const auto getSource = reinterpret_cast<GetSource>(library.resolve("get_source"));
    if (!getSource)
        return {};
    const QByteArray argument = address.toUtf8();
    const char *source = getSource(argument.constData());
    return source ? QString::fromLocal8Bit(source) : QString();
}

QString CAnswerFinder::answerScriptValue(const QString &value)
{
    QString escaped;
    for (const QChar ch : value) {
        const char16_t unit = ch.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                           (unit >= u'0' && unit <= u'9') || unit == u'&' || unit == u'#' ||
                           unit == u';';
        if (plain)
            escaped += ch;
        else
            escaped += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

QString CAnswerFinder::decodeByScript(const QString &value)
{
    const QString path = answerPagePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("打开文件失败 名称:") + path;
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();

    const qsizetype statement = text.indexOf(QStringLiteral("var code"));
    const qsizetype quote = statement < 0 ? -1 : text.indexOf(QLatin1Char('"'), statement);
    const qsizetype close = quote < 0 ? -1 : text.indexOf(QStringLiteral("\";"), quote);
    // A page that cannot be given the value would show what it holds already: the answer
    // to some other question, or the references undecoded. Neither is this page's answer.
    if (close <= quote + 1) {
        qDebug().noquote() << QStringLiteral("答案网页没有可替换的值 名称:") + path;
        return {};
    }
    const QString stored = text.mid(quote + 1, close - quote - 1);
    qDebug().noquote() << QStringLiteral("findreplace:") + stored;
    // Only the value of the statement is replaced: a stored value that is also part of
    // other text in the file (a short earlier answer) must not rewrite that text.
    text.replace(quote + 1, stored.size(), answerScriptValue(value));

    const QByteArray bytes = text.toUtf8();
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) &&
                         file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        qDebug().noquote() << QStringLiteral("写入文件失败 名称:") + path;
        return {};
    }

    const CHiddenPage::Lease lease;
    CWebFrame frame(lease.page());
    // Given as text: the browser would not show a file with this name as a page.
    if (!frame.setHtml(text, QUrl::fromLocalFile(path))) {
        qDebug().noquote() << QStringLiteral("答案网页加载失败 名称:") + path;
        return {};
    }
    // One script: a page whose tryalert() is missing or fails answers nothing, rather than
    // what its divCode held before.
    const QString decoded =
        frame
            .runScript(QStringLiteral(
                "(function () { tryalert(); var e = document.querySelector('div[id=divCode]');"
                " return e ? e.innerText : ''; })()"))
            .toString();
    qDebug().noquote() << QStringLiteral("通过网页调用js获取答案:") + decoded;
    return decoded;
}

qsizetype CAnswerFinder::shortestDecodedLength(const QString &value)
{
    static const QRegularExpression reference(QStringLiteral("&#([xX][0-9a-fA-F]+|[0-9]+);"));
    qsizetype length = value.size();
    for (QRegularExpressionMatchIterator it = reference.globalMatch(value); it.hasNext();)
        length -= it.next().capturedLength() - 1;
    return length;
}

QString CAnswerFinder::decodePage(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = metaCharset(body);
    if (charset == "gbk" || charset == "gb2312" || charset == "x-gbk")
        charset = "gb18030";
    QTextCodec *codec = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset);
    return codec ? codec->toUnicode(body) : QString::fromUtf8(body);
}

void CAnswerFinder::recordMissingAnswer(const QString &address)
{
    QSqlQuery query(CAppState::ms_db);
    query.prepare(QStringLiteral("insert into %1 (mdatetime,murl) values (?,?)")
                      .arg(CAppState::ms_errAnswerTable));
    query.addBindValue(CClock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    query.addBindValue(address);
    query.exec();
}
