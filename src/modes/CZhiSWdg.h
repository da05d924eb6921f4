#pragma once

#include "CJournal.h"
#include "CTabPage.h"

#include <QString>
#include <QTimer>
#include <QUrl>

class CClickRequest;
class CRunControl;
class CSpeciesWdg;
class CWebFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The random automatic trial page: after the user has picked categories and logged in, it
// opens list pages of randomly drawn picked categories, clicks their items one after another
// at the calibrated grid positions and applies for every open item. Every load of its view
// decides the next step; between loads it waits for the click driver or the browser, each
// with a deadline. The walk runs unattended, so every state has a way forward: a page that
// fails or is neither list nor item is loaded again a few times and then passed over, a lost
// login is renewed and the walk goes on at its list page, and an end or stop of the walk is
// told on the tip line and by a desktop notification. The user stops, pauses and resumes it
// (also with a global key); it pauses itself when the screen is lost to it. Every item it
// deals with is an entry of the walk's run in the journal.
class CZhiSWdg : public CTabPage
{
    Q_OBJECT

public:
    explicit CZhiSWdg(QWidget *parent = nullptr);

    // What a loaded page means for the walk; the tests run in this order, the first decides.
    enum class PageCase
    {
        WalkStart,
        ListPage,
        MemberTask,
        OpenItem,
        ClosedItem,
        AppliedItem,
        Other
    };
    // startRequested: a start waits for the login; applying: an answer is being applied.
    static PageCase pageCase(const QString &html, bool startRequested, bool applying);

    // Where the clicks on a list page go: clicks made so far and the next position.
    struct ClickGrid
    {
        int clickNum = 0;
        int x = 0;
        int y = 0;
    };
    // One arrival on a list page: moves the grid to this arrival's item, (x, y) being the
    // first item, w the step to the second column and h the step to the next row. True when
    // the page's six items are done: the grid is back at the first item and the next list
    // page is due.
    static bool advanceGrid(ClickGrid &grid, int x, int y, int w, int h);
    // The items a list page holds: its item links, in the order the grid clicks them.
    static int listItemCount(const QString &html);

    // What the main window hands over (the tip line and the front-window check through the
    // base).
    void setCountLabel(QLabel *label) { m_countLabel = label; }

    // The walk's state, for the window and for tests.
    bool isWalking() const { return m_isWalking; }
    // A walk is starting or walking, and has not ended, stopped or paused.
    bool walkRunning() const;
    CRunControl *runControl() const { return m_run; }
    // A click request waits for the click driver's answer.
    bool clickPending() const;
    // The window shows another page: a running walk pauses, since its clicks would land there.
    void pageHidden();
    QPushButton *pauseButton() const { return m_pauseButton; }
    bool isStartRequested() const { return m_startRequested; }
    const ClickGrid &clickGrid() const { return m_grid; }
    const QUrl &listUrl() const { return m_listUrl; }
    const QString &curSpecies() const { return m_curSpecies; }
    QPushButton *startButton() const { return m_startButton; }
    CSpeciesWdg *speciesPicker() const { return m_picker; }

    // The drawn picked category's next list page; the category's whole text goes to entry.
    // Needs at least one picked category.
    QString nextListUrl(QString &entry);

signals:
    void sigClickPostion(int x, int y);
    void sigZhiMoveMess();
    // The user asks for the record of a run (from the notification of its end).
    void sigShowRun(qint64 runId);

public slots:
    void slotStartButton();
    void slotZhiComm();
    void slotFinishWeb(bool ok);
    void slotZhiShenQFinish(bool driverOk);
    // The click driver's report of a sequence, just before its answer.
    void slotSequenceReport(int page, const QStringList &pictures, const QString &notClicked);
    void slotInitZhiTipLabel();
    void slotShowZhiZhuPage();
    // The start button while no walk runs, the stop button while one does.
    void slotStartStopButton();
    // A stop by the user (the stop button or the global key): a click sequence under way is
    // finished and recorded first, otherwise the walk stops before its next click.
    void slotStop();
    // Pause after the current item, or resume where the walk paused.
    void slotPauseButton();

private:
    // What the walk waits for: the page it loaded or clicked for.
    enum class Expect
    {
        Login,
        ListPage,
        ItemPage
    };

