#include "CShouSWdg.h"

#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CClickRequest.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CItemRecorder.h"
#include "CLocalWait.h"
#include "CLogin.h"
#include "CPageReader.h"
#include "CRunControl.h"
#include "CSubmission.h"
#include "CWebFrame.h"
#include "MyCookieJar.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <utility>

namespace {
const QString kButtonStyle =
    QStringLiteral("QPushButton{border-radius:5px; background:rgb(110, 190, 10); color:white;}"
                   "QPushButton:hover{background:rgb(140, 220, 35);}");

QPushButton *makeButton(const QString &text, const QString &icon, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    const QPixmap pixmap(icon);
    button->setIcon(pixmap);
    button->setIconSize(pixmap.size());
    button->setFixedSize(180, 34);
    button->setStyleSheet(kButtonStyle);
    return button;
}
} // namespace

CShouSWdg::CShouSWdg(QWidget *parent) : CTabPage(parent)
{
    CAppState::ms_successCount = CAppState::ms_todaySuccess;
    CCommonFun::setMainBackground(this);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout;
    auto *buttonRow = new QHBoxLayout;

    m_answerButton = makeButton(QStringLiteral("获取答案自动试用（F2）"),
                                QStringLiteral(":/image/content/answer.png"), this);
    m_findButton = makeButton(QStringLiteral("关键字查找或网址直达"),
                              QStringLiteral(":/image/content/find.png"), this);
    m_returnButton = makeButton(QStringLiteral("返回上一页"),
                                QStringLiteral(":/image/content/return.png"), this);
    m_answerButton->setEnabled(false);
    connect(m_answerButton, &QPushButton::clicked, this, &CShouSWdg::slotApplyPressed);
    // F2 is the page's own, not the button's: a disabled button's shortcut is dead, and F2
    // where nothing can be applied for says why.
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        if (m_answerButton->isEnabled())
            m_answerButton->click();
        else
            slotApplyPressed();
    });
    connect(m_findButton, &QPushButton::clicked, this, &CShouSWdg::slotFindKeyButton);
    buttonRow->addWidget(m_findButton);
    buttonRow->addWidget(m_answerButton);
    buttonRow->addWidget(m_returnButton);
    // Shown while a replay runs.
    m_stopButton = makeButton(QString(), QStringLiteral(":/image/content/return.png"), this);
    m_pauseButton = makeButton(QString(), QStringLiteral(":/image/content/answer.png"), this);
    connect(m_stopButton, &QPushButton::clicked, this, &CShouSWdg::slotStopReplay);
    connect(m_pauseButton, &QPushButton::clicked, this, &CShouSWdg::slotPauseButton);
    buttonRow->addWidget(m_stopButton);
    buttonRow->addWidget(m_pauseButton);
    m_tryButton =
        makeButton(QStringLiteral("试一次"), QStringLiteral(":/image/content/answer.png"), this);
    m_tryButton->setToolTip(QStringLiteral("用刚保存的点击位置申请当前打开的试用商品"));
    m_tryButton->hide();
    connect(m_tryButton, &QPushButton::clicked, this, &CShouSWdg::slotApplyPressed);
    buttonRow->addWidget(m_tryButton);
    m_statusLine = new QLabel(this);
    buttonRow->addWidget(m_statusLine, 1);

    CAppState::ms_shouView = webView();
    CAppState::ms_cookieJar = cookieJar();
    connect(m_returnButton, &QPushButton::clicked, webView(), &QWebEngineView::back);
    connect(webView(), &QWebEngineView::loadFinished, this, &CShouSWdg::slotFinishWeb);

    progressBar()->setStyleSheet(
        QStringLiteral("QProgressBar {border: 2px solid grey;border-radius: 5px;text-align: "
                       "center;} QProgressBar::chunk {background-color: #05B8CC;width: 20px;}"));

    layout->addLayout(buttonRow);
    layout->addWidget(webView());
    layout->addWidget(progressBar());
    setLayout(layout);

    m_run = new CRunControl(CJournal::Page::Replay, QStringLiteral("多账户同步"), this);
    const auto showButtons = [this] { m_run->showOn(m_stopButton, m_pauseButton, QString()); };
    connect(m_run, &CRunControl::stateChanged, this, showButtons);
    m_run->setStatusLabel(m_statusLine);
    connect(m_run, &CRunControl::stopKeyPressed, this, &CShouSWdg::slotStopReplay);
    connect(m_run, &CRunControl::showRun, this, &CShouSWdg::sigShowRun);
    showButtons();

    m_request = new CClickRequest(this);
    // The run's buttons and tip line change with its state, inside what the driver watches.
    connect(m_run, &CRunControl::stateChanged, m_request, &CClickRequest::programChangedScreen);
    connect(m_request, &CClickRequest::overdue, this, [this] {
        const QString why = QStringLiteral("等待点击结果超时,未能确认申请结果");
        showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
        // A late answer replaces this outcome when it comes.
        complete(m_requestForReplay, m_request->application(), CJournal::Outcome::ResultNeverShown,
                 why, {}, false);
        // F2's deadline never moves a replay on.
        if (m_requestForReplay)
            nextSyncUrl();
    });
    connect(this, &CTabPage::loadFailed, this, [this](const QUrl &url) {
        retrySyncUrl(url, QStringLiteral("页面加载失败"), CJournal::Outcome::LoadFailed);
    });
    // The count line follows the items of F2 and of the replay as they are recorded: an item
    // counts once, by its last outcome.
    connect(CItemRecorder::instance(), &CItemRecorder::recorded, this,
            [this](const CItemRecorder::Change &change) {
                if (change.entry.page == CJournal::Page::Random)
                    return;
                CSubmission::followDay();
                CAppState::ms_successCount += change.successDelta();
                CAppState::ms_failCount += change.failureDelta();
                CSubmission::showCounts(false, true, CAppState::ms_successCount,
                                        CAppState::ms_failCount, m_countLabel, nullptr);
            });

    m_homeUrl = CAppState::ms_loginUrl;
    m_notApplicable = QStringLiteral("页面还在加载,请稍候");
    webView()->setUrl(QUrl(m_homeUrl));
}

