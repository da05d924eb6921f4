#include "CRunControl.h"

#include "CAppState.h"
#include "CClock.h"
#include "CDesktopServices.h"
#include "CItemRecorder.h"
#include "CNotifier.h"
#include "CTabPage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
const QString kShowRunAction = QStringLiteral("查看运行记录");

QString keyText()
{
    return QKeySequence::fromString(CAppState::ms_stopKey, QKeySequence::PortableText)
        .toString(QKeySequence::NativeText);
}

// An item of the account logged in now.
CItemRecorder::Item itemOf(int run, CJournal::Page page, const QString &title, const QString &url,
                           const QString &category)
{
    return {run, page, CAppState::ms_loginNick, category, title, url};
}
} // namespace

CRunControl::CRunControl(CJournal::Page page, const QString &what, CTabPage *owner)
    : QObject(owner), m_page(page), m_what(what), m_owner(owner),
      m_awake(what + QStringLiteral("进行中"))
{
    // However the program quits (its close button, the session's end), a run still active
    // ends with its real time rather than being found open at the next start.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CRunControl::endForQuit);
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, &CRunControl::showStatus);
}

CRunControl::~CRunControl()
{
    letHoldsGo();
}

void CRunControl::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (m_state == State::Idle)
        m_statusTimer.stop();
    else if (!m_statusTimer.isActive())
        m_statusTimer.start();
    showStatus();
    emit stateChanged();
}

void CRunControl::setStatusLabel(QLabel *label)
{
    m_statusLabel = label;
    // Item titles are the shop's text: shown as they read, never as markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    // A long title is cut at the line's end, never widening the window; the line's height is
    // its text's, never taking the page's room.
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    showStatus();
}

void CRunControl::setPlace(const QString &place)
{
    m_place = place;
    showStatus();
}

QString CRunControl::statusText() const
{
    if (m_state == State::Idle)
        return {};
    const qint64 seconds = qMax<qint64>(0, m_began.secsTo(CClock::now()));
    QStringList parts;
    if (!m_place.isEmpty())
        parts << m_place;
    parts << totals().text()
          << QStringLiteral("已运行%1:%2:%3")
                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return parts.join(QStringLiteral(" · "));
}

void CRunControl::showStatus()
{
    if (!m_statusLabel)
        return;
    // Shown empty without a run rather than hidden: the page below must not move when a run
    // begins, or every taught position would miss.
    m_statusLabel->setText(statusText());
}

void CRunControl::takeHolds()
{
    if (m_keyGrab == 0) {
        const QKeySequence key =
            QKeySequence::fromString(CAppState::ms_stopKey, QKeySequence::PortableText);
        QString why;
        QPointer<CRunControl> self(this);
        m_keyGrab = CDesktopServices::instance()->grabGlobalKey(
            key,
            [self] {
                if (self)
                    emit self->stopKeyPressed();
            },
            &why);
        m_keyProblem = m_keyGrab != 0 ? QString() : why;
        if (m_keyGrab == 0)
            qDebug().noquote() << QStringLiteral("全局停止键 %1 不可用:").arg(keyText()) + why;
        else
            CDesktopServices::onGlobalKeyLost(m_keyGrab, [self](const QString &lost) {
                if (self)
                    self->keyLost(lost);
            });
    }
    m_awake.hold();
}

void CRunControl::keyLost(const QString &why)
{
    // The run goes on; the stop button says the key is gone and why.
    qDebug().noquote() << QStringLiteral("全局停止键 %1 不可用:").arg(keyText()) + why;
    m_keyGrab = 0;
    m_keyProblem = why;
    emit stateChanged();
}

void CRunControl::releaseKey()
{
    if (m_keyGrab == 0)
        return;
    CDesktopServices::onGlobalKeyLost(m_keyGrab, nullptr);
    CDesktopServices::instance()->releaseGlobalKey(std::exchange(m_keyGrab, 0));
}

void CRunControl::letHoldsGo()
{
    m_awake.release();
    releaseKey();
}

void CRunControl::begin()
{
    CItemRecorder *recorder = CItemRecorder::instance();
    m_runKey = recorder->beginRun(m_page, CAppState::ms_loginNick);
    m_runId = recorder->runId(m_runKey);
    m_endWhy.clear();
    m_notInFrontRow = 0;
    m_failedRow = 0;
    m_unreadableRow = 0;
    m_pauseWhy.clear();
    m_place.clear();
    m_began = CClock::now();
    takeHolds();
    setState(State::Running);
}

