#include "CTabPage.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CRecordWrite.h"
#include "MyCookieJar.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

CTabPage::CTabPage(QWidget *parent) : QWidget(parent)
{
    // The view is made before the profile so that, children being destroyed in the order
    // they were made, the view's page is gone before its profile.
    m_webView = new QWebEngineView(this);
    // A profile without a storage name keeps everything in memory: every run starts logged
    // out, and each trial page has a login of its own.
    m_profile = new QWebEngineProfile(this);
    auto *page = new QWebEnginePage(m_profile, m_webView);
    m_webView->setPage(page);

    m_cookieJar = new MyCookieJar(this);
    m_cookieJar->follow(m_profile->cookieStore());

    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    // No window is ever made: a link the user opens in a new window loads here, so back
    // returns to the page that asked. A page's own script gets no window at all: its pop-up
    // would replace the page a walk is working on. Only web pages load here: the page chose
    // the address, and anything else (a blank page, a local file) would replace the trial page.
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                const QUrl url = request.requestedUrl();
                if (!request.isUserInitiated()) {
                    qDebug().noquote()
                        << QStringLiteral("已阻止网页脚本打开的窗口:") + url.toString();
                    return;
                }
                if (!CCommonFun::isWebAddress(url)) {
                    qDebug().noquote() << QStringLiteral("已阻止打开非网页地址:") + url.toString();
                    showTip(QStringLiteral("<font size=5>链接不是网页地址,未打开</font>"));
                    return;
                }
                slotOpenUrl(url);
            });
    connect(page, &QWebEnginePage::loadingChanged, this, &CTabPage::followLoading);
    connect(page, &QWebEnginePage::certificateError, this, &CTabPage::sslErrorHandler);

    // After a load the engine can leave the view's new document unpainted and its requests
    // unanswered until the view is resized or gets input (seen with Qt 6.4 under X11). Telling
    // the page it was hidden and shown again gives the new document its view at once. A page
    // in a tab behind another one answers nothing at all until it is shown: it is shown for
    // that moment and hidden again, so the manual page goes on logging in while the user
    // looks at the random page. This runs before the subclass's handler, which reads the page.
    connect(m_webView, &QWebEngineView::loadFinished, this, [this] {
        // Connected before the subclass's handler, which may expect the next load.
        m_loadDeadline.stop();
        QWebEnginePage *page = m_webView->page();
        const bool visible = m_webView->isVisible();
        page->setVisible(!visible);
        page->setVisible(visible);
    });

    m_loadDeadline.setSingleShot(true);
    connect(&m_loadDeadline, &QTimer::timeout, this, [this] {
        // Nothing more comes of a stuck load; the page's next load replaces it.
        const QUrl url = m_loading ? m_loadingUrl : QUrl();
        qDebug().noquote() << QStringLiteral("等待页面超时:") + url.toString();
        emit loadFailed(url);
    });

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    connect(m_webView, &QWebEngineView::loadProgress, this, &CTabPage::slotUrlProgress);
}

void CTabPage::followLoading(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loading = true;
        m_loadingUrl = info.url();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loading = false;
        qDebug().noquote() << QStringLiteral("页面加载失败:") + info.url().toString() +
                                  QLatin1Char(' ') + info.errorString();
        emit loadFailed(info.url());
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading = false;
        return;
    }
}

void CTabPage::expectLoad()
{
    m_loadDeadline.start(CAppState::ms_pageTimeoutMs);
}

void CTabPage::stopExpectingLoad()
{
    m_loadDeadline.stop();
}

bool CTabPage::loadAgain(const QUrl &url, const QString &why)
{
    if (url != m_retryUrl) {
        m_retryUrl = url;
        m_retries = 0;
    }
    if (url.isEmpty() || m_retries >= CAppState::ms_retries) {
        forgetRetries();
        return false;
    }
    ++m_retries;
    const QString what = why + QStringLiteral(",第%1次重新加载").arg(m_retries);
    qDebug().noquote() << what + QLatin1Char(':') + url.toString();
    showTip(QStringLiteral("<font size=5 color=white>%1...</font>").arg(what));
    m_webView->load(url);
    expectLoad();
    return true;
}

void CTabPage::forgetRetries()
{
    m_retryUrl.clear();
    m_retries = 0;
}

void CTabPage::slotOpenUrl(const QUrl &url)
{
    m_webView->setUrl(url);
}

void CTabPage::slotUrlProgress(int value)
{
    if (m_tipLabel) {
        if (value < 20)
            showTip(QStringLiteral("<font size=5>网页正在加载中...</font>"));
        else if (value == 100)
            showTip(CAppState::ms_positionsStored
                        ? QStringLiteral("<font size=5>网页加载完成</font>")
                        : teachInvitation());
    }
    // The bar repaints at once on every new value, and in a window that holds a browser view
    // each repaint recomposes the whole window, holding up the load it reports on. The same
    // value goes in with the bar's updates off and is painted with the window's next frame.
    m_progressBar->setUpdatesEnabled(false);
    m_progressBar->setValue(value);
    m_progressBar->setUpdatesEnabled(true);
}

QString CTabPage::teachInvitation()
{
    return QStringLiteral(
        "<font size=5 color=white>申请前请先示教本屏幕的点击位置:点击上方“功能设置”,"
        "再点“示教点击位置”</font>");
}

void CTabPage::sslErrorHandler(const QWebEngineCertificateError &error)
{
    qDebug().noquote() << QStringLiteral("证书错误:") + error.url().toString() + QLatin1Char(' ') +
                              error.description();
    QWebEngineCertificateError rejected = error;
    rejected.rejectCertificate();
}

void CTabPage::setFrontWindowCheck(QWidget *mainWindow, const QString &mainTitle,
                                   FrontWindowCheck check)
{
    m_mainWindow = mainWindow;
    m_mainTitle = mainTitle;
    m_frontWindowCheck = std::move(check);
}

bool CTabPage::frontWindowReady()
{
    return !m_frontWindowCheck || m_frontWindowCheck(m_mainTitle, m_tipLabel, m_mainWindow);
}

void CTabPage::showTip(const QString &html)
{
    if (m_tipLabel)
        m_tipLabel->setText(CRecordWrite::withWarning(html));
}