CShouSWdg::~CShouSWdg()
{
    if (CAppState::ms_shouView == webView()) {
        CAppState::ms_shouView = nullptr;
        CAppState::ms_cookieJar = nullptr;
    }
}

void CShouSWdg::setMainWindow(QWidget *mainWindow, const QString &mainTitle, QLabel *countLabel,
                              QLabel *tipLabel, FrontWindowCheck frontWindowCheck)
{
    m_countLabel = countLabel;
    setTipLabel(tipLabel);
    setFrontWindowCheck(mainWindow, mainTitle, std::move(frontWindowCheck));
}

bool CShouSWdg::replayRunning() const
{
    return m_run->goesOn();
}

bool CShouSWdg::clickPending() const
{
    return m_request->isPending();
}

void CShouSWdg::pageHidden()
{
    if (m_run->state() != CRunControl::State::Running)
        return;
    qDebug().noquote() << QStringLiteral("手动试用页面不在前,暂停多账户同步");
    m_run->pauseFor(QStringLiteral("手动试用页面不在前"));
}

void CShouSWdg::slotFinishWeb(bool isFinish)
{
    // A failed load of a replay goes on through loadFailed, which tells the address.
    if (!isFinish) {
        qDebug().noquote() << QStringLiteral("页面加载未完成退出");
        m_notApplicable = QStringLiteral("页面没有加载完成,请重新打开试用商品");
        return;
    }
    m_answerButton->setEnabled(false);
    m_answerReady = false;
    m_notApplicable = QStringLiteral("正在读取页面,请稍候");
    m_frame = std::make_shared<CWebFrame>(webView()->page());
    // Held here too: a later load's handler replaces m_frame while this one still waits.
    const std::shared_ptr<CWebFrame> frame = m_frame;
    frame->setHorizontalScroll(100);
    const QString html = frame->toHtml();
    if (html.isEmpty() && !frame->isCurrent())
        return;

    // Known by what it holds: a lost session sends pages to the form with a query of its own.
    const bool loginPage = CPageReader::isLoginPage(html);
    CLogin::autoLogin(loginPage ? CAppState::ms_loginUrl : m_homeUrl, frame.get());
    if (loginPage) {
        m_notApplicable = QStringLiteral("请先登录淘宝,再打开一个试用商品");
        loginPageShown();
        return;
    }

    if (CPageReader::isLoggedIn(html)) {
        CLogin::readLoginNick(cookieJar(), webView()->url());
        qDebug().noquote() << QStringLiteral("已经成功登录到淘宝");
        m_homeUrl = CAppState::ms_shouUrl;
        m_loggedIn = true;
        m_loginAttempts = 0;
        // A replay that had to log in again goes on with its address.
        if (m_isSync) {
            loadSyncUrl();
            return;
        }
        qDebug().noquote() << QStringLiteral("首页面地址:") + m_homeUrl;
        webView()->setUrl(QUrl(m_homeUrl));
        return;
    }
    if (CPageReader::isApplied(html)) {
        qDebug().noquote() << QStringLiteral(
            "此页面已经提交过申请啦 人获得该试用品 申请已结束，名单审核中，因此退出");
        const bool own = CPageReader::hasOwnApplication(html);
        m_notApplicable =
            own ? QStringLiteral("此商品已经申请过了,请打开另一个试用商品")
                : QStringLiteral("此商品的试用已结束或名单审核中,请打开另一个试用商品");
        if (m_isSync) {
            record(true, own ? CJournal::Outcome::AlreadyApplied : CJournal::Outcome::TrialClosed,
                   CPageReader::readTitle(html), m_curUrl,
                   own ? QStringLiteral("此商品已经提交过申请")
                       : QStringLiteral("试用已结束或名单审核中"));
            nextSyncUrl();
        }
        return;
    }
    if (!CPageReader::isOpenItem(html)) {
        m_notApplicable = QStringLiteral("这里不是可申请的试用商品页面,请先打开一个试用商品");
        if (m_isSync)
            retrySyncUrl(webView()->url(), QStringLiteral("页面不是试用商品页"),
                         CJournal::Outcome::Skipped);
        return;
    }

    m_title.clear();
    m_shenUrl = webView()->url();
    m_title = CPageReader::readTitle(html);
    const CLocalWait::QuitCheck quit;
    m_notApplicable = QStringLiteral("正在查找此商品的答案,请稍候");
    if (CAnswerFinder::findAnswer(frame.get(), html, m_question, m_answer, tipLabel(), 0)) {
        m_answerReady = true;
        m_notApplicable.clear();
        m_answerButton->setEnabled(!m_request->isPending());
        // Until the positions are taught the invitation stays in sight: F2 asks for it too.
        if (!CAppState::ms_positionsStored && !m_isSync)
            showTip(teachInvitation());
        if (m_isSync)
            slotAnswerButton();
        return;
    }
    // The program is closing, or a later load replaced the item during the lookup and has a
    // lookup of its own.
    if (quit.quitting() || !frame->isCurrent())
        return;
    if (m_question.contains(QStringLiteral("试驾申请")) &&
        m_question.contains(QStringLiteral("验证码"))) {
        m_notApplicable = QStringLiteral("此商品需要手动填写个人信息才能申请");
        showTip(
            QStringLiteral("<font size=5 color=white>获取失败,需手动填写个人信息才可申请</font>"));
        // Nobody is there to type the details during a replay: pass the item over so the
        // replay never stalls on it.
        if (m_isSync) {
            qDebug().noquote() << QStringLiteral("需手动填写个人信息才可申请,跳过:") +
                                      m_shenUrl.toString();
            record(true, CJournal::Outcome::Skipped, m_title, m_curUrl,
                   QStringLiteral("需手动填写个人信息才可申请"));
            nextSyncUrl();
        }
        return;
    }
    qDebug().noquote() << QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条");
    m_notApplicable = QStringLiteral("软件没有找到此商品的答案,请自己查看后手动申请");
    showTip(QStringLiteral("<font color=white size=5>抱歉，软件未找到答案，自己查看下吧</font>"));
    if (m_isSync) {
        record(true, CJournal::Outcome::NoAnswer, m_title, m_curUrl,
               QStringLiteral("页面问题没有找到或者答案的网址非正常"));
        nextSyncUrl();
    }
}