void CRunControl::requestPause()
{
    if (m_state == State::Running)
        setState(State::Pausing);
}

void CRunControl::pauseFor(const QString &why)
{
    if (m_state != State::Running)
        return;
    m_pauseWhy = why;
    setState(State::Pausing);
}

void CRunControl::requestStop()
{
    if (isActive())
        setState(State::Stopping);
}

void CRunControl::paused()
{
    // The screen may sleep, but the stop key stays: it stops the paused run as the button does.
    m_awake.release();
    const QString why = std::exchange(m_pauseWhy, QString());
    setState(State::Paused);
    if (why.isEmpty()) {
        CJournal::endRun(m_runId, QStringLiteral("paused"), QStringLiteral("用户暂停"));
        const QString text = withCounts(m_what + QStringLiteral("已暂停,点击继续按钮继续"));
        qDebug().noquote() << text;
        tip(text);
        return;
    }
    announce(QStringLiteral("paused"),
             why + QStringLiteral(",") + m_what + QStringLiteral("已暂停,点击继续按钮继续"));
}

void CRunControl::resume()
{
    if (m_state != State::Paused)
        return;
    CJournal::resumeRun(m_runId);
    m_notInFrontRow = 0;
    m_failedRow = 0;
    m_unreadableRow = 0;
    takeHolds();
    setState(State::Running);
    qDebug().noquote() << m_what + QStringLiteral("继续");
    tip(QStringLiteral("%1继续...").arg(m_what));
}

void CRunControl::end(const QString &how, const QString &why)
{
    if (m_state == State::Idle)
        return;
    letHoldsGo();
    m_pauseWhy.clear();
    m_endWhy = why;
    // Told before the buttons change: whoever follows the state finds the end said.
    announce(how, why);
    setState(State::Idle);
}

void CRunControl::endForQuit()
{
    if (m_state == State::Idle)
        return;
    letHoldsGo();
    m_pauseWhy.clear();
    CJournal::endRun(m_runId, QStringLiteral("stopped"), QStringLiteral("程序退出"));
    qDebug().noquote() << m_what + QStringLiteral("结束:程序退出");
    setState(State::Idle);
}

void CRunControl::retellEnd()
{
    if (m_state == State::Idle && !m_endWhy.isEmpty())
        tell(withCounts(m_endWhy));
}

void CRunControl::announce(const QString &how, const QString &why)
{
    CJournal::endRun(m_runId, how, why);
    tell(withCounts(why));
}

void CRunControl::tell(const QString &text)
{
    // A pause for a reason is told as an end is, but reads as the pause it is.
    qDebug().noquote() << m_what +
                              (m_state == State::Paused ? QStringLiteral("暂停:")
                                                        : QStringLiteral("结束:")) +
                              text;
    tip(text);
    QPointer<CRunControl> self(this);
    const qint64 runId = m_runId;
    CNotifier::notify(CAppState::ms_title, text, kShowRunAction, [self, runId] {
        if (self)
            emit self->showRun(runId);
    });
}

void CRunControl::tip(const QString &text)
{
    m_owner->showTip(QStringLiteral("<font size=5 color=white>%1</font>").arg(text));
}

void CRunControl::record(CJournal::Outcome outcome, const QString &title, const QString &url,
                         const QString &reason, const QString &category,
                         const QStringList &pictures)
{
    CItemRecorder::instance()->record(itemOf(m_runKey, m_page, title, url, category), outcome,
                                      reason, pictures, m_owner->tipLabel());
    count(outcome, reason);
}

int CRunControl::beginApplication(const QString &title, const QString &url, const QString &category)
{
    return CItemRecorder::instance()->beginApplication(
        itemOf(m_runKey, m_page, title, url, category), m_owner->tipLabel());
}

void CRunControl::complete(int application, CJournal::Outcome outcome, const QString &reason,
                           const QStringList &pictures, bool last)
{
    CItemRecorder::instance()->complete(application, outcome, reason, pictures, last,
                                        m_owner->tipLabel());
    count(outcome, reason);
}

