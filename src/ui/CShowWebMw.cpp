#include "CShowWebMw.h"

#include "CAppState.h"
#include "CClickThread.h"
#include "CCommonFun.h"
#include "CDataBase.h"
#include "CDesktopServices.h"
#include "CGaoJiFunDlg.h"
#include "CJournal.h"
#include "CMouseMove.h"
#include "CNotifier.h"
#include "CPositionTeaching.h"
#include "CRunControl.h"
#include "CRunLogDlg.h"
#include "CShouSWdg.h"
#include "CSoftSetDlg.h"
#include "CSpeciesTree.h"
#include "CTabPage.h"
#include "CTitleWidget.h"
#include "CToolWidget.h"
#include "CZhiSWdg.h"
#include "TabSwitch.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdlib>
#include <malloc.h>
#include <utility>

namespace {
// After the first load the engine still paints and settles for a moment.
constexpr int kTrimAfterFirstPageMs = 1000;
const QString kTabStyle = QStringLiteral(
    "QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{background:rgb(255, 255, "
    "255, 100);}QTabBar::tab:selected{border-color: white;background:white;color:red;}");
} // namespace

CShowWebMw::CShowWebMw(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    CCommonFun::setMainBackground(this);
    setAutoFillBackground(true);

    CCommonFun::createConfig(&CSpeciesTree::renewSpecies);
    CCommonFun::prepareProgramFolder();
    QString databaseProblem;
    if (!CDataBase::initDataBase(&databaseProblem)) {
        qDebug().noquote() << QStringLiteral("数据文件缺少");
        CCommonFun::showMessage(
            QStringLiteral("提示"),
            QStringLiteral(
                "<font color=red size=4><B>程序因计算机权限无法安装，请联系</BR>客服QQ:") +
                CAppState::ms_supportContact + QStringLiteral("解决</B></font><BR>") +
                databaseProblem.toHtmlEscaped(),
            this);
        std::exit(-1);
    }
    CDataBase::clearOldRecords();
    CJournal::prune(CAppState::ms_journalDays, qint64(CAppState::ms_journalPictureMb) << 20);
    CJournal::closeRunsLeftOpen();
    CJournal::closeApplicationsLeftOpen();
    // Auto-login and the prize mail would go on with an empty password without a word.
    CCommonFun::showSecretsNotOpened(*CAppState::ms_config, this);

    setWindowTitle(CAppState::ms_title);
    m_mainLayout = new QVBoxLayout;
    m_titleWidget = new CTitleWidget(this);
    m_titleWidget->setText(CAppState::ms_title);
    connect(m_titleWidget, &CTitleWidget::sigShowMin, this, &CShowWebMw::showMinimized);
    m_titleWidget->setQuitCheck([this] { return confirmQuit(); });
    m_toolWidget = new CToolWidget(this);
    m_countLabel = m_toolWidget->countLabel();
    m_tipLabel = m_toolWidget->tipLabel();
    m_posLabel = m_toolWidget->posLabel();

    m_tabWidget = new QTabWidget(this);

    // The click driver works on a thread of its own so its pauses never block the window;
    // both are stopped, in order, when the window goes.
    m_clickThread = std::make_unique<CClickThread>();
    CMouseMove *mouseMove = m_clickThread->driver();

    // The manual page, with the count and tip lines, a copy of the title and this window,
    // and its two connections to the click driver.
    m_shouPage = new CShouSWdg(this);
    m_shouPage->setMainWindow(this, CAppState::ms_title, m_countLabel, m_tipLabel,
                              &CShowWebMw::checkFrontWindow);
    connect(m_shouPage, &CShouSWdg::sigShouMoveMess, mouseMove, &CMouseMove::slotShouMoveMess);
    connect(mouseMove, &CMouseMove::sigShouShenQFinish, m_shouPage,
            &CShouSWdg::slotShouShenQFinish);
    connect(mouseMove, &CMouseMove::sigSequenceReport, m_shouPage, &CShouSWdg::slotSequenceReport);
    connect(mouseMove, &CMouseMove::sigNotInFront, this, [this] { showNotInFront(m_tipLabel); });

    // Start-up frees much of what it allocates (settings, records, widgets, the browser's
    // first load), but the heap keeps those pages. Once the first page is shown and painted,
    // they go back to the system.
    connect(
        m_shouPage->webView(), &QWebEngineView::loadFinished, this,
        [] { QTimer::singleShot(kTrimAfterFirstPageMs, [] { malloc_trim(0); }); },
        Qt::SingleShotConnection);
    // A failed click sequence sends the user to where the click positions are set.
    connect(m_shouPage, &CShouSWdg::sigClickPositionsMissed, this,
            [this] { openSettingsDialog(m_shouPage); });
    // The end of a replay points at its run in the journal.
    connect(m_shouPage, &CShouSWdg::sigShowRun, this, &CShowWebMw::slotShowRun);

    // The multi-account tab: its list goes to the manual page first, then the tab switches.
    auto *gaoJiPage = new CGaoJiFunDlg(this);
    connect(gaoJiPage, &CGaoJiFunDlg::sigSendUrlList, this, &CShowWebMw::slotQieHuan);

    if (CAppState::ms_showZhi == 1)
        makeZhiPage(mouseMove);

    connect(m_tabWidget, &QTabWidget::currentChanged, this, &CShowWebMw::slotSelectTab);

    m_teaching = new CPositionTeaching(m_tabWidget, m_shouPage, m_zhiPage, m_tipLabel, this);
    connect(m_toolWidget, &CToolWidget::sigSettingsDialogMade, this,
            &CShowWebMw::attachSettingsDialog);
    connect(m_toolWidget, &CToolWidget::sigRunLogDialogMade, this, [this](CRunLogDlg *dialog) {
        connect(dialog, &CRunLogDlg::sigOpenItem, this, &CShowWebMw::slotOpenItem);
    });

    m_tabWidget->addTab(m_shouPage, QStringLiteral("手动试用"));
    m_tabWidget->addTab(gaoJiPage, QStringLiteral("多账户自动试用"));
    if (m_zhiPage)
        m_tabWidget->addTab(m_zhiPage, QStringLiteral("随机自动试用"));
    m_tabWidget->setStyleSheet(kTabStyle);
    CAppState::ms_shownPage = CAppState::ShownPage::Manual;

    m_mainLayout->addWidget(m_titleWidget);
    m_mainLayout->addWidget(m_toolWidget);
    m_mainLayout->addWidget(m_tabWidget);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_mainLayout);

    startTimer(500);

    // Without a notification service the end of a run is told only on the tip line: said once,
    // beside the message that could not be shown.
    connect(CNotifier::watch(), &CNotifierWatch::unavailable, this, [this](const QString &why) {
        if (std::exchange(m_notificationsMissingTold, true))
            return;
        qDebug().noquote() << QStringLiteral("桌面通知不可用:") + why;
        m_tipLabel->setText(m_tipLabel->text() + kNotificationsMissing);
    });

    // A first start on this desktop: the clicks have nowhere to go yet.
    if (!CAppState::ms_positionsStored)
        m_tipLabel->setText(CTabPage::teachInvitation());
}