void CShouSWdg::slotApplyPressed()
{
    if (!m_answerButton->isEnabled()) {
        if (m_request->isPending())
            tellNotApplicable(QStringLiteral("上一次申请还没有结束,请等它的结果"));
        else if (m_run->isActive())
            tellNotApplicable(QStringLiteral("多账户同步正在进行,请等它结束或停止它"));
        else if (m_notApplicable.isEmpty())
            tellNotApplicable(QStringLiteral("此商品刚刚申请成功,不会重复申请"));
        else
            tellNotApplicable(m_notApplicable);
        return;
    }
    // The shipped positions fit no particular screen: clicks there would miss and blame the
    // screen.
    if (!CAppState::ms_positionsStored) {
        qDebug().noquote() << QStringLiteral("F2无法申请:本屏幕还没有设置点击位置");
        showTip(teachInvitation());
        return;
    }
    slotAnswerButton();
}

void CShouSWdg::addressesChanged()
{
    // Logged in, the user goes on where he is; a replay keeps its own addresses.
    if (m_loggedIn || m_run->isActive() || m_request->isPending())
        return;
    m_homeUrl = CAppState::ms_loginUrl;
    qDebug().noquote() << QStringLiteral("打开新的登录页:") + m_homeUrl;
    webView()->setUrl(QUrl(m_homeUrl));
}