void CRunControl::count(CJournal::Outcome outcome, const QString &reason)
{
    switch (outcome) {
    case CJournal::Outcome::NotInFront:
    case CJournal::Outcome::NotClicked:
        ++m_notInFrontRow;
        m_notClickedWhy = outcome == CJournal::Outcome::NotClicked ? reason : QString();
        break;
    case CJournal::Outcome::PageUnreadable:
        ++m_unreadableRow;
        m_notInFrontRow = 0;
        break;
    case CJournal::Outcome::Failed:
    case CJournal::Outcome::ResultNeverShown:
        ++m_failedRow;
        m_notInFrontRow = 0;
        m_unreadableRow = 0;
        break;
    case CJournal::Outcome::Applied:
        m_failedRow = 0;
        m_notInFrontRow = 0;
        m_unreadableRow = 0;
        break;
    default:
        // Items that needed no click say nothing of the screen.
        break;
    }
    if (m_state != State::Running)
        return;
    const int limit = CAppState::ms_pauseAfter;
    if (m_notInFrontRow >= limit)
        pauseFor(m_notClickedWhy.isEmpty()
                     ? QStringLiteral("连续%1个商品因程序窗口不在最前而无法点击").arg(limit)
                     : QStringLiteral("连续%1个商品没有点击:%2").arg(limit).arg(m_notClickedWhy));
    else if (m_failedRow >= limit)
        pauseFor(QStringLiteral("连续%1次点击申请失败").arg(limit));
    else if (m_unreadableRow >= limit)
        pauseFor(QStringLiteral("连续%1个商品点击后商品页无法读取").arg(limit));
}

void CRunControl::recordWithoutRun(CJournal::Page page, CJournal::Outcome outcome,
                                   const QString &title, const QString &url, const QString &reason,
                                   const QStringList &pictures, CTabPage *owner)
{
    CItemRecorder::instance()->record(itemOf(0, page, title, url, QString()), outcome, reason,
                                      pictures, owner ? owner->tipLabel() : nullptr);
}

CRunControl::BeforeClick CRunControl::beforeClick(State state, bool pageReplaced)
{
    if (state == State::Stopping)
        return {true, CJournal::Outcome::StoppedByUser, QStringLiteral("用户停止,未申请")};
    if (state == State::Pausing)
        return {true, CJournal::Outcome::StoppedByUser, QStringLiteral("用户暂停,未申请")};
    if (pageReplaced)
        return {true, CJournal::Outcome::Skipped, QStringLiteral("商品页已被其他页面替换,未申请")};
    return {};
}

CJournal::Totals CRunControl::totals() const
{
    return CItemRecorder::instance()->totals(m_runKey);
}

QString CRunControl::withCounts(const QString &why) const
{
    return why + QStringLiteral(" (") + totals().text() + QLatin1Char(')');
}

void CRunControl::showOn(QPushButton *stopButton, QPushButton *pauseButton, const QString &idleText)
{
    const bool active = isActive();
    stopButton->setVisible(active || !idleText.isEmpty());
    pauseButton->setVisible(active);
    if (!active) {
        stopButton->setText(idleText);
        stopButton->setToolTip(QString());
        stopButton->setEnabled(true);
        return;
    }
    const QString key = keyText();
    const bool stopping = m_state == State::Stopping;
    stopButton->setEnabled(!stopping);
    if (stopping)
        stopButton->setText(QStringLiteral("正在停止..."));
    else if (m_keyProblem.isEmpty())
        stopButton->setText(QStringLiteral("停止 (%1)").arg(key));
    else
        stopButton->setText(QStringLiteral("停止"));
    stopButton->setToolTip(
        m_keyProblem.isEmpty()
            ? QStringLiteral("停止%1; 其他窗口在前时也可以按 %2 停止,暂停时也可以").arg(m_what, key)
            : QStringLiteral("停止%1; 全局停止键 %2 不可用(%3),请用此按钮停止")
                  .arg(m_what, key, m_keyProblem));
    pauseButton->setEnabled(m_state == State::Running || m_state == State::Paused);
    pauseButton->setText(m_state == State::Paused    ? QStringLiteral("继续")
                         : m_state == State::Pausing ? QStringLiteral("正在暂停...")
                                                     : QStringLiteral("暂停"));
    pauseButton->setToolTip(m_state == State::Paused
                                ? QStringLiteral("从暂停的地方继续%1").arg(m_what)
                                : QStringLiteral("当前商品完成后暂停%1").arg(m_what));
}
