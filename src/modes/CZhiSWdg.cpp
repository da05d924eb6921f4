#include "CZhiSWdg.h"

#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CClickRequest.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CItemRecorder.h"
#include "CLocalWait.h"
#include "CLogin.h"
#include "CMouseMove.h"
#include "CNotifier.h"
#include "CPageReader.h"
#include "CRunControl.h"
#include "CSpeciesTree.h"
#include "CSpeciesWdg.h"
#include "CSubmission.h"
#include "CWebFrame.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
const QString kButtonStyle =
    QStringLiteral("QPushButton{border-radius:5px; background:rgb(110, 190, 10); color:white;}"
                   "QPushButton:hover{background:rgb(140, 220, 35);}");
const QString kProgressStyle =
    QStringLiteral("QProgressBar {border: 2px solid grey;border-radius: 5px;text-align: center;} "
                   "QProgressBar::chunk {background-color: #05B8CC;width: 20px;}");
const QString kNotice = QStringLiteral(
    "<font color='red' ><B>注意:初次使用自动试用，右边滚动条请不要拖动，并且需要设置些参数，"
    "请点击软件上方功能设置按钮---随机试用设置文档按钮</B></font>");
const QString kPickFirstText = QStringLiteral("请先点击开始自动试用按钮，选择试用的商品种类");
const QString kPickFirst = QStringLiteral("<font size=5 color=white>%1</font>").arg(kPickFirstText);
const QString kNoneLeftText = QStringLiteral("所选择的试用已经全部申请结束");
const QString kNoneLeft = QStringLiteral("<font color=red size=10>%1</font>").arg(kNoneLeftText);
const QString kNotFound = QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条");
const QString kStartText = QStringLiteral("开始自动试用");
const QString kNotListOrItem = QStringLiteral("页面既不是列表页也不是商品页");
const QString kItemLink = QStringLiteral("class=\"J_ItemLink\"");
// The longest wait before the next list page after failed ones.
constexpr int kMaxListBackoffMs = 60000;

const QString kMemberPage = QStringLiteral("我的收货地址");
const QString kListMarkers[] = {QStringLiteral("正在进行"), QStringLiteral("近期预告"),
                                QStringLiteral("试用报告")};
const QString kTaskLink = QStringLiteral("做任务赚金币</a>");
const QString kTaskRank = QStringLiteral("user-grow-rank\">你打败了");
const QString kClosedItem[] = {QStringLiteral("人获得该试用品"),
                               QStringLiteral("申请已结束，名单审核中")};

void logValue(const QString &label, const QString &value)
{
    qDebug().noquote() << label << value;
}

void logValue(const QString &label, int value)
{
    qDebug().noquote() << label << value;
}

// A category by its name, as the picker shows it.
QString categoryName(const QString &species)
{
    return species.section(QLatin1Char('&'), 0, 0);
}

// The list page settles (scroll painted, GUI idle) for two click pauses before the click.
unsigned long listSettleMs()
{
    return 2UL * unsigned(CMouseMove::pauseMs());
}
} // namespace

