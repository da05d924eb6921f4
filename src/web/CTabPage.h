#pragma once

#include <QUrl>
#include <QWidget>

class MyCookieJar;
class QLabel;
class QProgressBar;
class QWebEngineCertificateError;
class QWebEngineProfile;
class QWebEngineView;

// The common base of the two trial pages: the page's own browser view with a private,
// in-memory profile (so each page holds its own login and nothing survives the run), the
// cookie jar that follows that profile, the load progress bar and the tip line texts. Every
// link, new-window ones included, opens in the page's own view. The subclass lays the view
// and the bar out and connects the view's loadFinished to its own handler.
class CTabPage : public QWidget
{
    Q_OBJECT

public:
    explicit CTabPage(QWidget *parent = nullptr);

    QWebEngineView *webView() const { return m_webView; }
    MyCookieJar *cookieJar() const { return m_cookieJar; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QWebEngineProfile *profile() const { return m_profile; }

    // The toolbar's tip line; not owned. Without one, only the bar shows the progress.
    void setTipLabel(QLabel *label) { m_tipLabel = label; }
    QLabel *tipLabel() const { return m_tipLabel; }

public slots:
    void slotOpenUrl(const QUrl &url);
    void slotUrlProgress(int value);
    // Keeps the certificate check in force: the reply fails like any other failed request.
    void sslErrorHandler(const QWebEngineCertificateError &error);

private:
    QWebEngineView *m_webView = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    MyCookieJar *m_cookieJar = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_tipLabel = nullptr;
};
