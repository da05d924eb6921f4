#include "CClickRequest.h"

#include "CAppState.h"
#include "CLocalWait.h"
#include "CMouseMove.h"
#include "CSubmission.h"

#include <QDebug>

CClickRequest::CClickRequest(QObject *parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_overdue = true;
        qDebug().noquote() << QStringLiteral("点击结果超时:") + m_item.url.toString();
        emit overdue();
    });
}

int CClickRequest::deadlineMs()
{
    return qMax(CAppState::ms_clickTimeoutMs, 2 * CMouseMove::longestSequenceMs());
}

bool CClickRequest::begin(const Item &item)
{
    if (m_pending)
        return false;
    m_pending = true;
    m_overdue = false;
    m_screenChanged = false;
    m_item = item;
    m_deadline.start(deadlineMs());
    return true;
}

void CClickRequest::cancel()
{
    m_deadline.stop();
    m_pending = false;
    m_overdue = false;
    m_screenChanged = false;
    m_item = {};
    m_application = 0;
    m_pictures.clear();
    m_notClicked.clear();
}

void CClickRequest::programChangedScreen()
{
    if (m_pending)
        m_screenChanged = true;
}

void CClickRequest::setReport(const QStringList &pictures, const QString &notClicked)
{
    if (!m_pending)
        return;
    m_pictures = pictures;
    m_notClicked = notClicked;
}

std::optional<CClickRequest::Answer> CClickRequest::answer(bool driverOk,
                                                           QWebEngineProfile *profile)
{
    const CLocalWait::QuitCheck quit;
    Answer answer;
    answer.ok = driverOk;
    answer.overdue = m_overdue;
    answer.item = m_item;
    answer.application = m_application;
    const QString applied =
        m_overdue ? QStringLiteral("结果超时后返回:申请成功") : QStringLiteral("申请成功");
    // A late word of success is the shop's to confirm: the run went on when its time was up
    // and put another page where the result box was awaited, so the change the driver saw
    // may be that page's; as is one judged while the program changed its own screen.
    if (driverOk && !m_overdue && !m_screenChanged) {
        answer.outcome = CJournal::Outcome::Applied;
        answer.why = applied;
    } else if (!m_notClicked.isEmpty()) {
        // Nothing was clicked: the shop cannot have the application.
        answer.outcome = CJournal::Outcome::NotClicked;
        answer.why = m_notClicked;
        answer.pictures = m_pictures;
    } else if (!m_pending) {
        // No request to read the shop for: the driver's word stands.
        answer.outcome = CJournal::Outcome::Failed;
        answer.why = QStringLiteral("点击申请失败,商品页未显示申请");
    } else {
        answer.ok = false;
        answer.pictures = m_pictures;
        const QString url = m_item.url.toString();
        switch (CSubmission::readApplication(profile, m_item.url)) {
        case CSubmission::Application::Sent:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页显示已提交申请:") + url;
            answer.ok = true;
            answer.outcome = CJournal::Outcome::Applied;
            answer.why = m_overdue  ? applied
                         : driverOk ? QStringLiteral("申请成功,商品页显示已提交申请")
                                    : QStringLiteral("结果框没有出现,商品页显示已提交申请");
            break;
        case CSubmission::Application::NotSent:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页未显示申请:") + url;
            answer.outcome = CJournal::Outcome::Failed;
            answer.why = QStringLiteral("点击申请失败,商品页未显示申请");
            break;
        case CSubmission::Application::Unknown:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页无法读取:") + url;
            answer.outcome = CJournal::Outcome::PageUnreadable;
            answer.why = QStringLiteral("结果没有出现,商品页无法读取");
            break;
        }
    }
    if (quit.quitting())
        return std::nullopt;
    cancel();
    return answer;
}