CZhiSWdg::CZhiSWdg(QWidget *parent) : CTabPage(parent)
{
    QWebEngineView *view = webView();
    connect(view, &QWebEngineView::loadFinished, this, &CZhiSWdg::slotFinishWeb);
    // Links open in this view by themselves; the log names every one that is followed.
    connect(view->page(), &QWebEnginePage::navigationRequested, this,
            [](QWebEngineNavigationRequest &request) {
                if (request.navigationType() == QWebEngineNavigationRequest::LinkClickedNavigation)
                    logValue(QStringLiteral("url*******"), request.url().toString());
            });

    auto *topRow = new QHBoxLayout;
    auto *notice = new QLabel(kNotice, this);
    topRow->addWidget(notice, 0, Qt::AlignLeft);

    m_startButton = new QPushButton(kStartText, this);
    const QPixmap icon(QStringLiteral(":/image/content/answer.png"));
    m_startButton->setIcon(icon);
    m_startButton->setIconSize(icon.size());
    m_startButton->setFixedSize(180, 34);
    m_startButton->setStyleSheet(kButtonStyle);
    connect(m_startButton, &QPushButton::clicked, this, &CZhiSWdg::slotStartStopButton);
    topRow->addWidget(m_startButton, 0, Qt::AlignCenter);
    m_pauseButton = new QPushButton(this);
    m_pauseButton->setFixedSize(120, 34);
    m_pauseButton->setStyleSheet(kButtonStyle);
    connect(m_pauseButton, &QPushButton::clicked, this, &CZhiSWdg::slotPauseButton);
    topRow->addWidget(m_pauseButton, 0, Qt::AlignCenter);
    m_statusLine = new QLabel(this);
    topRow->addWidget(m_statusLine, 1);

    progressBar()->setStyleSheet(kProgressStyle);

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->addLayout(topRow);
    m_mainLayout->addWidget(view, 1);
    m_mainLayout->addWidget(progressBar());
    setLayout(m_mainLayout);

    m_grid = {0, CAppState::ms_zhi_x, CAppState::ms_zhi_y};

    m_run = new CRunControl(CJournal::Page::Random, QStringLiteral("随机试用"), this);
    connect(m_run, &CRunControl::stateChanged, this, &CZhiSWdg::updateButtons);
    m_run->setStatusLabel(m_statusLine);
    connect(m_run, &CRunControl::stopKeyPressed, this, &CZhiSWdg::slotStop);
    connect(m_run, &CRunControl::showRun, this, &CZhiSWdg::sigShowRun);
    updateButtons();

    m_request = new CClickRequest(this);
    // The run's buttons and tip line change with its state, inside what the driver watches.
    connect(m_run, &CRunControl::stateChanged, m_request, &CClickRequest::programChangedScreen);
    connect(m_request, &CClickRequest::overdue, this, [this] {
        const QString why = QStringLiteral("等待点击结果超时,继续下一个商品");
        showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
        // A late answer replaces this outcome when it comes.
        m_run->complete(m_request->application(), CJournal::Outcome::ResultNeverShown, why, {},
                        false);
        if (m_run->state() == CRunControl::State::Stopping)
            stopWalk(QStringLiteral("stopped"), QStringLiteral("用户停止了随机试用"));
        else if (walkRunning())
            leaveItem();
    });
    connect(this, &CTabPage::loadFailed, this, [this](const QUrl &url) {
        recover(url, QStringLiteral("页面加载失败"), CJournal::Outcome::LoadFailed);
    });
    // The count line follows the walk's items as they are recorded: an item counts once, by
    // its last outcome.
    connect(CItemRecorder::instance(), &CItemRecorder::recorded, this,
            [this](const CItemRecorder::Change &change) {
                if (change.entry.page != CJournal::Page::Random)
                    return;
                CSubmission::followDay();
                CAppState::ms_zhiSuccessCount += change.successDelta();
                CAppState::ms_zhiFailCount += change.failureDelta();
                CSubmission::showCounts(false, true, CAppState::ms_zhiSuccessCount,
                                        CAppState::ms_zhiFailCount, m_countLabel, nullptr);
            });
    m_listBackoff.setSingleShot(true);
    connect(&m_listBackoff, &QTimer::timeout, this, [this] {
        if (walkRunning() && !pauseIfDue())
            nextListPage();
    });
}

bool CZhiSWdg::walkRunning() const
{
    return m_run->goesOn();
}

bool CZhiSWdg::clickPending() const
{
    return m_request->isPending();
}

void CZhiSWdg::pageHidden()
{
    if (m_run->state() != CRunControl::State::Running)
        return;
    qDebug().noquote() << QStringLiteral("随机自动试用页面不在前,暂停随机试用");
    m_run->pauseFor(QStringLiteral("随机自动试用页面不在前"));
    // Waiting to draw its next list page, the walk holds at once; otherwise the page or the
    // answer it waits for holds it.
    if (m_listBackoff.isActive())
        pauseIfDue();
}

void CZhiSWdg::updateButtons()
{
    m_run->showOn(m_startButton, m_pauseButton, kStartText);
}

void CZhiSWdg::record(CJournal::Outcome outcome, const QString &title, const QString &url,
                      const QString &reason, const QStringList &pictures, const QString &species)
{
    m_run->record(outcome, title, url, reason,
                  categoryName(species.isNull() ? m_curSpecies : species), pictures);
}