    void placeClick(CWebFrame &frame, const QString &html);
    void applyItem(CWebFrame &frame, const QString &html);
    // Takes the drawn category off the picks; true when categories are left.
    bool finishSpecies();
    // The drawn category has nothing more to apply for in this walk: the walk goes on with
    // another one, or ends when none is left. onList: the walk is on the category's list page
    // (it draws the next one), not on one of its items (it goes back to the list).
    void speciesDone(bool onList);
    // A stop, a pause or a new page came while the answer was written or the front was
    // checked: the request is cancelled before anything is clicked; true when it was.
    bool cancelledBeforeClick(const CWebFrame &frame);
    // A list page could not be had: the next one is drawn after a pause that grows with each
    // failure in a row; main/pauseafter of them in a row pause the walk.
    void listPageFailed();
    // A list click opened nothing although the page holds an item there: the screen may be
    // covered. main/pauseafter of them in a row pause the walk.
    void clickOpenedNothing();
    // Draws the next list address into m_listUrl; without picked categories the walk stops
    // and the user is told to pick some.
    bool drawListUrl();
    // Back from an item to the list page, whose load clicks the next item.
    void leaveItem();
    // The login form is shown: sent again by itself, or the user is asked to log in.
    void loginPageShown();
    // A page failed or was not what the walk needs: loaded again a few times, then passed
    // over (the next list page, or back to the list for the next item) with that outcome.
    void recover(const QUrl &url, const QString &why, CJournal::Outcome outcome);
    // The category and list page the walk shows: "种类 name · 列表第N页".
    QString listPlace() const;
    void loadList(Expect expect);
    void nextListPage();
    // Ends the walk (how: "completed", "stopped", "failed"): says why on the tip line, in the
    // log and in a desktop notification, with the walk's counts.
    void stopWalk(const QString &how, const QString &why);
    // The walk holds where it is if a pause is due; true when it did.
    bool pauseIfDue();
    // An entry of the walk's run, for an item of the category drawn now unless another is
    // named.
    void record(CJournal::Outcome outcome, const QString &title, const QString &url,
                const QString &reason, const QStringList &pictures = QStringList(),
                const QString &species = QString());
    void updateButtons();

    bool m_isWalking = false;
    ClickGrid m_grid;
    // The grid before the click that opened the item shown: a pause that cancels the item's
    // request goes on at the same place.
    ClickGrid m_gridOfItem;
    // List pages passed over in a row for failing to load; list clicks in a row that opened
    // nothing.
    int m_listFailRow = 0;
    int m_emptyClickRow = 0;
    // The wait before the next list page after a failed one.
    QTimer m_listBackoff;
    QString m_itemTitle;
    QUrl m_shenUrl;
    bool m_startRequested = false;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QString m_curSpecies;
    // Where the walk is, its counts and its time, while it is active.
    QLabel *m_statusLine = nullptr;
    QUrl m_listUrl;
    QString m_question;
    QString m_answer;
    QVBoxLayout *m_mainLayout = nullptr;
    CSpeciesWdg *m_picker = nullptr;
    CClickRequest *m_request = nullptr;
    Expect m_expect = Expect::Login;
    // The page being tried again and how often it has been.
    // Login forms sent since the last login succeeded.
    int m_loginAttempts = 0;
    // The walk lost its login; after the next one it goes on at its list page.
    bool m_relogin = false;
    // The answer of the item open now is being looked up: a stop meanwhile ends its entry.
    bool m_lookingUp = false;
    // The category of the item whose click sequence runs.
    QString m_requestSpecies;
    // The walk as the user controls it; its journal run. Nobody moves the mouse in the night:
    // it keeps the screen awake while the walk runs.
    CRunControl *m_run = nullptr;
};
