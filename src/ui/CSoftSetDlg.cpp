#include "CSoftSetDlg.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CHtmlBrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <initializer_list>

namespace {
// A row of labels and fields, in the order given.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *layout = new QHBoxLayout;
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return layout;
}

// A position field filled with a click target.
QLineEdit *positionEdit(int value, QWidget *parent)
{
    return new QLineEdit(QString::number(value), parent);
}

// Writes a position field under the key of the current screen size and answers its number.
int savePosition(QSettings &ini, const char *key, const QLineEdit *edit)
{
    const int value = CSoftSetDlg::fieldNumber(edit->text());
    const QString group = CConfig::positionGroup(
        QSize(CAppState::ms_posScreenWidth.load(), CAppState::ms_posScreenHeight.load()));
    ini.setValue(group + QLatin1Char('/') + QLatin1String(key), value);
    return value;
}
} // namespace

CSoftSetDlg::CSoftSetDlg(QWidget *parent)
    : QDialog(parent), m_waitCombo(new QComboBox(this)), m_autoLoginCheck(new QCheckBox(this)),
      m_showCursorCheck(new QCheckBox(this)), m_mainXEdit(positionEdit(CAppState::ms_mainX, this)),
      m_mainYEdit(positionEdit(CAppState::ms_mainY, this)),
      m_zhiXEdit(positionEdit(CAppState::ms_zhi_x, this)),
      m_zhiYEdit(positionEdit(CAppState::ms_zhi_y, this)),
      m_zhiWEdit(positionEdit(CAppState::ms_zhi_w, this)),
      m_zhiHEdit(positionEdit(CAppState::ms_zhi_h, this)),
      m_tiBtnXEdit(positionEdit(CAppState::ms_tiBtnX, this)),
      m_tiBtnYEdit(positionEdit(CAppState::ms_tiBtnY, this)), m_userEdit(new QLineEdit(this)),
      m_passwdEdit(new QLineEdit(this)), m_sureButton(new QPushButton(this))
{
    setWindowIcon(QIcon(QStringLiteral(":/image/title/set.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);

    const auto label = [this](const QString &text) { return new QLabel(text, this); };

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        label(QStringLiteral("<font color='red'>注意:如果配置更改生效请按确定，直接关闭窗口无法"
                             "生效。</font>")),
        0, Qt::AlignLeft);

    // Free-apply and submit buttons.
    auto *clickBox = new QGroupBox(QStringLiteral("免费申请,提交按钮位置设置"), this);
    auto *clickLayout = new QVBoxLayout(clickBox);
    m_showCursorCheck->setText(QStringLiteral("移动点击过程中显示光标"));
    m_showCursorCheck->setChecked(CAppState::ms_showCursor == 1);
    clickLayout->addWidget(m_showCursorCheck);
    for (int seconds = 4; seconds <= 10; ++seconds)
        m_waitCombo->addItem(QString::number(seconds));
    const int waitIndex = m_waitCombo->findText(QString::number(CAppState::ms_waitWin));
    if (waitIndex >= 0)
        m_waitCombo->setCurrentIndex(waitIndex);
    clickLayout->addLayout(row({label(QStringLiteral("申请后计算机延时最长秒数:")), m_waitCombo}));
    clickLayout->addLayout(row({label(QStringLiteral("免费申请按钮")), label(QStringLiteral("X:")),
                                m_mainXEdit, label(QStringLiteral("Y:")), m_mainYEdit}));
    clickLayout->addLayout(row({label(QStringLiteral("提交按钮")), label(QStringLiteral("X:")),
                                m_tiBtnXEdit, label(QStringLiteral("Y:")), m_tiBtnYEdit}));
    auto *shenHelp = new QPushButton(QStringLiteral("免费按钮位置设置使用文档"), this);
    clickLayout->addWidget(shenHelp, 0, Qt::AlignLeft);
    layout->addWidget(clickBox);

    // The random mode's list grid.
    auto *zhiBox = new QGroupBox(QStringLiteral("随机自动试用设置"), this);
    auto *zhiLayout = new QVBoxLayout(zhiBox);
    zhiLayout->addLayout(row({label(QStringLiteral("鼠标初始化位置")), label(QStringLiteral("X:")),
                              m_zhiXEdit, label(QStringLiteral("Y:")), m_zhiYEdit}));
    zhiLayout->addLayout(
        row({label(QStringLiteral("鼠标每次移动值:")), label(QStringLiteral("宽度:")), m_zhiWEdit,
             label(QStringLiteral("高度:")), m_zhiHEdit}));
    auto *zhiHelp = new QPushButton(QStringLiteral("随机试用设置使用文档"), this);
    zhiLayout->addWidget(zhiHelp, 0, Qt::AlignLeft);
    layout->addWidget(zhiBox);

    // The account for the automatic login.
    auto *loginBox = new QGroupBox(QStringLiteral("自动登录淘宝"), this);
    auto *loginLayout = new QVBoxLayout(loginBox);
    m_passwdEdit->setEchoMode(QLineEdit::Password);
    loginLayout->addLayout(row({label(QStringLiteral("用户名:")), m_userEdit}));
    loginLayout->addLayout(row({label(QStringLiteral("密码:")), m_passwdEdit}));
    m_autoLoginCheck->setText(QStringLiteral("保存信息，下次自动登录。"));
    loginLayout->addWidget(m_autoLoginCheck);
    loginLayout->addWidget(label(QStringLiteral("注意:如淘宝提示验证码，请手动输入")));
    if (CAppState::ms_autoLogin == 0 || CAppState::ms_autoLogin == 1) {
        m_autoLoginCheck->setChecked(CAppState::ms_autoLogin == 1);
        m_userEdit->setText(CAppState::ms_loginUser);
        m_passwdEdit->setText(CAppState::ms_loginPasswd);
    }
    layout->addWidget(loginBox);

    m_sureButton->setText(QStringLiteral("确定"));
    layout->addWidget(m_sureButton, 0, Qt::AlignHCenter);

    connect(m_sureButton, &QPushButton::clicked, this, &CSoftSetDlg::slotSureClick);
    connect(shenHelp, &QPushButton::clicked, this, &CSoftSetDlg::slotShenPosShuoM);
    connect(zhiHelp, &QPushButton::clicked, this, &CSoftSetDlg::slotZhiPagePosShuoM);
}

int CSoftSetDlg::fieldNumber(const QString &text)
{
    return text.trimmed().toInt();
}

void CSoftSetDlg::slotSureClick()
{
    CAppState::ms_posChanged = true;
    // The settings file this run loaded.
    QSettings ini(CConfig::iniPathInUse(), QSettings::IniFormat);

    CAppState::ms_showCursor = m_showCursorCheck->isChecked() ? 1 : 0;
    ini.setValue(QStringLiteral("main/showcursor"), CAppState::ms_showCursor.load());

    CAppState::ms_mainX = savePosition(ini, "main_x", m_mainXEdit);
    CAppState::ms_mainY = savePosition(ini, "main_y", m_mainYEdit);
    CAppState::ms_tiBtnX = savePosition(ini, "tibtn_x", m_tiBtnXEdit);
    CAppState::ms_tiBtnY = savePosition(ini, "tibtn_y", m_tiBtnYEdit);
    CAppState::ms_zhi_x = savePosition(ini, "zhi_x", m_zhiXEdit);
    CAppState::ms_zhi_y = savePosition(ini, "zhi_y", m_zhiYEdit);
    CAppState::ms_zhi_w = savePosition(ini, "zhi_w", m_zhiWEdit);
    CAppState::ms_zhi_h = savePosition(ini, "zhi_h", m_zhiHEdit);

    CAppState::ms_autoLogin = m_autoLoginCheck->isChecked() ? 1 : 0;
    ini.setValue(QStringLiteral("main/autologin"), CAppState::ms_autoLogin);

    CAppState::ms_loginUser = m_userEdit->text().trimmed();
    CAppState::ms_loginPasswd = m_passwdEdit->text().trimmed();
    CConfig::writeCodedText(ini, QStringLiteral("main/lguser"), CAppState::ms_loginUser);
    if (!CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), CAppState::ms_loginPasswd))
        CCommonFun::showSecretNotSaved(this);

    CAppState::ms_waitWin = m_waitCombo->currentText().toInt();
    ini.setValue(QStringLiteral("main/waitwin"), CAppState::ms_waitWin.load());
    close();
    // The file is written when the settings object goes away here.
}

void CSoftSetDlg::slotShenPosShuoM()
{
    CHtmlBrowser::showHelpWindow(QStringLiteral("免费申请,提交按钮位置设置值"), QSize(990, 618),
                                 QStringLiteral(":/html/shou_exp.html"), windowFlags());
}

void CSoftSetDlg::slotZhiPagePosShuoM()
{
    CHtmlBrowser::showHelpWindow(QStringLiteral("随机自动试用设置值"), QSize(1019, 723),
                                 QStringLiteral(":/html/zhi_exp.html"), windowFlags());
}