CZhiSWdg::PageCase CZhiSWdg::pageCase(const QString &html, bool startRequested, bool applying)
{
    if (startRequested && html.contains(kMemberPage))
        return PageCase::WalkStart;
    if (html.contains(kListMarkers[0]) && html.contains(kListMarkers[1]) &&
        html.contains(kListMarkers[2]))
        return PageCase::ListPage;
    if (html.contains(kTaskLink) && html.contains(kTaskRank))
        return PageCase::MemberTask;
    if (!applying && CPageReader::invitesApplication(html))
        return PageCase::OpenItem;
    if (html.contains(kClosedItem[0]) || html.contains(kClosedItem[1]))
        return PageCase::ClosedItem;
    if (CPageReader::hasOwnApplication(html))
        return PageCase::AppliedItem;
    return PageCase::Other;
}

int CZhiSWdg::listItemCount(const QString &html)
{
    return int(html.count(kItemLink));
}

bool CZhiSWdg::advanceGrid(ClickGrid &grid, int x, int y, int w, int h)
{
    const int c = grid.clickNum;
    if (c != 0) {
        if (c % 2 == 0) {
            grid.x = x;
            grid.y += h;
        } else {
            grid.x += w;
        }
    }
    grid.clickNum = c + 1;
    if (grid.clickNum <= 6)
        return false;
    grid = {0, x, y};
    return true;
}

QString CZhiSWdg::nextListUrl(QString &entry)
{
    return CSpeciesTree::nextListUrl(CAppState::ms_pickedIds, CAppState::ms_drawnIds,
                                     CAppState::ms_listUrl, entry);
}

bool CZhiSWdg::drawListUrl()
{
    if (CAppState::ms_pickedIds.isEmpty()) {
        stopWalk(QStringLiteral("failed"), kPickFirstText);
        return false;
    }
    m_listUrl = QUrl(nextListUrl(m_curSpecies));
    return true;
}

void CZhiSWdg::stopWalk(const QString &how, const QString &why)
{
    m_startRequested = false;
    m_relogin = false;
    m_listBackoff.stop();
    stopExpectingLoad();
    qDebug().noquote() << QStringLiteral("随机试用停止:") + why;
    m_run->end(how, why);
}

bool CZhiSWdg::pauseIfDue()
{
    if (m_run->state() != CRunControl::State::Pausing)
        return false;
    m_answer.clear();
    m_expect = Expect::ListPage;
    m_listBackoff.stop();
    stopExpectingLoad();
    m_run->paused();
    return true;
}

void CZhiSWdg::slotStartStopButton()
{
    if (m_run->isActive())
        slotStop();
    else
        slotStartButton();
}

void CZhiSWdg::slotStop()
{
    if (!m_run->isActive() || m_run->state() == CRunControl::State::Stopping)
        return;
    qDebug().noquote() << QStringLiteral("用户停止随机试用");
    // Never a false record: the sequence under way is answered and recorded, then the walk
    // ends (slotZhiShenQFinish).
    if (m_request->isPending() && !m_request->isOverdue()) {
        m_run->requestStop();
        showTip(QStringLiteral("<font size=5 color=white>正在停止,等待当前申请的结果...</font>"));
        return;
    }
    // The item being looked up is never clicked now.
    if (m_lookingUp)
        record(CJournal::Outcome::StoppedByUser, m_itemTitle, m_shenUrl.toString(),
               QStringLiteral("用户停止,未申请"));
    stopWalk(QStringLiteral("stopped"), QStringLiteral("用户停止了随机试用"));
}

void CZhiSWdg::slotPauseButton()
{
    if (m_run->state() == CRunControl::State::Running) {
        qDebug().noquote() << QStringLiteral("用户暂停随机试用");
        m_run->requestPause();
        showTip(QStringLiteral("<font size=5 color=white>当前商品完成后暂停...</font>"));
        return;
    }
    if (m_run->state() != CRunControl::State::Paused)
        return;
    // On at the same category, list page and grid place: the list page's load places the
    // next click.
    m_run->resume();
    forgetRetries();
    m_listFailRow = 0;
    m_emptyClickRow = 0;
    loadList(Expect::ListPage);
}

