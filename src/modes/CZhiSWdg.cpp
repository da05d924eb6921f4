#include "CZhiSWdg.h"

#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CLogin.h"
#include "CMouseMove.h"
#include "CPageReader.h"
#include "CSpeciesTree.h"
#include "CSpeciesWdg.h"
#include "CSubmission.h"
#include "CWebFrame.h"

#include <QDate>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTime>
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
const QString kPickFirst =
    QStringLiteral("<font size=5 color=white>请先点击开始自动试用按钮，选择试用的商品种类</font>");
const QString kNoneLeft =
    QStringLiteral("<font color=red size=10>所选择的试用已经全部申请结束</font>");
const QString kNotFound = QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条");

const QString kMemberPage = QStringLiteral("我的收货地址");
const QString kListMarkers[] = {QStringLiteral("正在进行"), QStringLiteral("近期预告"),
                                QStringLiteral("试用报告")};
const QString kTaskLink = QStringLiteral("做任务赚金币</a>");
const QString kTaskRank = QStringLiteral("user-grow-rank\">你打败了");
const QString kOpenItem = QStringLiteral("所有会员都可以免费申请");
const QString kClosedItem[] = {QStringLiteral("人获得该试用品"),
                               QStringLiteral("申请已结束，名单审核中")};
const QString kAppliedItem = QStringLiteral("您已提交申请");

void logValue(const QString &label, const QString &value)
{
    qDebug().noquote() << label << value;
}

void logValue(const QString &label, int value)
{
    qDebug().noquote() << label << value;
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

    m_startButton = new QPushButton(QStringLiteral("开始自动试用"), this);
    const QPixmap icon(QStringLiteral(":/image/content/answer.png"));
    m_startButton->setIcon(icon);
    m_startButton->setIconSize(icon.size());
    m_startButton->setFixedSize(180, 34);
    m_startButton->setStyleSheet(kButtonStyle);
    connect(m_startButton, &QPushButton::clicked, this, &CZhiSWdg::slotStartButton);
    topRow->addWidget(m_startButton, 0, Qt::AlignCenter);
    topRow->addStretch();

    progressBar()->setStyleSheet(kProgressStyle);

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->addLayout(topRow);
    m_mainLayout->addWidget(view, 1);
    m_mainLayout->addWidget(progressBar());
    setLayout(m_mainLayout);

    m_grid = {0, CAppState::ms_zhi_x, CAppState::ms_zhi_y};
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
    if (!applying && html.contains(kOpenItem))
        return PageCase::OpenItem;
    if (html.contains(kClosedItem[0]) || html.contains(kClosedItem[1]))
        return PageCase::ClosedItem;
    if (html.contains(kAppliedItem))
        return PageCase::AppliedItem;
    return PageCase::Other;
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
        if (tipLabel())
            tipLabel()->setText(kPickFirst);
        return false;
    }
    m_listUrl = QUrl(nextListUrl(m_curSpecies));
    return true;
}

void CZhiSWdg::slotStartButton()
{
    qDebug().noquote() << QStringLiteral("点击自动试用开始按钮");
    m_picker = new CSpeciesWdg(this);
    m_picker->setWindowTitle(QStringLiteral("自动试用商品种类"));
    connect(m_picker, &CSpeciesWdg::sigZiComm, this, &CZhiSWdg::slotZhiComm);
    m_picker->show();
    m_picker->move((CAppState::ms_screenWidth - m_picker->width()) / 2,
                   (CAppState::ms_screenHeight - m_picker->height()) / 2);
}

void CZhiSWdg::slotZhiComm()
{
    // Without picked categories there is nothing to walk: the user is told and nothing starts.
    if (CAppState::ms_pickedIds.isEmpty()) {
        if (tipLabel())
            tipLabel()->setText(kPickFirst);
        return;
    }
    m_startRequested = true;
    m_listUrl = QUrl(CAppState::ms_loginUrl);
    webView()->load(m_listUrl);
}

void CZhiSWdg::slotFinishWeb(bool ok)
{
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
    CLogin::autoLogin(address, &frame);

    switch (pageCase(html, m_startRequested, !m_answer.isEmpty())) {
    case PageCase::WalkStart:
        m_isWalking = true;
        CLogin::readLoginNick(cookieJar(), webView()->url());
        m_startRequested = false;
        qDebug().noquote() << QStringLiteral("已经成功登录到淘宝");
        if (!drawListUrl())
            return;
        logValue(QStringLiteral("首页面地址:"), m_listUrl.toString());
        if (tipLabel())
            tipLabel()->setText(QStringLiteral("<font size=5>正在登陆试用首页面...</font>"));
        webView()->load(m_listUrl);
        return;
    case PageCase::ListPage:
        if (m_isWalking)
            placeClick(frame);
        return;
    case PageCase::OpenItem:
        applyItem(frame, html);
        return;
    case PageCase::ClosedItem:
        if (!finishSpecies())
            CCommonFun::showMessage(QStringLiteral("提示"), kNoneLeft, this);
        return;
    case PageCase::AppliedItem:
        qDebug().noquote() << QStringLiteral("此页面已经提交过申请啦,因此进入下一条");
        slotZhiShenQFinish(false);
        return;
    case PageCase::MemberTask:
    case PageCase::Other:
        return;
    }
}

