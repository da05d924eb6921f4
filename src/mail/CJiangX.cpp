/*
 * Shows a dialog from which the user mails a daily prize entry out of their own mailbox, and keeps
 * count of the entries. A click on either mood icon goes through slotTurnPage, which checks the
 * fields, the mail provider and the day, then through sendPrizeMail, which hands the mail to an
 * Smtp object. That object's finished signal leads to slotMailFinished, the one place where the
 * day and the count are recorded. The account, the count and the last day live in CAppState,
 * shared with other dialogs, and are also written to the ini file. Closing the dialog stores the
 * account fields, so the paths that end in close() store them too.
 */
#include "CJiangX.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CToolButton.h"
#include "Smtp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalMapper>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kNoticeTitle = QStringLiteral("提示");

// The text is inserted as HTML, so anything that comes from outside must be escaped by the caller,
// as slotMailFinished does with the failure reason.
QString redNotice(const QString &text)
{
    return QStringLiteral("<font color='red' size=5><B>%1</B><BR></font>").arg(text);
}
} // namespace

CJiangX::CJiangX(QWidget *parent)
    : QDialog(parent), m_addressEdit(new QLineEdit(this)), m_passwdEdit(new QLineEdit(this)),
      m_saveCheck(new QCheckBox(QStringLiteral("自动保存"), this)),
      m_clickNumLabel(new QLabel(this))
{
    setFixedSize(443, 360);
    setWindowTitle(QStringLiteral("有奖参与"));
    setWindowIcon(QIcon(QStringLiteral(":/image/title/jiang.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);

    auto *laugh = new CToolButton(QStringLiteral(":/image/sysButton/Laugh.png"), this, 155);
    laugh->setText(QStringLiteral("<font color='blue'>Kelmora今天很给力</font>"));
    auto *sad = new CToolButton(QStringLiteral(":/image/sysButton/Sad.png"), this, 155);
    sad->setText(QStringLiteral("<font color='blue'>Kelmora今天不给力</font>"));
    auto *mapper = new QSignalMapper(this);
    connect(laugh, &CToolButton::myToolClicked, mapper, qOverload<>(&QSignalMapper::map));
    connect(sad, &CToolButton::myToolClicked, mapper, qOverload<>(&QSignalMapper::map));
    mapper->setMapping(laugh, QStringLiteral("0"));
    mapper->setMapping(sad, QStringLiteral("1"));
    m_moods = {laugh, sad};
    connect(mapper, &QSignalMapper::mappedString, this, &CJiangX::slotTurnPage);

    m_clickNumLabel->setAlignment(Qt::AlignCenter);
    showClickNum(CAppState::ms_mailClickNum);
    auto *moodRow = new QHBoxLayout;
    moodRow->addWidget(laugh);
    moodRow->addWidget(m_clickNumLabel);
    moodRow->addWidget(sad);

    auto *notes = new QLabel(
        QStringList{
            QStringLiteral("说明:"),
            QStringLiteral("1:为感谢很多忠实客户对我们一如既往的支持，我们特别新建此版块。"),
            QStringLiteral("2:每天点击试用后的心情图标，会向我们发送一封邮件，每个月月底"),
            QStringLiteral("如有中奖我们会将中奖的消息通过邮件的形式通知给你。"),
            QStringLiteral("3:如有安全软件阻止发送，请点允许即可。"),
            QStringLiteral("4:每天点一下，给你送惊喜！"), QString(),
            QStringLiteral("设置发送的邮箱地址(支持163，126，qq邮箱，其他暂不支持):")}
            .join(QStringLiteral("\r\n")),
        this);
    auto *notesRow = new QHBoxLayout;
    notesRow->addWidget(notes);

    auto *smtpHelp = new QPushButton(QStringLiteral("开启smtp方法"), this);
    connect(smtpHelp, &QPushButton::clicked, this, &CJiangX::slotMailUse);
    auto *smtpRow = new QHBoxLayout;
    smtpRow->addWidget(
        new QLabel(QStringLiteral("如设置成qq邮箱，请将smtp服务开启，否则我们无法收到"), this));
    smtpRow->addWidget(smtpHelp);

    m_passwdEdit->setEchoMode(QLineEdit::Password);
    // Connected before the stored state is restored below, so setChecked(true) there runs the slot
    // too and writes mail/save as 1 again, the value it was restored from.
    connect(m_saveCheck, &QCheckBox::stateChanged, this, &CJiangX::slotSaveMailCheck);
    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(new QLabel(QStringLiteral("邮箱地址:"), this));
    accountRow->addWidget(m_addressEdit);
    accountRow->addWidget(new QLabel(QStringLiteral("密码:"), this));
    accountRow->addWidget(m_passwdEdit);
    accountRow->addWidget(m_saveCheck);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(moodRow);
    layout->addLayout(notesRow);
    layout->addLayout(smtpRow);
    layout->addLayout(accountRow);

    m_saveCheck->setFocus();
    // The fields are filled in only when saving was chosen; otherwise they start empty, even if
    // CAppState still holds an account from earlier in this run.
    if (CAppState::ms_mailSave == 1) {
        m_addressEdit->setText(CAppState::ms_mailAddress);
        m_passwdEdit->setText(CAppState::ms_mailPasswd);
        m_saveCheck->setChecked(true);
    }
}

void CJiangX::showClickNum(int n)
{
    m_clickNumLabel->setText(QStringLiteral("<font size=8>%1</font>").arg(n));
}

// Writes the choice as soon as the box is toggled, not on close. Qt reports a checked box as 2,
// which is stored as 1; unchecked stays 0.
void CJiangX::slotSaveMailCheck(int state)
{
    QSettings ini(CConfig::iniPathInUse(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("mail/save"), state != 0 ? 1 : 0);
}

void CJiangX::closeEvent(QCloseEvent *event)
{
    // Starts true because leaving the box unchecked removes the password on purpose, which is no
    // failure to report. Only a failed writeSecret clears it.
    bool saved = true;
    {
        QSettings ini(CConfig::iniPathInUse(), QSettings::IniFormat);
        CConfig::writeCodedText(ini, QStringLiteral("mail/address"), m_addressEdit->text());
        // The mailbox password stays on disk only when the user asked for it.
        if (m_saveCheck->isChecked())
            saved = CConfig::writeSecret(ini, QStringLiteral("mail/passwd"), m_passwdEdit->text());
        else
            ini.remove(QStringLiteral("mail/passwd"));
    }
    // Shown after the block above has ended: the QSettings destructor has by then written the
    // changes out, so the file does not wait for the user to dismiss the notice.
    if (!saved)
        CCommonFun::showSecretNotSaved(this);
    // Kept in memory whether or not the box is checked.
    CAppState::ms_mailAddress = m_addressEdit->text().trimmed();
    CAppState::ms_mailPasswd = m_passwdEdit->text().trimmed();
    QDialog::closeEvent(event);
}

void CJiangX::slotMailUse()
{
    QDesktopServices::openUrl(QUrl(CAppState::ms_mailHelpUrl));
    QDesktopServices::openUrl(QUrl(CAppState::ms_siteUrl));
}

// Finds the server through two parallel lists: the suffix at index 2 belongs to the host at index
// 2, so both must be kept in the same order. The first matching suffix wins. An unknown suffix and
// a suffix without a host both give an empty string, which slotTurnPage treats as an unsupported
// mailbox.
QString CJiangX::smtpHostFor(const QString &address)
{
    for (int i = 0; i < CAppState::ms_mailSuffixes.size(); ++i) {
        const QString &suffix = CAppState::ms_mailSuffixes.at(i);
        if (!suffix.isEmpty() && address.endsWith(suffix, Qt::CaseInsensitive))
            return CAppState::ms_mailSmtpHosts.value(i);
    }
    return {};
}

void CJiangX::slotTurnPage(const QString &)
{
    const QString address = m_addressEdit->text().trimmed();
    const QString password = m_passwdEdit->text().trimmed();
    if (address.isEmpty() || password.isEmpty()) {
        CCommonFun::showMessage(kNoticeTitle, redNotice(QStringLiteral("请先填写好邮件信息！")),
                                this);
        return;
    }
    if (smtpHostFor(address).isEmpty()) {
        CCommonFun::showMessage(
            kNoticeTitle,
            redNotice(QStringLiteral("请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！")),
            this);
        return;
    }
    // Compared with the day of the last mail that was taken, not of the last attempt, so a failed
    // mail can be tried again the same day.
    const QDate today = CClock::today();
    if (CAppState::ms_mailClickDate == today) {
        CCommonFun::showMessage(
            kNoticeTitle, redNotice(QStringLiteral("今天已经提交过了！感谢您的参与！")), this);
        close();
        return;
    }

    // The day counts once the server took the mail: one that fails leaves the day's chance.
    sendPrizeMail();
}

// Runs once the Smtp object reports its result. The icons are enabled again first, so that after a
// failure the user can retry in the same dialog.
void CJiangX::slotMailFinished(bool ok, const QString &reason)
{
    for (QWidget *mood : std::as_const(m_moods))
        mood->setEnabled(true);
    if (!ok) {
        CCommonFun::showMessage(
            kNoticeTitle,
            redNotice(QStringLiteral("邮件没有发出，今天的参与没有计数，请检查后再试！")) +
                reason.toHtmlEscaped(),
            this);
        return;
    }
    const QDate today = CClock::today();
    // Another prize dialog may have counted the day while this mail was on its way.
    if (CAppState::ms_mailClickDate != today) {
        // The number the mail carried, fixed when it was sent: with 4 counted before, the mail
        // said 5 and 5 is stored now.
        CAppState::ms_mailClickNum = m_mailClickNum;
        showClickNum(CAppState::ms_mailClickNum);
        {
            QSettings ini(CConfig::iniPathInUse(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("mail/clicknum"), CAppState::ms_mailClickNum);
            ini.setValue(QStringLiteral("mail/clickdate"), today);
        }
        CAppState::ms_mailClickDate = today;
    }
    CCommonFun::showMessage(
        kNoticeTitle, redNotice(QStringLiteral("感谢您的参与！请注意每个月月末的邮件。")), this);
    close();
}

// Expects the checks of slotTurnPage to have passed, so the fields are filled and a host exists.
// Returns without waiting for the result.
void CJiangX::sendPrizeMail()
{
    m_username = m_addressEdit->text().trimmed();
    m_password = m_passwdEdit->text().trimmed();
    m_serverPort = QString::number(CAppState::ms_mailPort);
    m_smtpserver = smtpHostFor(m_username);
    // Angle brackets are how SMTP writes the addresses in MAIL FROM and RCPT TO.
    m_from = QStringLiteral("<") + m_username + QStringLiteral(">");
    m_tolist = QStringList{QStringLiteral("<") + CAppState::ms_mailPrizeBox + QStringLiteral(">")};
    m_mailClickNum = CAppState::ms_mailClickNum + 1;
    const QString content = QStringLiteral("kefuQQ:") + CAppState::ms_contactQq +
                            QStringLiteral("点击次数:") + QString::number(m_mailClickNum);

    // Disabled until slotMailFinished: the date check cannot stop a second click while the first
    // mail is still on its way, since the day is recorded only on success.
    for (QWidget *mood : std::as_const(m_moods))
        mood->setEnabled(false);
    // Lives on its own until the process ends: its log is saved whenever its connection
    // closes, also after the dialog went.
    auto *smtp = new Smtp(m_smtpserver, m_serverPort, m_username, m_password, m_from, m_tolist,
                          content, content);
    // With the dialog as receiver, Qt drops this connection when the dialog is destroyed, so a
    // late result cannot call into a deleted object.
    connect(smtp, &Smtp::finished, this, &CJiangX::slotMailFinished);

    qDebug().noquote() << "m_smtpserver" << m_smtpserver;
    qDebug().noquote() << "m_serverPort" << m_serverPort;
    qDebug().noquote() << "m_username" << m_username;
    qDebug().noquote() << "m_from" << m_from;
    qDebug().noquote() << "subject" << content;
    qDebug().noquote() << "content" << content;
    qDebug().noquote() << "m_tolist" << m_tolist.join(QLatin1Char(','));
    // Marks the end of this method only; whether the server took the mail is told by the finished
    // signal.
    qDebug().noquote() << "sendmail finish";
}