QString CZhiSWdg::listPlace() const
{
    return QStringLiteral("种类 %1 · 列表第%2页")
        .arg(m_curSpecies.section(QLatin1Char('&'), 0, 0))
        .arg(CSpeciesTree::drawnPage(CAppState::ms_drawnIds, m_curSpecies));
}

void CZhiSWdg::loadList(Expect expect)
{
    if (expect == Expect::ListPage)
        m_run->setPlace(listPlace());
    m_expect = expect;
    webView()->load(m_listUrl);
    expectLoad();
}

void CZhiSWdg::nextListPage()
{
    // A new list page starts at its first item.
    m_grid = {0, CAppState::ms_zhi_x, CAppState::ms_zhi_y};
    if (drawListUrl())
        loadList(Expect::ListPage);
}

void CZhiSWdg::recover(const QUrl &url, const QString &why, CJournal::Outcome outcome)
{
    // While the click driver works on the item, nothing may move the page under it.
    if (!walkRunning() || (m_request->isPending() && !m_request->isOverdue()))
        return;
    if (loadAgain(url, why))
        return;
    logValue(why + QStringLiteral(",跳过:"), url.toString());
    showTip(QStringLiteral("<font size=5 color=white>%1,继续下一个...</font>").arg(why));
    if (m_expect != Expect::Login && !url.isEmpty())
        record(outcome, QString(), url.toString(), why);
    switch (m_expect) {
    case Expect::Login:
        if (!pauseIfDue())
            stopWalk(QStringLiteral("failed"), why + QStringLiteral(",无法登录,随机试用已停止"));
        return;
    case Expect::ListPage:
        listPageFailed();
        return;
    case Expect::ItemPage:
        // Only places that hold an item are clicked: a click that opened nothing did not reach
        // the page.
        if (url.isEmpty())
            clickOpenedNothing();
        else if (!pauseIfDue())
            loadList(Expect::ListPage);
        return;
    }
}

void CZhiSWdg::listPageFailed()
{
    // Its items were never seen: the category's next draw asks for the same page.
    CSpeciesTree::undrawListPage(CAppState::ms_drawnIds, m_curSpecies);
    const int limit = CAppState::ms_pauseAfter;
    if (++m_listFailRow >= limit)
        m_run->pauseFor(QStringLiteral("连续%1个列表页无法加载").arg(limit));
    if (pauseIfDue())
        return;
    // A shop that cannot be reached is asked again after a wait that doubles with each list
    // page in a row it failed.
    m_expect = Expect::ListPage;
    m_listBackoff.start(qMin(kMaxListBackoffMs, CMouseMove::pauseMs() << qMin(m_listFailRow, 6)));
}

void CZhiSWdg::clickOpenedNothing()
{
    const QString why = QStringLiteral("点击列表页的商品没有打开商品页");
    logValue(why + QLatin1Char(':'), m_listUrl.toString());
    record(CJournal::Outcome::Skipped, QString(), m_listUrl.toString(), why);
    const int limit = CAppState::ms_pauseAfter;
    if (++m_emptyClickRow >= limit)
        m_run->pauseFor(
            QStringLiteral("连续%1次点击列表页的商品没有打开商品页,屏幕可能被锁定或遮挡")
                .arg(limit));
    // The same place again: a screen that comes back loses no item.
    m_grid = m_gridOfItem;
    if (!pauseIfDue())
        loadList(Expect::ListPage);
}

void CZhiSWdg::loginPageShown()
{
    if (!walkRunning())
        return;
    if (m_isWalking && !m_startRequested && !m_relogin) {
        m_relogin = true;
        const QString why = QStringLiteral("登录已失效,重新登录后继续随机试用");
        qDebug().noquote() << why;
        record(CJournal::Outcome::LoginLost, QString(), m_listUrl.toString(), why);
    }
    if (CAppState::ms_autoLogin != 1) {
        // Only the user can log in; the walk goes on after that.
        stopExpectingLoad();
        showTip(QStringLiteral("<font size=5 color=white>请登录淘宝,登录后随机试用继续</font>"));
        if (m_relogin)
            CNotifier::notify(CAppState::ms_title,
                              QStringLiteral("登录已失效,请登录淘宝,登录后随机试用继续"));
        return;
    }
    if (++m_loginAttempts > CAppState::ms_retries + 1) {
        stopWalk(QStringLiteral("failed"),
                 QStringLiteral("自动登录失败,请检查账号和密码,随机试用已停止"));
        return;
    }
    // The form was sent: the member page, or the form again, comes next.
    m_expect = Expect::Login;
    showTip(QStringLiteral("<font size=5>正在登录淘宝...</font>"));
    expectLoad();
}