void CShowWebMw::makeZhiPage(CMouseMove *mouseMove)
{
    m_zhiPage = new CZhiSWdg(this);
    m_zhiPage->setCountLabel(m_countLabel);
    m_zhiPage->setTipLabel(m_tipLabel);
    m_zhiPage->setFrontWindowCheck(this, windowTitle(), &CShowWebMw::checkFrontWindow);
    connect(m_zhiPage, &CZhiSWdg::sigClickPostion, mouseMove, &CMouseMove::slotClickPostion);
    connect(m_zhiPage, &CZhiSWdg::sigZhiMoveMess, mouseMove, &CMouseMove::slotZhiMoveMess);
    connect(mouseMove, &CMouseMove::sigSequenceReport, m_zhiPage, &CZhiSWdg::slotSequenceReport);
    connect(mouseMove, &CMouseMove::sigZhiShenQFinish, m_zhiPage, &CZhiSWdg::slotZhiShenQFinish);
    connect(this, &CShowWebMw::sigInitZhiTipLabel, m_zhiPage, &CZhiSWdg::slotInitZhiTipLabel);
    connect(this, &CShowWebMw::sigShowZhiZhuPage, m_zhiPage, &CZhiSWdg::slotShowZhiZhuPage);
    connect(m_zhiPage, &CZhiSWdg::sigShowRun, this, &CShowWebMw::slotShowRun);
}

