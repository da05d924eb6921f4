#include "CTabPage.h"

#include "MyCookieJar.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QWebEngineCertificateError>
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

    // No window is ever made: what would open one loads here, so back returns to the page
    // that asked.
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { slotOpenUrl(request.requestedUrl()); });
    connect(page, &QWebEnginePage::certificateError, this, &CTabPage::sslErrorHandler);

    // After a load the engine can leave the view's new document unpainted and its requests
    // unanswered until the view is resized or gets input (seen with Qt 6.4 under X11). Telling
    // the page it was hidden and shown again gives the new document its view at once. This
    // runs before the subclass's handler, which reads the page.
    connect(m_webView, &QWebEngineView::loadFinished, this, [this] {
        if (!m_webView->isVisible())
            return;
        QWebEnginePage *shown = m_webView->page();
        shown->setVisible(false);
        shown->setVisible(true);
    });

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    connect(m_webView, &QWebEngineView::loadProgress, this, &CTabPage::slotUrlProgress);
}

void CTabPage::slotOpenUrl(const QUrl &url)
{
    m_webView->setUrl(url);
}

void CTabPage::slotUrlProgress(int value)
{
    if (m_tipLabel) {
        if (value < 20)
            m_tipLabel->setText(QStringLiteral("<font size=5>网页正在加载中...</font>"));
        else if (value == 100)
            m_tipLabel->setText(QStringLiteral("<font size=5>网页加载完成</font>"));
    }
    // The bar repaints at once on every new value, and in a window that holds a browser view
    // each repaint recomposes the whole window, holding up the load it reports on. The same
    // value goes in with the bar's updates off and is painted with the window's next frame.
    m_progressBar->setUpdatesEnabled(false);
    m_progressBar->setValue(value);
    m_progressBar->setUpdatesEnabled(true);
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