void CZhiSWdg::slotStartButton()
{
    qDebug().noquote() << QStringLiteral("点击自动试用开始按钮");
    // One picker at a time: a second one confirmed later would start the walk again.
    if (m_picker && m_picker->isVisible()) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    if (m_picker)
        m_picker->deleteLater();
    m_picker = new CSpeciesWdg(this);
    m_picker->setWindowTitle(QStringLiteral("自动试用商品种类"));
    connect(m_picker, &CSpeciesWdg::sigZiComm, this, &CZhiSWdg::slotZhiComm);
    m_picker->show();
    // Centred where the program is: on a desktop of several monitors the primary's size says
    // nothing of where the program's own monitor lies.
    if (const QScreen *screen = window()->screen()) {
        QRect frame = m_picker->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_picker->move(frame.topLeft());
    }
}

void CZhiSWdg::slotZhiComm()
{
    // Without picked categories there is nothing to walk: the user is told and nothing starts.
    if (CAppState::ms_pickedIds.isEmpty()) {
        showTip(kPickFirst);
        return;
    }
    // The answer of an earlier request belongs to the walk that asked for it: a new walk waits
    // for it.
    if (m_request->isPending()) {
        showTip(QStringLiteral("<font size=5 color=white>上一次申请的结果还没有返回,"
                               "请稍后再开始随机试用</font>"));
        return;
    }
    // A picker confirmed while a walk runs starts it anew.
    if (m_run->isActive())
        stopWalk(QStringLiteral("stopped"), QStringLiteral("重新开始随机试用"));
    // A new walk, not a resumed one: the categories picked now, none drawn yet, the first
    // place of the first list page.
    CAppState::ms_drawnIds.clear();
    m_grid = {0, CAppState::ms_zhi_x, CAppState::ms_zhi_y};
    m_gridOfItem = m_grid;
    m_isWalking = false;
    m_answer.clear();
    m_listFailRow = 0;
    m_emptyClickRow = 0;
    m_startRequested = true;
    m_run->begin();
    m_relogin = false;
    m_loginAttempts = 0;
    forgetRetries();
    m_listUrl = QUrl(CAppState::ms_loginUrl);
    loadList(Expect::Login);
}

