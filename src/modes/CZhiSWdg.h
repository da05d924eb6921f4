#pragma once

#include "CScreenAwakeHold.h"
#include "CTabPage.h"

#include <QString>
#include <QUrl>

class CClickRequest;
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
// told on the tip line and by a desktop notification.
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

    // What the main window hands over (the tip line and the front-window check through the
    // base).
    void setCountLabel(QLabel *label) { m_countLabel = label; }

    // The walk's state, for the window and for tests.
    bool isWalking() const { return m_isWalking; }
    // A walk is starting or walking, and has not ended or stopped.
    bool walkRunning() const;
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

public slots:
    void slotStartButton();
    void slotZhiComm();
    void slotFinishWeb(bool ok);
    void slotZhiShenQFinish(bool driverOk);
    void slotInitZhiTipLabel();
    void slotShowZhiZhuPage();

private:
    // What the walk waits for: the page it loaded or clicked for.
    enum class Expect
    {
        Login,
        ListPage,
        ItemPage
    };

    void placeClick(CWebFrame &frame);
    void applyItem(CWebFrame &frame, const QString &html);
    // Takes the drawn category off the picks; true when categories are left.
    bool finishSpecies();
    // Draws the next list address into m_listUrl; without picked categories the walk stops
    // and the user is told to pick some.
    bool drawListUrl();
    // Back from an item to the list page, whose load clicks the next item.
    void leaveItem();
    // The login form is shown: sent again by itself, or the user is asked to log in.
    void loginPageShown();
    // A page failed or was not what the walk needs: loaded again a few times, then passed
    // over (the next list page, or back to the list for the next item).
    void recover(const QUrl &url, const QString &why);
    void loadList(Expect expect);
    void nextListPage();
    // Ends the walk: says why on the tip line, in the log and in a desktop notification.
    void stopWalk(const QString &why);
    void showTip(const QString &html);

    bool m_isWalking = false;
    ClickGrid m_grid;
    QString m_itemTitle;
    QUrl m_shenUrl;
    bool m_startRequested = false;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_startButton = nullptr;
    QString m_curSpecies;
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
    // The walk ended or stopped; a new start clears it.
    bool m_stopped = false;
    // Nobody moves the mouse in the night: the screen must not blank or lock under the walk.
    CScreenAwakeHold m_awake{QStringLiteral("随机试用进行中")};
};