void CShouSWdg::offerTryOnce()
{
    m_tryOnce = true;
    m_tryButton->show();
    showTip(QStringLiteral("<font size=5 color=white>点击位置已保存。打开一个可申请的试用商品,"
                           "点“试一次”(或按F2)用新的位置申请</font>"));
}

void CShouSWdg::tellNotApplicable(const QString &why)
{
    qDebug().noquote() << QStringLiteral("F2无法申请:") + why;
    showTip(
        QStringLiteral("<font size=5 color=white>F2无法申请:%1</font>").arg(why.toHtmlEscaped()));
}

void CShouSWdg::slotAnswerButton()
{
    if (!m_frame)
        return;
    // Held: a load during the waits below replaces m_frame.
    const std::shared_ptr<CWebFrame> frame = m_frame;
    // One request, one application: taken before the answer is written (which waits, and
    // meanwhile F2 may come again), given back only by the click driver's answer.
    if (!m_request->begin({m_title, m_shenUrl})) {
        const QString why = QStringLiteral("上一次申请还没有结束,不再重复申请");
        qDebug().noquote() << why;
        record(m_isSync, CJournal::Outcome::Skipped, m_title, m_shenUrl.toString(), why);
        // The replay never waits for an answer that is overdue: it goes on without the item.
        if (m_isSync)
            nextSyncUrl();
        return;
    }
    m_requestForReplay = m_isSync;
    m_answerButton->setEnabled(false);
    CSubmission::writeAnswer(frame.get(), m_answer);
    if (cancelledBeforeClick(*frame))
        return;
    if (frontWindowReady()) {
        if (cancelledBeforeClick(*frame))
            return;
        stopExpectingLoad();
        m_request->setApplication(beginApplication(m_requestForReplay));
        emit sigShouMoveMess();
        return;
    }
    m_request->cancel();
    qDebug().noquote() << QStringLiteral("setTopWindow is error");
    const QString why = QStringLiteral("程序窗口不在最前,未能申请");
    showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(why));
    record(m_isSync, CJournal::Outcome::NotInFront, m_title, m_shenUrl.toString(), why);
    if (m_isSync)
        nextSyncUrl();
    else
        m_answerButton->setEnabled(true);
}

bool CShouSWdg::cancelledBeforeClick(const CWebFrame &frame)
{
    // A stop or pause belongs to the replay; F2 has only its page.
    const CRunControl::State state = m_run->state();
    const CRunControl::BeforeClick check = CRunControl::beforeClick(
        m_requestForReplay ? state : CRunControl::State::Idle, !frame.isCurrent());
    if (!check.cancel)
        return false;
    m_request->cancel();
    qDebug().noquote() << check.why + QLatin1Char(':') + m_shenUrl.toString();
    showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(check.why));
    record(m_requestForReplay, check.outcome, m_title, m_shenUrl.toString(), check.why);
    if (!m_requestForReplay) {
        m_answerButton->setEnabled(m_answerReady);
        return true;
    }
    if (state == CRunControl::State::Stopping) {
        stopReplay(QStringLiteral("stopped"), QStringLiteral("用户停止了多账户同步"));
    } else if (state == CRunControl::State::Pausing) {
        // Resumed, the replay loads this address again: it was not applied for.
        m_isSync = false;
        stopExpectingLoad();
        m_run->paused();
    } else {
        retrySyncUrl(QUrl(m_curUrl), check.why, CJournal::Outcome::Skipped);
    }
    return true;
}