void CShowWebMw::attachSettingsDialog(CSoftSetDlg *dialog)
{
    m_teaching->attach(dialog);
    connect(dialog, &CSoftSetDlg::sigShowZhiSaved, this, &CShowWebMw::slotShowZhiSaved);
    connect(dialog, &CSoftSetDlg::sigAddressesSaved, m_shouPage, &CShouSWdg::addressesChanged);
}

void CShowWebMw::slotShowZhiSaved(bool shown)
{
    const int index = m_zhiPage ? m_tabWidget->indexOf(m_zhiPage) : -1;
    if (shown) {
        if (index >= 0 && m_tabWidget->isTabVisible(index))
            return;
        if (index >= 0) {
            m_tabWidget->setTabVisible(index, true);
        } else {
            makeZhiPage(m_clickThread->driver());
            m_teaching->setZhiPage(m_zhiPage);
            m_tabWidget->addTab(m_zhiPage, QStringLiteral("随机自动试用"));
        }
        qDebug().noquote() << QStringLiteral("显示随机自动试用页面");
        m_tipLabel->setText(
            QStringLiteral("<font size=5>已显示“随机自动试用”页面,点击该页面开始</font>"));
        return;
    }
    if (index < 0 || !m_tabWidget->isTabVisible(index))
        return;
    // The walk's clicks land on its page: it stays in view until the walk is over.
    if (m_zhiPage->walkRunning()) {
        m_tipLabel->setText(QStringLiteral(
            "<font size=5 color=white>随机试用进行中,下次启动时不再显示随机自动试用页面</font>"));
        return;
    }
    if (m_tabWidget->currentIndex() == index)
        m_tabWidget->setCurrentIndex(0);
    m_tabWidget->setTabVisible(index, false);
    qDebug().noquote() << QStringLiteral("隐藏随机自动试用页面");
}

CShowWebMw::~CShowWebMw()
{
    // Before the pages the driver answers to, and before the process's globals it reads.
    m_clickThread.reset();
    CAppState::ms_shownPage = CAppState::ShownPage::Any;
}

void CShowWebMw::slotSelectTab(int index)
{
    const QWidget *shown = m_tabWidget->widget(index);
    const bool zhiShown = m_zhiPage && shown == m_zhiPage;
    CAppState::ms_shownPage = shown == m_shouPage ? CAppState::ShownPage::Manual
                              : zhiShown          ? CAppState::ShownPage::Random
                                                  : CAppState::ShownPage::Other;
    // A run's clicks land on its own page: with another one shown, it pauses and says why.
    if (shown != m_shouPage)
        m_shouPage->pageHidden();
    if (m_zhiPage && !zhiShown)
        m_zhiPage->pageHidden();
    // A walk that runs or is paused keeps its page where it is, and its tip line.
    if (!zhiShown || m_zhiPage->runControl()->isActive())
        return;
    emit sigInitZhiTipLabel();
    emit sigShowZhiZhuPage();
}

