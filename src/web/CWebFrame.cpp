#include "CWebFrame.h"

#include "CAppState.h"
#include "CLocalWait.h"

#include <QDebug>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

CWebFrame::CWebFrame(QWebEnginePage *page, QObject *parent) : QObject(parent), m_page(page)
{
    if (!page) {
        m_replaced = true;
        return;
    }
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (!m_ownLoad)
            markReplaced();
    });
    connect(page, &QObject::destroyed, this, &CWebFrame::markReplaced);
}

QUrl CWebFrame::url() const
{
    return m_page ? m_page->url() : QUrl();
}

void CWebFrame::markReplaced()
{
    if (m_replaced)
        return;
    m_replaced = true;
    emit replaced();
}

QVariant CWebFrame::waitFor(const std::function<void(const Done &)> &start)
{
    if (!isCurrent())
        return {};
    // The callback may come after this wait has ended (the frame was replaced, or the page
    // never answered in time), so what it touches lives in shared state, and the wait is
    // reached through a guard.
    struct State
    {
        bool done = false;
        QVariant value;
        QPointer<CLocalWait> wait;
    };
    auto state = std::make_shared<State>();
    CLocalWait wait(CAppState::ms_pageTimeoutMs);
    state->wait = &wait;
    connect(this, &CWebFrame::replaced, &wait, &CLocalWait::finish);
    // Whoever holds the frame may drop it while the wait runs (a later load's handler).
    const QPointer<CWebFrame> self(this);
    connect(this, &QObject::destroyed, &wait, &CLocalWait::finish);
    start([state](const QVariant &value) {
        state->done = true;
        state->value = value;
        if (state->wait)
            state->wait->finish();
    });
    if (!state->done && isCurrent() && wait.exec() == CLocalWait::Outcome::TimedOut)
        qDebug().noquote() << QStringLiteral("页面响应超时:") +
                                  (self ? url().toString() : QString());
    if (!self)
        return {};
    return state->done && isCurrent() ? state->value : QVariant();
}

QString CWebFrame::toHtml()
{
    // A script in a world of its own reads the markup: page scripts cannot change what it
    // reads, and it goes the same way as every other request here.
    return waitFor([this](const Done &done) {
               m_page->runJavaScript(QStringLiteral("document.documentElement ? "
                                                    "document.documentElement.outerHTML : ''"),
                                     QWebEngineScript::ApplicationWorld,
                                     [done](const QVariant &html) { done(html); });
           })
        .toString();
}

QVariant CWebFrame::runScript(const QString &script)
{
    return waitFor([this, &script](const Done &done) {
        m_page->runJavaScript(script, [done](const QVariant &result) { done(result); });
    });
}

void CWebFrame::setScrollPosition(const QPoint &position)
{
    runScript(QStringLiteral("window.scrollTo(%1, %2);").arg(position.x()).arg(position.y()));
}

void CWebFrame::setHorizontalScroll(int x)
{
    runScript(QStringLiteral("window.scrollTo(%1, window.scrollY);").arg(x));
}

QPoint CWebFrame::scrollPosition() const
{
    return m_page ? m_page->scrollPosition().toPoint() : QPoint();
}

bool CWebFrame::load(const QUrl &url)
{
    return waitForOwnLoad([this, &url] { m_page->load(url); });
}

bool CWebFrame::load(const QWebEngineHttpRequest &request)
{
    return waitForOwnLoad([this, &request] { m_page->load(request); });
}

bool CWebFrame::setHtml(const QString &html, const QUrl &baseUrl)
{
    return waitForOwnLoad([this, &html, &baseUrl] { m_page->setHtml(html, baseUrl); });
}

bool CWebFrame::waitForOwnLoad(const std::function<void()> &start)
{
    if (!m_page)
        return false;
    const QPointer<CWebFrame> self(this);
    m_replaced = false;
    m_ownLoad = true;
    // Shared: the load may still end after the wait has given up on it.
    const auto answered = std::make_shared<bool>(false);
    const QVariant ok = waitFor([this, &start, answered](const Done &done) {
        connect(
            m_page, &QWebEnginePage::loadFinished, this,
            [done, answered](bool finished) {
                *answered = true;
                done(finished);
            },
            Qt::SingleShotConnection);
        start();
    });
    if (!self)
        return false;
    m_ownLoad = false;
    // A load that never ended in time is stopped: it ends as failed, like any failed load.
    if (!*answered && isCurrent())
        m_page->triggerAction(QWebEnginePage::Stop);
    return ok.toBool();
}

QString CWebFrame::scriptString(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('\'');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        const bool plain = unit >= 0x20 && unit < 0x7f && unit != u'\'' && unit != u'"' &&
                           unit != u'\\' && unit != u'<' && unit != u'>';
        if (plain)
            literal += ch;
        else
            literal += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
    }
    literal += QLatin1Char('\'');
    return literal;
}