void CZhiSWdg::slotFinishWeb(bool ok)
{
    // A failed load goes on through loadFailed, which tells the address it was for.
    if (!ok) {
        qDebug().noquote() << QStringLiteral("页面加载未完成退出");
        return;
    }
    if (CAppState::ms_posChanged) {
        m_grid.x = CAppState::ms_zhi_x;
        m_grid.y = CAppState::ms_zhi_y;
        CAppState::ms_posChanged = false;
    }

    // A frame per load: work begun on this page can never land on a page that replaced it.
    CWebFrame frame(webView()->page());
    const QString html = frame.toHtml();
    if (html.isEmpty() && !frame.isCurrent())
        return;
    const QString address = webView()->url().toString();
    logValue(QStringLiteral("currenturl"), address);
    // Known by what it holds: a lost session sends pages to the form with a query of its own.
    const bool loginPage = CPageReader::isLoginPage(html);
    CLogin::autoLogin(loginPage ? CAppState::ms_loginUrl : address, &frame);

    if (m_request->isPending() && !m_request->isOverdue()) {
        logValue(QStringLiteral("点击进行中,不处理此页面:"), address);
        return;
    }
    if (loginPage) {
        loginPageShown();
        return;
    }
    if (m_relogin && walkRunning() && CPageReader::isLoggedIn(html)) {
        m_relogin = false;
        m_loginAttempts = 0;
        qDebug().noquote() << QStringLiteral("重新登录成功,回到列表页继续");
        loadList(Expect::ListPage);
        return;
    }

    const PageCase page = pageCase(html, m_startRequested, !m_answer.isEmpty());
    if (page == PageCase::OpenItem || page == PageCase::ClosedItem || page == PageCase::AppliedItem)
        m_emptyClickRow = 0;
    switch (page) {
    case PageCase::WalkStart:
        m_isWalking = true;
        m_loginAttempts = 0;
        CLogin::readLoginNick(cookieJar(), webView()->url());
        m_startRequested = false;
        qDebug().noquote() << QStringLiteral("已经成功登录到淘宝");
        if (!drawListUrl())
            return;
        logValue(QStringLiteral("首页面地址:"), m_listUrl.toString());
        showTip(QStringLiteral("<font size=5>正在登陆试用首页面...</font>"));
        loadList(Expect::ListPage);
        return;
    case PageCase::ListPage:
        // A pause holds before the next click: resumed, this page's place is clicked.
        if (walkRunning() && !pauseIfDue())
            placeClick(frame, html);
        return;
    case PageCase::OpenItem:
        if (walkRunning())
            applyItem(frame, html);
        return;
    case PageCase::ClosedItem:
        if (!walkRunning())
            return;
        // The list shows the closed trials last: the category is done.
        logValue(QStringLiteral("此商品试用已结束,换下一个种类:"), address);
        record(CJournal::Outcome::TrialClosed, CPageReader::readTitle(html), address,
               QStringLiteral("试用已结束,此种类不再试用"));
        speciesDone(false);
        return;
    case PageCase::AppliedItem:
        if (!walkRunning())
            return;
        qDebug().noquote() << QStringLiteral("此页面已经提交过申请啦,因此进入下一条");
        record(CJournal::Outcome::AlreadyApplied, CPageReader::readTitle(html), address,
               QStringLiteral("此商品已经提交过申请"));
        leaveItem();
        return;
    case PageCase::MemberTask:
    case PageCase::Other:
        recover(webView()->url(), kNotListOrItem, CJournal::Outcome::Skipped);
        return;
    }
}

void CZhiSWdg::placeClick(CWebFrame &frame, const QString &html)
{
    logValue(QStringLiteral("目前首页面地址:"), m_listUrl.toString());
    // A page that went on to the next one no longer needs this one again.
    forgetRetries();
    m_listFailRow = 0;
    const int items = listItemCount(html);
    if (items == 0) {
        // A parent category, or a page past the category's last one: nothing more to draw
        // from the category in this walk.
        const QString why = QStringLiteral("列表页没有商品,此种类不再试用");
        logValue(why + QLatin1Char(':'), m_listUrl.toString());
        record(CJournal::Outcome::Skipped, QString(), m_listUrl.toString(), why);
        speciesDone(true);
        return;
    }
    const int x = CAppState::ms_zhi_x;
    const int y = CAppState::ms_zhi_y;
    const int w = CAppState::ms_zhi_w;
    const int h = CAppState::ms_zhi_h;
    logValue(QStringLiteral("ms_zhi_x"), x);
    logValue(QStringLiteral("ms_zhi_h"), h);
    logValue(QStringLiteral("ms_zhi_w"), w);
    logValue(QStringLiteral("ms_zhi_y"), y);

    m_gridOfItem = m_grid;
    // The page is done after its six places, or after its last item when it holds fewer.
    if (advanceGrid(m_grid, x, y, w, h) || m_grid.clickNum > items) {
        // The next list page's own arrival places the next click: a click sent now could land
        // on this page while it is being replaced. Without a category left to draw, the walk
        // has stopped and said why.
        nextListPage();
        return;
    }
    frame.setScrollPosition(QPoint(0, CAppState::ms_zhiScrollY));
    // The page must show its items at their place before the click driver clicks there.
    QThread::msleep(listSettleMs());
    logValue(QStringLiteral("m_clickNum"), m_grid.clickNum);
    logValue(QStringLiteral("m_clickX"), m_grid.x);
    logValue(QStringLiteral("m_clickY"), m_grid.y);
    emit sigClickPostion(m_grid.x, m_grid.y);
    m_expect = Expect::ItemPage;
    expectLoad();
}

