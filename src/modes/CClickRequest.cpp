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
    m_item = item;
    m_deadline.start(deadlineMs());
    return true;
}

void CClickRequest::cancel()
{
    m_deadline.stop();
    m_pending = false;
    m_overdue = false;
    m_item = {};
}

std::optional<CClickRequest::Answer> CClickRequest::answer(bool driverOk,
                                                           QWebEngineProfile *profile)
{
    const CLocalWait::QuitCheck quit;
    bool ok = driverOk;
    if (!driverOk && m_pending) {
        const QString url = m_item.url.toString();
        switch (CSubmission::readApplication(profile, m_item.url)) {
        case CSubmission::Application::Sent:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页显示已提交申请:") + url;
            ok = true;
            break;
        case CSubmission::Application::NotSent:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页未显示申请:") + url;
            break;
        case CSubmission::Application::Unknown:
            qDebug().noquote() << QStringLiteral("结果没有出现,商品页无法读取:") + url;
            break;
        }
    }
    if (quit.quitting())
        return std::nullopt;
    const Answer answer{ok, m_overdue, m_item};
    cancel();
    return answer;
}
