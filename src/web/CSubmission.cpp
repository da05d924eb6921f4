#include "CSubmission.h"

#include "CAppState.h"
#include "CClock.h"
#include "CLocalWait.h"
#include "CLogin.h"
#include "CPageReader.h"
#include "CRecordWrite.h"
#include "CWebFrame.h"

#include <QDate>
#include <QDebug>
#include <QLabel>
#include <QSqlQuery>
#include <QWebEnginePage>

void CSubmission::writeAnswer(CWebFrame *frame, const QString &answer)
{
    qDebug().noquote() << QStringLiteral("准备开始写答案");
    // One script, so the page is scrolled and written in one go, or not at all when the item
    // has been replaced meanwhile.
    frame->runScript(
        QStringLiteral(
            "(function () { window.scrollTo(0, 0);"
            " var e = document.getElementById('J_AnswerInput'); if (e) e.value = %1; })();")
            .arg(CWebFrame::scriptString(answer)));
}

void CSubmission::showCounts(bool clearTip, bool success, int successCount, int failCount,
                             QLabel *countLabel, QLabel *tipLabel)
{
    if (countLabel)
        countLabel->setText(QStringLiteral("<font size=5>成功次数:%1 失败次数:%2</font>")
                                .arg(successCount)
                                .arg(failCount));
    if (!tipLabel)
        return;
    if (success)
        tipLabel->setText(CRecordWrite::withWarning(
            clearTip ? QString()
                     : QStringLiteral("<font size=5>申请成功,此商品的试用申请已提交</font>")));
    else
        tipLabel->setText(CRecordWrite::withWarning(
            QStringLiteral("<font size=5 color='white'>申请没有成功:点击后页面没有变化,"
                           "请在“功能设置”里点“示教点击位置”重新设置按钮位置</font>")));
}

namespace {
// Logs the trial pages' session in again from the check's own page, the way the pages do on
// the login form; false when only the user can log in or the shop did not take the login.
bool logInAgain(QWebEnginePage *page)
{
    if (CAppState::ms_autoLogin != 1)
        return false;
    CWebFrame form(page);
    if (!form.load(QUrl(CAppState::ms_loginUrl)) || !CPageReader::isLoginPage(form.toHtml()))
        return false;
    // Watched before the form is sent: the page it leads to may come while it is being sent.
    CLocalWait sent(CAppState::ms_pageTimeoutMs);
    QObject::connect(page, &QWebEnginePage::loadFinished, &sent, &CLocalWait::finish);
    CLogin::autoLogin(CAppState::ms_loginUrl, &form);
    if (sent.exec() != CLocalWait::Outcome::Finished)
        return false;
    CWebFrame member(page);
    return CPageReader::isLoggedIn(member.toHtml());
}
} // namespace

CSubmission::Application CSubmission::readApplication(QWebEngineProfile *profile, const QUrl &item)
{
    if (!profile || item.isEmpty())
        return Application::Unknown;
    const CLocalWait::QuitCheck quit;
    for (int attempt = 0; attempt <= CAppState::ms_retries && !quit.quitting(); ++attempt) {
        // A page of its own: the trial page may already show the next item.
        QWebEnginePage page(profile);
        CWebFrame frame(&page);
        // From the shop itself: the copy the browser keeps from before the application
        // still invites one.
        QWebEngineHttpRequest request(item);
        request.setHeader("Cache-Control", "no-cache");
        request.setHeader("Pragma", "no-cache");
        const QString html = frame.load(request) ? frame.toHtml() : QString();
        if (CPageReader::hasOwnApplication(html))
            return Application::Sent;
        // The session is gone (a lost session sends the page to the login form and forgets
        // it): read as a visitor, the page would invite an application the shop may have.
        if (CPageReader::isLoginPage(html) || CPageReader::asksToLogIn(html)) {
            qDebug().noquote() << QStringLiteral("商品页未登录,重新登录后再读:") + item.toString();
            if (!logInAgain(&page))
                return Application::Unknown;
            continue;
        }
        if (CPageReader::invitesApplication(html))
            return Application::NotSent;
    }
    return Application::Unknown;
}

void CSubmission::followDay()
{
    const QDate today = CClock::today();
    if (today == CAppState::ms_countDay)
        return;
    const bool newDay = CAppState::ms_countDay.isValid();
    CAppState::ms_countDay = today;
    if (!newDay)
        return;
    // The new day's stored count: the other page may have counted into it already.
    QSqlQuery query(CAppState::ms_db);
    query.prepare(
        QStringLiteral("select mscu from %1 where mdate=?").arg(QStringLiteral("tbResult")));
    query.addBindValue(today.toString(QStringLiteral("yyyy-MM-dd")));
    CAppState::ms_todaySuccess = query.exec() && query.next() ? query.value(0).toInt() : 0;
    CAppState::ms_successCount = CAppState::ms_todaySuccess;
    CAppState::ms_failCount = 0;
    CAppState::ms_zhiSuccessCount = 0;
    CAppState::ms_zhiFailCount = 0;
}
