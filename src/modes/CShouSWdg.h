#pragma once

#include "CJournal.h"
#include "CTabPage.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CClickRequest;
class CRunControl;
class CWebFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The manual trial page: the user browses the trial centre; every item page open for
// application gets its answer looked up, and the answer button (F2) writes it in and lets the
// click driver apply, once per request. Also replays a list of item addresses for the
// multi-account mode; the replay runs unattended, so a failed page is loaded again a few
// times and then passed over, a lost login is renewed, and its end is told on the tip line
// and by a desktop notification. While it replays, the user stops, pauses and resumes it
// (also with a global key), and it pauses itself when the screen is lost to it. Every item
// the replay or F2 deals with is an entry in the journal.
class CShouSWdg : public CTabPage
{
    Q_OBJECT

public:
    explicit CShouSWdg(QWidget *parent = nullptr);
    ~CShouSWdg() override;

    // What the main window hands over once it has built the page.
    void setMainWindow(QWidget *mainWindow, const QString &mainTitle, QLabel *countLabel,
                       QLabel *tipLabel, FrontWindowCheck frontWindowCheck);

    // An address typed into the find dialog counts as one when it holds any of these marks.
    static bool isAddressText(const QString &text);
    // The address the find dialog loads for an address text.
    static QString completeAddress(const QString &text);

    QPushButton *answerButton() const { return m_answerButton; }
    QPushButton *findButton() const { return m_findButton; }
    QLineEdit *findEdit() const { return m_findEdit; }
    QString homeUrl() const { return m_homeUrl; }
    QString answer() const { return m_answer; }
    QString question() const { return m_question; }
    QString title() const { return m_title; }
    // The item page the answer was found for.
    QUrl itemUrl() const { return m_shenUrl; }
    // Teaching presses an item's own buttons: an application the shop took then is recorded
    // as F2's would be, and the item is not offered for F2 again.
    void recordTaughtApplication(const QString &title, const QUrl &item);
    bool isSync() const { return m_isSync; }
    QStringList urlList() const { return m_urlList; }
    CRunControl *runControl() const { return m_run; }
    // A replay is starting or replaying, and has not ended or paused.
    bool replayRunning() const;
    // A click request waits for the click driver's answer.
    bool clickPending() const;
    // The window shows another page: a running replay pauses, since its clicks would land
    // there.
    void pageHidden();
    QPushButton *stopButton() const { return m_stopButton; }
    QPushButton *tryButton() const { return m_tryButton; }
    // New click positions were saved: the next application by F2 (or the "试一次" button) is
    // their try, and says how it went.
    void offerTryOnce();
    // The shop's addresses were changed: a page not logged in yet goes to the new login page.
    void addressesChanged();
    QPushButton *pauseButton() const { return m_pauseButton; }

signals:
    void sigShouMoveMess();
    // A click sequence failed: the positions missed the page's buttons, so the window shows
    // the settings where they are set.
    void sigClickPositionsMissed();
    // The user asks for the record of a run (from the notification of its end).
    void sigShowRun(qint64 runId);

public slots:
    void slotShouShenQFinish(bool driverOk);
    // The click driver's report of a sequence, just before its answer.
    void slotSequenceReport(int page, const QStringList &pictures, const QString &notClicked);
    void slotFinishWeb(bool isFinish);
    void slotAnswerButton();
    // The answer button or F2 pressed by the user: applies when the page shown can be applied
    // for and the click positions of this screen are taught, and otherwise says why not.
    void slotApplyPressed();
    void slotFindKeyButton();
    void slotStartFind();
    void slotShouReceiveUrlList(const QStringList &urllist);
    // A stop of the replay by the user (the stop button or the global key): a click sequence
    // under way is finished and recorded first, otherwise the replay stops before its next
    // click.
    void slotStopReplay();
    // Pause after the current address, or resume with the next one.
    void slotPauseButton();

private:
    // Passes the current replay address on and loads the next one, if any; the end of the
    // list ends the replay.
    void nextSyncUrl();
    void loadSyncUrl();
    // The replay's page failed or was not an item: loaded again a few times, then passed over
    // with that outcome.
    void retrySyncUrl(const QUrl &url, const QString &why, CJournal::Outcome outcome);
    // The login form is shown during a replay: sent again by itself, or the replay stops.
    void loginPageShown();
    // Ends the replay (how: "completed", "stopped", "failed"): says on the tip line, in the
    // log and in a desktop notification why, with the replay's counts.
    void stopReplay(const QString &how, const QString &why);
    // An entry for an item of the replay, or of F2 without one.
    // The application whose clicks are asked for now (the replay's, or F2's without a run),
    // and its outcome.
    int beginApplication(bool replay);
    void complete(bool replay, int application, CJournal::Outcome outcome, const QString &reason,
                  const QStringList &pictures, bool last);
    void record(bool replay, CJournal::Outcome outcome, const QString &title, const QString &url,
                const QString &reason, const QStringList &pictures = QStringList());
    // A stop, a pause or a new page came while the answer was written or the front was
    // checked: the request is cancelled before anything is clicked; true when it was.
    bool cancelledBeforeClick(const CWebFrame &frame);
    // Sends the user to the click positions after a missed click sequence.
    void showClickSettings();
    // Why the user's F2 cannot apply now, on the tip line and in the log.
    void tellNotApplicable(const QString &why);

    bool m_lastSuccess = false;
    QLabel *m_countLabel = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QString m_homeUrl;
    // A login was seen: the home address is the trial home.
    bool m_loggedIn = false;
    QUrl m_shenUrl;
    QStringList m_urlList;
    QString m_curUrl;
    bool m_isSync = false;
    // A click sequence of the running replay missed.
    bool m_replayMissed = false;
    QString m_title;
    // Shared, so that a load handler still waiting inside a lookup keeps its own frame
    // while a later load replaces this one.
    std::shared_ptr<CWebFrame> m_frame;
    QString m_question;
    QString m_answer;
    QPushButton *m_answerButton = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_returnButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    // Shown from the saving of new positions until their first application.
    QPushButton *m_tryButton = nullptr;
    // Where a replay is, its counts and its time, while it is active.
    QLabel *m_statusLine = nullptr;
    bool m_tryOnce = false;
    CClickRequest *m_request = nullptr;
    // The click sequence under way is the replay's (not F2's).
    bool m_requestForReplay = false;
    // The item shown has its answer: the answer button may apply for it.
    bool m_answerReady = false;
    // Why the page shown cannot be applied for, as F2 tells it; empty when it can.
    QString m_notApplicable;
    // The replay address being tried again and how often it has been.
    // Login forms sent during the replay since the last login succeeded.
    int m_loginAttempts = 0;
    // The replay as the user controls it; its journal run. Nobody moves the mouse in the
    // night: it keeps the screen awake while the replay runs.
    CRunControl *m_run = nullptr;
};
