#include "CLogin.h"

#include "CAppState.h"
#include "CWebFrame.h"
#include "MyCookieJar.h"

#include <QDebug>
#include <QNetworkCookie>
#include <QPointer>
#include <QVariantList>

namespace {
const QString kSubmitButtons =
    QStringLiteral("document.querySelectorAll('button[id=J_SubmitStatic]')");

QString setFieldScript(const QString &id, const QString &value)
{
    return QStringLiteral("(function () { var e = document.getElementById(%1);"
                          " if (e) e.value = %2; })();")
        .arg(CWebFrame::scriptString(id), CWebFrame::scriptString(value));
}
} // namespace

void CLogin::autoLogin(const QString &address, CWebFrame *frame)
{
    if (CAppState::ms_autoLogin != 1 || address != CAppState::ms_loginUrl)
        return;
    // The page calls this with the address it expects to show; the document itself may come
    // from elsewhere (the user went on before logging in), and must not receive the password.
    const QUrl::FormattingOptions site =
        QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment;
    if (!frame->url().matches(QUrl(CAppState::ms_loginUrl), site))
        return;
    // The fields and the list of buttons in one script: one wait, after which the frame
    // (which a later load's handler may drop) is checked again before each click.
    const QPointer<CWebFrame> guard(frame);
    const QVariantList submits =
        frame
            ->runScript(
                setFieldScript(QStringLiteral("TPL_username_1"), CAppState::ms_loginUser) +
                setFieldScript(QStringLiteral("TPL_password_1"), CAppState::ms_loginPasswd) +
                QStringLiteral("Array.prototype.map.call(%1, function (b) {"
                               " return b.getAttribute('type') === 'submit'; })")
                    .arg(kSubmitButtons))
            .toList();
    for (int i = 0; i < submits.size() && guard; ++i) {
        if (!submits.at(i).toBool())
            continue;
        qDebug().noquote() << QStringLiteral("autologin");
        frame->runScript(QStringLiteral("%1[%2].click();").arg(kSubmitButtons).arg(i));
    }
}

void CLogin::readLoginNick(MyCookieJar *jar, const QUrl &address)
{
    if (!CAppState::ms_loginNick.isEmpty())
        return;
    const QList<QNetworkCookie> cookies = jar->cookiesForUrl(address);
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.name() == "lgc")
            CAppState::ms_loginNick = QString::fromUtf8(cookie.value());
    }
}