void CZhiSWdg::placeClick(CWebFrame &frame)
{
    frame.setScrollPosition(QPoint(0, CAppState::ms_zhiScrollY));
    logValue(QStringLiteral("目前首页面地址:"), m_listUrl.toString());
    // The page must show its items at their place before the click driver clicks there.
    QThread::msleep(listSettleMs());
    const int x = CAppState::ms_zhi_x;
    const int y = CAppState::ms_zhi_y;
    const int w = CAppState::ms_zhi_w;
    const int h = CAppState::ms_zhi_h;
    logValue(QStringLiteral("ms_zhi_x"), x);
    logValue(QStringLiteral("ms_zhi_h"), h);
    logValue(QStringLiteral("ms_zhi_w"), w);
    logValue(QStringLiteral("ms_zhi_y"), y);

    if (advanceGrid(m_grid, x, y, w, h)) {
        // The page is done. The next list page's own arrival places the next click: a click
        // sent now could land on this page while it is being replaced. Without a category
        // left to draw, the walk waits here.
        if (drawListUrl())
            webView()->load(m_listUrl);
        return;
    }
    logValue(QStringLiteral("m_clickNum"), m_grid.clickNum);
    logValue(QStringLiteral("m_clickX"), m_grid.x);
    logValue(QStringLiteral("m_clickY"), m_grid.y);
    emit sigClickPostion(m_grid.x, m_grid.y);
}

void CZhiSWdg::applyItem(CWebFrame &frame, const QString &html)
{
    m_itemTitle.clear();
    m_shenUrl = webView()->url();
    m_itemTitle = CPageReader::readTitle(html);
    logValue(QStringLiteral("m_shenUrl"), m_shenUrl.toString());
    if (CAnswerFinder::findAnswer(&frame, html, m_question, m_answer, tipLabel(), 1)) {
        CSubmission::writeAnswer(&frame, m_answer);
        if (frontWindowReady())
            emit sigZhiMoveMess();
        return;
    }
    // A later load replaced the item during the lookup and is dealt with by its own handler.
    if (!frame.isCurrent())
        return;
    qDebug().noquote() << kNotFound;
    slotZhiShenQFinish(false);
}

void CZhiSWdg::slotZhiShenQFinish(bool ok)
{
    qDebug().noquote() << QStringLiteral("slotZhiShenQFinish");
    if (ok) {
        ++CAppState::ms_zhiSuccessCount;
        logValue(QStringLiteral("最后结束时间:"),
                 QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        CSubmission::saveTodaySuccess(CAppState::ms_zhiSuccessCount);
        if (CAppState::ms_config)
            CAppState::ms_config->loadConfig();
        CSubmission::showCounts(false, true, CAppState::ms_zhiSuccessCount, 0, m_countLabel,
                                tipLabel());
        // After the counts, so that the item's end text does not hide the limit at once.
        if (CAppState::ms_zhiSuccessCount > 20 && tipLabel())
            tipLabel()->setText(
                QStringLiteral("<font color=white size=5>淘宝试用上限已到...</font>"));
        CSubmission::recordAttempt(m_itemTitle, m_shenUrl.toString(), CAppState::ms_loginNick,
                                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                   true);
    }
    const QString address = webView()->url().toString();
    logValue(QStringLiteral("urlxxxxxxxxxxx"), address);
    if (!address.contains(QStringLiteral("&catid=")))
        webView()->back();
    m_answer.clear();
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
    slotZhiShenQFinish(false);
    return true;
}

void CZhiSWdg::slotInitZhiTipLabel()
{
    CSubmission::showCounts(true, true, CAppState::ms_zhiSuccessCount, 0, m_countLabel, tipLabel());
    if (tipLabel())
        tipLabel()->setText(QStringLiteral("<font size=5>点击开始按钮</font>"));
}

void CZhiSWdg::slotShowZhiZhuPage()
{
    CWebFrame frame(webView()->page());
    frame.load(QUrl(CAppState::ms_shouUrl));
    frame.setScrollPosition(QPoint(0, CAppState::ms_zhiScrollY));
}