void CZhiSWdg::applyItem(CWebFrame &frame, const QString &html)
{
    m_itemTitle.clear();
    m_shenUrl = webView()->url();
    m_itemTitle = CPageReader::readTitle(html);
    m_run->setPlace(listPlace() + QStringLiteral(" · 正在申请:") + m_itemTitle);
    logValue(QStringLiteral("m_shenUrl"), m_shenUrl.toString());
    forgetRetries();
    // One request, one application: while an earlier one still waits for its (overdue)
    // answer, no other can start.
    if (m_request->isPending()) {
        const QString why = QStringLiteral("上一次申请的结果还没有返回,跳过此商品");
        qDebug().noquote() << why;
        record(CJournal::Outcome::Skipped, m_itemTitle, m_shenUrl.toString(), why);
        leaveItem();
        return;
    }
    // The lookup has deadlines of its own.
    stopExpectingLoad();
    const CLocalWait::QuitCheck quit;
    m_lookingUp = true;
    const bool found = CAnswerFinder::findAnswer(&frame, html, m_question, m_answer, tipLabel(), 1);
    m_lookingUp = false;
    // Stopped during the lookup: the stop recorded the item.
    if (!m_run->isActive())
        return;
    if (found) {
        // Taken before the answer is written: that waits, and meanwhile nothing else may ask.
        if (!m_request->begin({m_itemTitle, m_shenUrl}))
            return;
        m_requestSpecies = m_curSpecies;
        CSubmission::writeAnswer(&frame, m_answer);
        if (cancelledBeforeClick(frame))
            return;
        if (frontWindowReady()) {
            if (cancelledBeforeClick(frame))
                return;
            m_request->setApplication(m_run->beginApplication(m_itemTitle, m_shenUrl.toString(),
                                                              categoryName(m_requestSpecies)));
            emit sigZhiMoveMess();
            return;
        }
        m_request->cancel();
        const QString why = QStringLiteral("程序窗口无法切换到最前,跳过此商品");
        qDebug().noquote() << why;
        showTip(QStringLiteral("<font size=5 color=white>程序窗口不在最前,跳过此商品</font>"));
        record(CJournal::Outcome::NotInFront, m_itemTitle, m_shenUrl.toString(), why);
        leaveItem();
        return;
    }
    // The program is closing, or a later load replaced the item during the lookup and is
    // dealt with by its own handler.
    if (quit.quitting() || !frame.isCurrent())
        return;
    qDebug().noquote() << kNotFound;
    record(CJournal::Outcome::NoAnswer, m_itemTitle, m_shenUrl.toString(),
           QStringLiteral("页面问题没有找到或者答案的网址非正常"));
    leaveItem();
}

void CZhiSWdg::leaveItem()
{
    m_answer.clear();
    const QString address = webView()->url().toString();
    logValue(QStringLiteral("urlxxxxxxxxxxx"), address);
    m_expect = Expect::ListPage;
    // A pause holds after the item; resumed, the list page is loaded again.
    if (pauseIfDue())
        return;
    if (!walkRunning()) {
        if (!address.contains(QStringLiteral("&catid=")))
            webView()->back();
        return;
    }
    // The walk's list page by its address, whose load clicks the next item: after a page
    // loaded again or a new login the history's previous entry is not that list page.
    webView()->load(m_listUrl);
    expectLoad();
}

void CZhiSWdg::slotZhiShenQFinish(bool driverOk)
{
    qDebug().noquote() << QStringLiteral("slotZhiShenQFinish");
    // The answer belongs to the item the sequence was started for, whatever is shown now.
    const std::optional<CClickRequest::Answer> answer =
        m_request->answer(driverOk, webView()->page()->profile());
    if (!answer)
        return;
    // The day's counts start anew before a new day's first result is stored; the item is
    // recorded before the texts, which show the counts that follow the record.
    CSubmission::followDay();
    if (answer->application != 0) {
        m_run->complete(answer->application, answer->outcome, answer->why, answer->pictures, true);
    } else {
        // An answer no entry was begun for stands as an entry of its own.
        record(answer->outcome, answer->item.title, answer->item.url.toString(), answer->why,
               answer->pictures, m_requestSpecies);
    }
    const QString now = CClock::now().toString(QStringLiteral("hh:mm:ss"));
    if (CJournal::isSuccess(answer->outcome)) {
        logValue(QStringLiteral("最后结束时间:"), now);
        if (CAppState::ms_config)
            CAppState::ms_config->loadConfig();
    } else {
        logValue(CJournal::outcomeName(answer->outcome), now);
    }
    // The walk ended while the answer was overdue: its end is said again, with the item's
    // last outcome.
    if (answer->overdue && !m_run->isActive()) {
        m_run->retellEnd();
        return;
    }
    if (CJournal::isSuccess(answer->outcome) || CJournal::isFailure(answer->outcome)) {
        // A miss says on the tip line that the positions are to be set again; no settings
        // dialog, which would cover the page of an unattended walk.
        CSubmission::showCounts(false, answer->ok, CAppState::ms_zhiSuccessCount,
                                CAppState::ms_zhiFailCount, m_countLabel, tipLabel());
    } else {
        // Not clicked, or not known: the positions are not to blame.
        showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(answer->why));
    }
    // After the counts, so that the item's end text does not hide the limit at once.
    if (answer->ok && CAppState::ms_zhiSuccessCount > 20)
        showTip(QStringLiteral("<font color=white size=5>淘宝试用上限已到...</font>"));
    // An overdue answer: the walk went on when its time was up.
    if (answer->overdue)
        return;
    // The stop waited for this answer.
    if (m_run->state() == CRunControl::State::Stopping) {
        stopWalk(QStringLiteral("stopped"), QStringLiteral("用户停止了随机试用"));
        return;
    }
    leaveItem();
}

