#pragma once

#include <QByteArray>
#include <QString>

class CWebFrame;
class QLabel;

// Finds the answer to an open item's application question: reads the question and the
// address of the item page that holds the answer, gets that page's source (a plain GET, then
// a hidden browser page, then the optional page-source library), cuts the attribute's value
// out, cleans it and decodes character references through the answer script page.
class CAnswerFinder
{
public:
    CAnswerFinder() = delete;

    // mode: 0 manual page, 1 random page (chooses the tip texts). True when an answer of 1 to
    // 20 characters was found, or the item only asks for a trial report.
    //
    // The waits inside let the page's own view finish other loads. When the item page is
    // replaced meanwhile (frame no longer current), the lookup is given up: it answers false
    // and leaves the answer, the tip line and the records alone, since a later load has its
    // own lookup. A caller tells this case from "no answer" by frame->isCurrent(). The same
    // when the program is closing meanwhile (a CLocalWait::QuitCheck tells that case).
    static bool findAnswer(CWebFrame *frame, const QString &html, QString &question,
                           QString &answer, QLabel *tipLabel, int mode);

    // Where a fetch may be redirected: anywhere a browser would go, or only to the two shops'
    // hosts (answer pages: their addresses are checked before the fetch, and a redirect must
    // not lead the fetch elsewhere).
    enum class Redirects
    {
        AnyHost,
        ShopHostsOnly
    };
    // The most a fetched page may hold; a larger one is not read.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;

    // The body of a plain GET, decoded by the charset the page declares; empty when the server
    // has not answered within the fetch deadline, the body is larger than kMaxPageBytes or a
    // redirect leads where it may not. problem, when given, receives why the fetch failed, in
    // words for the user (also when the server answered with an error page, whose body is
    // still returned); it is emptied when the fetch went well.
    static QString fetchUrlText(const QString &address, Redirects redirects = Redirects::AnyHost,
                                QString *problem = nullptr);
    // The page source from the page-source library beside the program; empty without it.
    static QString loadPageSource(const QString &address);
    // The plain text of a value with character references, as the answer script page gives it;
    // empty when the page cannot be had, cannot be given the value or gives no text.
    static QString decodeByScript(const QString &value);
    // The fewest characters the value can have once decoded: each numeric character reference
    // becomes at least one.
    static qsizetype shortestDecodedLength(const QString &value);

    // Page bytes as text: the charset of the Content-Type header, else of the page's meta
    // tag, else UTF-8. GBK and GB2312 are read as their superset GB18030.
    static QString decodePage(const QByteArray &body, const QByteArray &contentType);
    // The value as the content of a double-quoted script string in the answer script page:
    // everything but ASCII letters, digits, "&", "#" and ";" as \uXXXX.
    static QString answerScriptValue(const QString &value);
    // Stores an answer page without answer in the records.
    static void recordMissingAnswer(const QString &address);
};
