/*
 * Shows a contact line with a chat link and a site line, and opens a clicked link of either
 * through one shared handler.
 */
#include "CSoftZiXunDlg.h"

#include "AboutUsDialog.h"
#include "CAppState.h"
#include "CCommonFun.h"

#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

CSoftZiXunDlg::CSoftZiXunDlg(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);
    setWindowIcon(QIcon(QStringLiteral(":/image/title/zixun.png")));
    setWindowTitle(QStringLiteral("咨询"));

    auto *qqLabel = new QLabel(this);
    // The chat address is escaped again for the href attribute, where its "&" must be written as
    // an entity. One arg() call fills both places, so percent signs in the values are not read as
    // markers.
    qqLabel->setText(QStringLiteral("客服QQ:%1 <a href=\"%2\"><img src=\":/html/qq.gif\"></a>")
                         .arg(CAppState::ms_contactQq.toHtmlEscaped(),
                              chatUrl(CAppState::ms_contactQq).toHtmlEscaped()));
    auto *siteLabel = new QLabel(AboutUsDialog::siteLine(), this);
    // Without a browser the address is given to copy rather than a click doing nothing.
    for (QLabel *label : {qqLabel, siteLabel})
        connect(label, &QLabel::linkActivated, this,
                [this](const QString &link) { CCommonFun::openLink(QUrl(link), this); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(qqLabel);
    layout->addWidget(siteLabel);
}

QString CSoftZiXunDlg::chatUrl(const QString &qq)
{
    // Encoding keeps the value inside its parameter: a&b becomes a%26b.
    return QStringLiteral("http://wpa.qq.com/msgrd?v=3&uin=%1&site=qq&menu=yes")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(qq)));
}