void CZhiSWdg::slotSequenceReport(int page, const QStringList &pictures, const QString &notClicked)
{
    if (page == int(CAppState::ShownPage::Random))
        m_request->setReport(pictures, notClicked);
}

bool CZhiSWdg::cancelledBeforeClick(const CWebFrame &frame)
{
    const CRunControl::State state = m_run->state();
    const CRunControl::BeforeClick check = CRunControl::beforeClick(state, !frame.isCurrent());
    if (!check.cancel)
        return false;
    m_request->cancel();
    qDebug().noquote() << check.why + QLatin1Char(':') + m_shenUrl.toString();
    record(check.outcome, m_itemTitle, m_shenUrl.toString(), check.why);
    if (state == CRunControl::State::Stopping) {
        stopWalk(QStringLiteral("stopped"), QStringLiteral("用户停止了随机试用"));
    } else if (state == CRunControl::State::Pausing) {
        // Resumed, the walk clicks this item again.
        m_grid = m_gridOfItem;
        pauseIfDue();
    } else {
        leaveItem();
    }
    return true;
}

bool CZhiSWdg::finishSpecies()
{
    CAppState::ms_pickedIds.removeOne(m_curSpecies);
    const QString iniPath = CConfig::iniPathInUse();
    CConfig::removeGroup(iniPath, QStringLiteral("deid"));
    if (CAppState::ms_pickedIds.isEmpty())
        return false;
    for (int i = 0; i < CAppState::ms_pickedIds.size(); ++i)
        CConfig::setConfigValue(iniPath, QStringLiteral("deid/id%1").arg(i),
                                CAppState::ms_pickedIds.at(i));
    if (CAppState::ms_config)
        CAppState::ms_config->loadConfig();
    return true;
}

void CZhiSWdg::speciesDone(bool onList)
{
    if (!finishSpecies()) {
        stopWalk(QStringLiteral("completed"), kNoneLeftText);
        CCommonFun::showMessage(QStringLiteral("提示"), kNoneLeft, this);
        return;
    }
    if (onList)
        nextListPage();
    else
        leaveItem();
}

void CZhiSWdg::slotInitZhiTipLabel()
{
    CSubmission::followDay();
    CSubmission::showCounts(true, true, CAppState::ms_zhiSuccessCount, CAppState::ms_zhiFailCount,
                            m_countLabel, tipLabel());
    // This page's browser has its own session: the manual tab's login does not carry over.
    showTip(
        CAppState::ms_autoLogin == 1
            ? QStringLiteral("<font size=5>点击开始按钮</font>")
            : QStringLiteral("<font size=5>点击开始按钮。本页面要单独登录淘宝:没有开启自动登录时,"
                             "开始后请在本页面登录</font>"));
}

void CZhiSWdg::slotShowZhiZhuPage()
{
    CWebFrame frame(webView()->page());
    frame.load(QUrl(CAppState::ms_shouUrl));
    frame.setScrollPosition(QPoint(0, CAppState::ms_zhiScrollY));
}