void CShouSWdg::slotShouShenQFinish(bool driverOk)
{
    // The answer belongs to the item the sequence was started for, whatever is shown now.
    const std::optional<CClickRequest::Answer> answer =
        m_request->answer(driverOk, webView()->page()->profile());
    if (!answer)
        return;
    const bool forReplay = m_requestForReplay;
    const CClickRequest::Item &item = answer->item;
    // The day's counts start anew before a new day's first result is stored; the item is
    // recorded before the texts, which show the counts that follow the record.
    CSubmission::followDay();
    if (answer->application != 0) {
        complete(forReplay, answer->application, answer->outcome, answer->why, answer->pictures,
                 true);
    } else {
        // An answer no entry was begun for stands as an entry of its own.
        record(forReplay, answer->outcome, item.title, item.url.toString(), answer->why,
               answer->pictures);
    }
    m_lastSuccess = answer->ok;
    qDebug().noquote() << CJournal::outcomeName(answer->outcome)
                       << CClock::now().toString(QStringLiteral("hh:mm:ss"));
    if (forReplay && answer->overdue && !m_run->isActive()) {
        // The replay ended while the answer was overdue: its end is said again, with the
        // item's last outcome.
        m_run->retellEnd();
    } else if (!CJournal::isSuccess(answer->outcome) && !CJournal::isFailure(answer->outcome)) {
        // Not clicked, or not known: the positions are not to blame.
        showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(answer->why));
    } else {
        CSubmission::showCounts(false, m_lastSuccess, CAppState::ms_successCount,
                                CAppState::ms_failCount, m_countLabel, tipLabel());
        if (!forReplay && std::exchange(m_tryOnce, false)) {
            m_tryButton->hide();
            const QString told =
                m_lastSuccess
                    ? QStringLiteral("试一次成功:新的点击位置申请到了,以后按F2即可申请")
                    : QStringLiteral("试一次没有成功:点击后页面没有变化,请重新示教点击位置");
            qDebug().noquote() << told;
            showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(told));
        }
        if (!m_lastSuccess) {
            // Opened over a replay, the dialog would cover the page, and every later item's
            // clicks would miss: the replay's misses open it once, when the replay ends.
            if (forReplay)
                m_replayMissed = true;
            else
                showClickSettings();
        }
    }
    // The item shown may be applied for now: another one than the item just answered, or the
    // same after a failure (the positions corrected); a success is never applied for twice.
    m_answerButton->setEnabled(m_answerReady && (m_shenUrl != item.url || !m_lastSuccess));
    // An overdue answer: the replay went on when its time was up. F2's answer never moves a
    // replay on.
    if (forReplay && !answer->overdue)
        nextSyncUrl();
}

void CShouSWdg::record(bool replay, CJournal::Outcome outcome, const QString &title,
                       const QString &url, const QString &reason, const QStringList &pictures)
{
    if (replay)
        m_run->record(outcome, title, url, reason, QString(), pictures);
    else
        CRunControl::recordWithoutRun(CJournal::Page::Manual, outcome, title, url, reason, pictures,
                                      this);
}

void CShouSWdg::recordTaughtApplication(const QString &title, const QUrl &item)
{
    if (CSubmission::readApplication(webView()->page()->profile(), item) !=
        CSubmission::Application::Sent) {
        qDebug().noquote() << QStringLiteral("示教时没有提交申请:") + item.toString();
        return;
    }
    qDebug().noquote() << QStringLiteral("示教时提交了申请:") + item.toString();
    record(false, CJournal::Outcome::Applied, title, item.toString(),
           QStringLiteral("示教时手动提交的申请"));
    if (item == m_shenUrl)
        m_answerButton->setEnabled(false);
}

int CShouSWdg::beginApplication(bool replay)
{
    if (replay)
        return m_run->beginApplication(m_title, m_shenUrl.toString());
    return CItemRecorder::instance()->beginApplication({0, CJournal::Page::Manual,
                                                        CAppState::ms_loginNick, QString(), m_title,
                                                        m_shenUrl.toString()},
                                                       tipLabel());
}

