#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

class MyCookieJar;
class QLabel;
class QProgressBar;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

// The common base of the two trial pages: the page's own browser view with a private,
// in-memory profile (so each page holds its own login and nothing survives the run), the
// cookie jar that follows that profile, the load progress bar and the tip line texts. Every
// link the user follows, new-window ones included, opens in the page's own view; windows a
// page's script opens are refused. The subclass lays the view and the bar out and connects
// the view's loadFinished to its own handler; runs without a user watching also follow
// loadFailed and expect their loads to end in time.
class CTabPage : public QWidget
{
    Q_OBJECT

public:
    // Whether the program may ask the click driver for clicks now: they land at fixed screen
    // positions, so the main window (with that title) must be in front. The window layer
    // provides it; it may write the tip line.
    using FrontWindowCheck =
        std::function<bool(const QString &mainTitle, QLabel *tipLabel, QWidget *mainWindow)>;

    explicit CTabPage(QWidget *parent = nullptr);

    // The tip line's text while no click positions are stored for this desktop: where to
    // teach them. It stands where a finished load would only say so.
    static QString teachInvitation();

    void setFrontWindowCheck(QWidget *mainWindow, const QString &mainTitle, FrontWindowCheck check);

    QWebEngineView *webView() const { return m_webView; }
    MyCookieJar *cookieJar() const { return m_cookieJar; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QWebEngineProfile *profile() const { return m_profile; }

    // The toolbar's tip line; not owned. Without one, only the bar shows the progress.
    void setTipLabel(QLabel *label) { m_tipLabel = label; }
    QLabel *tipLabel() const { return m_tipLabel; }
    // Sets the tip line, keeping a refused write of the records in sight.
    void showTip(const QString &html);

signals:
    // A load of the view failed (not a load stopped or replaced on purpose), or an expected
    // load did not end within the page deadline: the address it was for, empty when no load
    // had begun at all (a click that opened nothing).
    void loadFailed(const QUrl &url);

public slots:
    void slotOpenUrl(const QUrl &url);
    void slotUrlProgress(int value);
    // Keeps the certificate check in force: the reply fails like any other failed request.
    void sslErrorHandler(const QWebEngineCertificateError &error);

protected:
    // Runs the front-window check; a page without one may click at once.
    bool frontWindowReady();
    // The page waits for a load of its view (one it asked for, or a click's) to end within the
    // page deadline; when none ends in time, loadFailed comes. Every finished load ends the
    // wait, before the subclass's handler runs.
    void expectLoad();
    void stopExpectingLoad();
    // Loads the address again after a failed or unexpected page, saying why on the tip line
    // and in the log, while main/retries attempts are left for it; false when they are used
    // up (the address is forgotten then, to be passed over) or there is no address.
    bool loadAgain(const QUrl &url, const QString &why);
    // A page that went on no longer needs its address loaded again.
    void forgetRetries();

private:
    void followLoading(const QWebEngineLoadingInfo &info);

    QWebEngineView *m_webView = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    MyCookieJar *m_cookieJar = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_tipLabel = nullptr;
    QWidget *m_mainWindow = nullptr;
    QString m_mainTitle;
    FrontWindowCheck m_frontWindowCheck;
    QTimer m_loadDeadline;
    bool m_loading = false;
    QUrl m_loadingUrl;
    QUrl m_retryUrl;
    int m_retries = 0;
};
