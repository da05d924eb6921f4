#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>

#include <functional>

// Synchronous access to the document a browser page shows: its HTML, scripts, scrolling and
// address. The engine answers through callbacks; each call here waits for its answer in a
// local event loop, so the rest of the program (timers, input, other loads) keeps running,
// and no longer than the page deadline (a page busy in its own script never answers).
//
// A frame stands for the document that was loaded when it was made. When the page starts
// another load or is destroyed, the frame stops being current: a running wait ends at once,
// and every later call does nothing and answers empty. So work begun on one item can never
// land on the page that replaced it.
class CWebFrame : public QObject
{
    Q_OBJECT

public:
    explicit CWebFrame(QWebEnginePage *page, QObject *parent = nullptr);

    QWebEnginePage *page() const { return m_page; }
    // The page still shows the document this frame was made for.
    bool isCurrent() const { return m_page && !m_replaced; }
    QUrl url() const;

    QString toHtml();
    // The script's result; an invalid value when the frame is not current or it ends first.
    QVariant runScript(const QString &script);
    void setScrollPosition(const QPoint &position);
    // Scrolls sideways to the given offset and keeps the vertical one.
    void setHorizontalScroll(int x);
    QPoint scrollPosition() const;

    // Loads the address in the page and waits for the load to finish; the frame then stands
    // for the new document. For pages the program makes for itself. A load that does not end
    // within the page deadline is stopped and answers false.
    bool load(const QUrl &url);
    bool load(const QWebEngineHttpRequest &request);
    // The same for a document given as text, with the address its links resolve against.
    bool setHtml(const QString &html, const QUrl &baseUrl);

    // The text as a JavaScript string literal (single quotes) that yields exactly the text:
    // quotes, backslashes and every character outside printable ASCII are escaped. Every
    // value put into a page script goes through here.
    static QString scriptString(const QString &text);

signals:
    // The page started another load or went away.
    void replaced();

private:
    using Done = std::function<void(const QVariant &)>;
    // Calls start with a completion callback, then waits until it is called or the frame is
    // replaced; answers the value given to the callback, or an invalid value.
    QVariant waitFor(const std::function<void(const Done &)> &start);
    void markReplaced();
    bool waitForOwnLoad(const std::function<void()> &start);

    QPointer<QWebEnginePage> m_page;
    bool m_replaced = false;
    bool m_ownLoad = false;
};