void CShouSWdg::complete(bool replay, int application, CJournal::Outcome outcome,
                         const QString &reason, const QStringList &pictures, bool last)
{
    if (replay)
        m_run->complete(application, outcome, reason, pictures, last);
    else
        CItemRecorder::instance()->complete(application, outcome, reason, pictures, last,
                                            tipLabel());
}

void CShouSWdg::slotSequenceReport(int page, const QStringList &pictures, const QString &notClicked)
{
    if (page == int(CAppState::ShownPage::Manual))
        m_request->setReport(pictures, notClicked);
}

void CShouSWdg::slotShouReceiveUrlList(const QStringList &urllist)
{
    if (urllist.isEmpty())
        return;
    // The answer of a request under way belongs to what asked for it: a new replay waits for
    // it.
    if (m_request->isPending()) {
        qDebug().noquote() << QStringLiteral("上一次申请还没有结束,未开始多账户同步");
        showTip(QStringLiteral("<font size=5 color=white>上一次申请还没有结束,"
                               "请等它结束后再开始多账户同步</font>"));
        return;
    }
    // A new list while one replays replaces it.
    if (m_run->isActive())
        stopReplay(QStringLiteral("stopped"), QStringLiteral("重新开始多账户同步"));
    m_urlList = urllist;
    m_replayMissed = false;
    m_run->begin();
    forgetRetries();
    m_loginAttempts = 0;
    loadSyncUrl();
}

void CShouSWdg::nextSyncUrl()
{
    // Only a replay waiting for its address goes on; F2's results and a paused replay stay.
    if (!std::exchange(m_isSync, false))
        return;
    m_urlList.removeOne(m_curUrl);
    // The stop waited for the sequence under way.
    if (m_run->state() == CRunControl::State::Stopping) {
        stopReplay(QStringLiteral("stopped"), QStringLiteral("用户停止了多账户同步"));
        return;
    }
    if (m_urlList.isEmpty()) {
        stopReplay(QStringLiteral("completed"), QStringLiteral("多账户同步已完成"));
        return;
    }
    // A pause holds after the item; resumed, the next address is loaded.
    if (m_run->state() == CRunControl::State::Pausing) {
        stopExpectingLoad();
        m_run->paused();
        return;
    }
    loadSyncUrl();
}

void CShouSWdg::slotStopReplay()
{
    if (!m_run->isActive() || m_run->state() == CRunControl::State::Stopping)
        return;
    qDebug().noquote() << QStringLiteral("用户停止多账户同步");
    // Never a false record: the sequence under way is answered and recorded, then the replay
    // ends (nextSyncUrl).
    if (m_request->isPending() && !m_request->isOverdue() && m_requestForReplay) {
        m_run->requestStop();
        showTip(QStringLiteral("<font size=5 color=white>正在停止,等待当前申请的结果...</font>"));
        return;
    }
    // The address being dealt with is never clicked now.
    if (m_isSync)
        record(true, CJournal::Outcome::StoppedByUser,
               m_shenUrl == QUrl(m_curUrl) ? m_title : QString(), m_curUrl,
               QStringLiteral("用户停止,未申请"));
    stopReplay(QStringLiteral("stopped"), QStringLiteral("用户停止了多账户同步"));
}

void CShouSWdg::slotPauseButton()
{
    if (m_run->state() == CRunControl::State::Running) {
        qDebug().noquote() << QStringLiteral("用户暂停多账户同步");
        m_run->requestPause();
        showTip(QStringLiteral("<font size=5 color=white>当前商品完成后暂停...</font>"));
        return;
    }
    if (m_run->state() != CRunControl::State::Paused)
        return;
    m_run->resume();
    forgetRetries();
    m_loginAttempts = 0;
    loadSyncUrl();
}

void CShouSWdg::loadSyncUrl()
{
    m_isSync = true;
    m_curUrl = m_urlList.first();
    qDebug().noquote() << QStringLiteral("同步的网址:") + m_curUrl;
    m_run->setPlace(QStringLiteral("还有%1个网址待同步").arg(m_urlList.size()));
    webView()->setUrl(QUrl(m_curUrl));
    expectLoad();
}