void CShowWebMw::openSettingsDialog(QWidget *parent)
{
    auto *dialog = new CSoftSetDlg(parent);
    attachSettingsDialog(dialog);
    dialog->setWindowTitle(QStringLiteral("功能设置"));
    dialog->show();
    // Opened after a missed sequence: below the toolbar, whose count and tip lines say what
    // happened and what to set, as far as the screen lets it.
    QRect frame = dialog->frameGeometry();
    const int below = m_toolWidget->mapToGlobal(QPoint(0, m_toolWidget->height())).y();
    if (frame.top() < below) {
        frame.moveTop(below);
        if (const QScreen *screen = dialog->screen())
            frame.moveBottom(qMin(frame.bottom(), screen->availableGeometry().bottom()));
        dialog->move(frame.topLeft());
    }
}

bool CShowWebMw::mayShowOtherPage()
{
    const QString refusal = TabSwitch::refusal(m_shouPage, m_zhiPage);
    if (refusal.isEmpty())
        return true;
    qDebug().noquote() << refusal;
    m_tipLabel->setText(QStringLiteral("<font size=5 color=white>%1</font>").arg(refusal));
    return false;
}

void CShowWebMw::slotQieHuan(const QStringList &urls)
{
    if (!mayShowOtherPage())
        return;
    m_tabWidget->setCurrentWidget(m_shouPage);
    m_shouPage->slotShouReceiveUrlList(urls);
}

void CShowWebMw::slotShowRun(qint64 runId)
{
    m_toolWidget->openRunLog()->showRun(runId);
}

void CShowWebMw::slotOpenItem(const QUrl &url)
{
    if (!CRunLogDlg::isWebAddress(url))
        return;
    // Another page in the middle of a run would take its clicks, or leave it waiting for a
    // page that never comes.
    if (!mayShowOtherPage())
        return;
    m_tabWidget->setCurrentWidget(m_shouPage);
    m_shouPage->webView()->setUrl(url);
    // In front of the run log that asked, where the user looks for it.
    raise();
    activateWindow();
}

bool CShowWebMw::confirmQuit()
{
    const bool running =
        m_shouPage->runControl()->isActive() || (m_zhiPage && m_zhiPage->runControl()->isActive());
    return !running ||
           QMessageBox::question(this, CAppState::ms_title,
                                 QStringLiteral("正在自动试用,确定退出?")) == QMessageBox::Yes;
}

bool CShowWebMw::checkFrontWindow(const QString &windowTitle, QLabel *tipLabel, QWidget *mainWindow)
{
    const bool inFront =
        CCommonFun::foregroundTitle() == windowTitle && CCommonFun::programInFront();
    tipLabel->setText(QStringLiteral("<font size=5>正在试用途中...</font>"));
    if (inFront)
        return true;
    qDebug().noquote() << QStringLiteral("窗体非程序窗口 因此强制将程序切换当前窗口");
    if (!CCommonFun::setTopWindow(mainWindow->windowTitle())) {
        showNotInFront(tipLabel);
        return false;
    }
    showOnAvailableArea(mainWindow);
    return true;
}

void CShowWebMw::showOnAvailableArea(QWidget *window)
{
    // Maximising brings it back from the task bar; the geometry then places it exactly, also
    // where no window manager maximises.
    window->showMaximized();
    // The primary screen's, where screen coordinates start; a new window's own screen is the
    // one at the desktop's corner, which may lie left of the primary.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
}

void CShowWebMw::showNotInFront(QLabel *tipLabel)
{
    const QString text = QStringLiteral("程序窗口无法切换到最前面,请点击程序窗口后再试");
    qDebug().noquote() << text;
    if (tipLabel)
        tipLabel->setText(QStringLiteral("<font size=5 color=white>%1</font>").arg(text));
}

void CShowWebMw::timerEvent(QTimerEvent *)
{
    // Screen pixels, the unit the click driver clicks in, also when the interface is scaled.
    const QPoint pos = CDesktopServices::instance()->cursorPosition();
    m_posLabel->setText(
        QStringLiteral("<font size=4 color='white'><B>鼠标当前坐标X:%1 Y:%2</B></font>")
            .arg(pos.x())
            .arg(pos.y()));
}