void CShouSWdg::retrySyncUrl(const QUrl &url, const QString &why, CJournal::Outcome outcome)
{
    // Only a replay goes on by itself, and never under the click driver's feet.
    if (!m_isSync || (m_request->isPending() && !m_request->isOverdue()))
        return;
    if (loadAgain(url, why))
        return;
    qDebug().noquote() << why + QStringLiteral(",跳过:") + m_curUrl;
    showTip(QStringLiteral("<font size=5 color=white>%1,跳过此网址</font>").arg(why));
    record(true, outcome, QString(), m_curUrl, why);
    nextSyncUrl();
}

void CShouSWdg::loginPageShown()
{
    if (!m_isSync)
        return;
    const QString lost = QStringLiteral("登录已失效,重新登录后继续同步");
    if (m_loginAttempts == 0)
        record(true, CJournal::Outcome::LoginLost, QString(), m_curUrl, lost);
    if (CAppState::ms_autoLogin != 1) {
        stopReplay(QStringLiteral("failed"),
                   QStringLiteral("登录已失效,请登录后重新同步,多账户同步已停止"));
        return;
    }
    if (++m_loginAttempts > CAppState::ms_retries + 1) {
        stopReplay(QStringLiteral("failed"),
                   QStringLiteral("自动登录失败,请检查账号和密码,多账户同步已停止"));
        return;
    }
    qDebug().noquote() << lost;
    // The form was sent: the member page, or the form again, comes next.
    expectLoad();
}

void CShouSWdg::stopReplay(const QString &how, const QString &why)
{
    m_isSync = false;
    m_urlList.clear();
    stopExpectingLoad();
    m_run->end(how, why);
    if (std::exchange(m_replayMissed, false))
        showClickSettings();
}

void CShouSWdg::showClickSettings()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&CShouSWdg::sigClickPositionsMissed)))
        emit sigClickPositionsMissed();
    else
        qWarning() << "click positions missed, but no window shows the settings";
}

void CShouSWdg::slotFindKeyButton()
{
    qDebug().noquote() << QStringLiteral("点击关键字查找按钮");
    auto *dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("查找"));
    dialog->setFixedSize(508, 105);
    CCommonFun::setMainBackground(dialog);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("关键字或网址:"), dialog));
    m_findEdit = new QLineEdit(dialog);
    fieldRow->addWidget(m_findEdit);

    auto *buttonRow = new QHBoxLayout;
    auto *okButton = new QPushButton(QStringLiteral("确定"), dialog);
    buttonRow->addWidget(okButton, 0, Qt::AlignHCenter);

    // The search runs first, then the dialog closes.
    connect(okButton, &QPushButton::clicked, this, &CShouSWdg::slotStartFind);
    connect(okButton, &QPushButton::clicked, dialog, &QDialog::close);
    auto *layout = new QVBoxLayout;
    layout->addLayout(fieldRow);
    layout->addLayout(buttonRow);
    dialog->setLayout(layout);
    dialog->show();
}

bool CShouSWdg::isAddressText(const QString &text)
{
    static const QStringList marks = {QStringLiteral("http:"), QStringLiteral("/"),
                                      QStringLiteral("www"), QStringLiteral(".com"),
                                      QStringLiteral(".net")};
    for (const QString &mark : marks) {
        if (text.contains(mark))
            return true;
    }
    return false;
}

QString CShouSWdg::completeAddress(const QString &text)
{
    // A secure address is taken as it is too, rather than made into "http://www.https://...".
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    const QString host =
        text.startsWith(QStringLiteral("www.")) ? text : QStringLiteral("www.") + text;
    return QStringLiteral("http://") + host;
}

void CShouSWdg::slotStartFind()
{
    if (!m_findEdit)
        return;
    const QString text = m_findEdit->text().trimmed();
    if (text.isEmpty())
        return;
    if (isAddressText(text)) {
        webView()->setUrl(QUrl(completeAddress(text)));
        return;
    }
    CWebFrame frame(webView()->page());
    frame.load(QUrl(m_homeUrl));
    // Two scripts: the button search still runs on a page without the search box.
    frame.runScript(QStringLiteral("document.getElementById('q').value = %1;")
                        .arg(CWebFrame::scriptString(text)));
    frame.runScript(QStringLiteral("Array.prototype.forEach.call("
                                   "document.querySelectorAll('button[class=btn-list]'),"
                                   " function (b) { if (b.getAttribute('type') === 'submit')"
                                   " b.click(); });"));
}
