/*
 * Builds the settings dialog from the values in CAppState and, on OK, writes the fields back both
 * there and to the settings file in use. Two flags follow the position fields: one says that their
 * values may be stored at all, the other that they hold changes OK has not stored yet. Positions
 * arrive by typing, by a screen pick that hides the dialog until the picker answers, or from
 * outside through the setters. OK checks the addresses first, then stores, syncs and closes, and
 * only afterwards emits its signals.
 */
#include "CSoftSetDlg.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CHtmlBrowser.h"
#include "CPointPicker.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace {
// A row of labels and fields, in the order given.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    // Made without a parent: the addLayout() or setLayout() call that receives the row takes
    // ownership of it.
    auto *layout = new QHBoxLayout;
    // The widgets may still be children of the dialog here; once the row joins a group box's
    // layout, Qt reparents them to that box.
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return layout;
}

// A position field filled with a click target.
QLineEdit *positionEdit(int value, QWidget *parent)
{
    return new QLineEdit(QString::number(value), parent);
}

// A button that Return does not press: Return in the dialog is OK.
QPushButton *sideButton(const QString &text, QWidget *parent)
{
    // Push buttons inside a QDialog are auto-default unless told otherwise, so one holding the
    // focus would take Return.
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// The shop's addresses in the advanced group, in their order there.
enum class AddressKind
{
    // Must parse as a web address with a host.
    Page,
    // Must hold both marks as well, which are replaced by 1 for the check.
    List,
    // A bare host with an optional port; a scheme or a path is refused.
    Host
};
// The index ties a setting to its field: makeAddressGroup() appends the edits in this order, and
// checkAddresses() and slotSureClick() pair m_addressEdits[i] with kAddresses[i]. Reordering the
// table is harmless, but adding edits to the list in another order would store addresses under the
// wrong keys.
const struct AddressSetting
{
    // Points at the live setting, so a comparison with it is against the address in use at that
    // moment.
    QString *value;
    // The key in the settings file, shown to the user as the field's tooltip too.
    const char *key;
    const char *label;
    // The label's mnemonic: Alt with it puts the keyboard into the field.
    char mnemonic;
    AddressKind kind;
} kAddresses[] = {
    {&CAppState::ms_loginUrl, "main/lurl", "登录页地址", 'G', AddressKind::Page},
    {&CAppState::ms_shouUrl, "main/shouurl", "试用首页地址", 'H', AddressKind::Page},
    {&CAppState::ms_listUrl, "main/mourl", "列表页地址", 'M', AddressKind::List},
    {&CAppState::ms_tmallHost, "main/tmallhost", "天猫商品主机", 'K', AddressKind::Host},
    {&CAppState::ms_taobaoHost, "main/taobaohost", "淘宝商品主机", 'B', AddressKind::Host},
};

// Writes a position field under the key of the current screen size and answers its number.
int savePosition(QSettings &ini, const char *key, const QLineEdit *edit)
{
    // Text that is no number is stored as 0. The number goes back to the caller for CAppState, so
    // memory and file hold the same value.
    const int value = CSoftSetDlg::fieldNumber(edit->text());
    // The group comes from the screen size held in CAppState, not from asking the screen again
    // here.
    const QString group = CConfig::positionGroup(
        QSize(CAppState::ms_posScreenWidth.load(), CAppState::ms_posScreenHeight.load()));
    ini.setValue(group + QLatin1Char('/') + QLatin1String(key), value);
    return value;
}
} // namespace

// The fields are filled once, here. The position fields get their values in this list, before any
// signal is connected.
CSoftSetDlg::CSoftSetDlg(QWidget *parent)
    : QDialog(parent), m_waitCombo(new QComboBox(this)), m_autoLoginCheck(new QCheckBox(this)),
      m_showCursorCheck(new QCheckBox(this)), m_mainXEdit(positionEdit(CAppState::ms_mainX, this)),
      m_mainYEdit(positionEdit(CAppState::ms_mainY, this)),
      m_zhiXEdit(positionEdit(CAppState::ms_zhi_x, this)),
      m_zhiYEdit(positionEdit(CAppState::ms_zhi_y, this)),
      m_zhiWEdit(positionEdit(CAppState::ms_zhi_w, this)),
      m_zhiHEdit(positionEdit(CAppState::ms_zhi_h, this)),
      m_tiBtnXEdit(positionEdit(CAppState::ms_tiBtnX, this)),
      m_tiBtnYEdit(positionEdit(CAppState::ms_tiBtnY, this)),
      m_tiCloseXEdit(positionEdit(CAppState::ms_tiCloseX, this)),
      m_tiCloseYEdit(positionEdit(CAppState::ms_tiCloseY, this)),
      m_zhiScrollEdit(positionEdit(CAppState::ms_zhiScrollY, this)),
      m_userEdit(new QLineEdit(this)), m_passwdEdit(new QLineEdit(this)),
      m_sureButton(new QPushButton(this)), m_noteLabel(new QLabel(this)),
      m_teachButton(sideButton(QStringLiteral("示教点击位置(&T)"), this)),
      m_checkButton(sideButton(QStringLiteral("检查位置(&C)"), this)),
      m_teachGridButton(sideButton(QStringLiteral("示教列表位置(&L)"), this)),
      m_picker(new CPointPicker(this))
{
    setWindowIcon(QIcon(QStringLiteral(":/image/title/set.png")));
    // Takes the question mark button off the title bar and keeps the other flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);

    const auto label = [this](const QString &text) { return new QLabel(text, this); };

    // The advanced group opens beside the rest: below it, the dialog would pass the bottom of
    // a screen 768 pixels high.
    auto *columns = new QHBoxLayout(this);
    auto *layout = new QVBoxLayout;
    columns->addLayout(layout);
    layout->addWidget(
        label(QStringLiteral("<font color='red'>注意:如果配置更改生效请按确定，直接关闭窗口无法"
                             "生效。</font>")),
        0, Qt::AlignLeft);
    // Wrapping lets a long reason add height instead of widening the dialog. While hidden, the
    // label takes no room; showNote() brings it up.
    m_noteLabel->setWordWrap(true);
    m_noteLabel->hide();
    layout->addWidget(m_noteLabel);

    // A pick button beside a pair of position fields.
    const auto pick = [this](QLineEdit *xEdit, QLineEdit *yEdit) {
        QPushButton *button = sideButton(QStringLiteral("选取"), this);
        button->setToolTip(QStringLiteral("点击后，下一次在屏幕上的点击位置填入左边的X和Y"));
        // The field pointers are captured by value, so each button keeps the pair it was made for
        // after the constructor has returned.
        connect(button, &QPushButton::clicked, this,
                [this, xEdit, yEdit] { pickInto(xEdit, yEdit); });
        // Appended in the order of the calls below: the three button pairs first, then the list's
        // start position. Callers of pickButtons() rely on that order.
        m_pickButtons << button;
        return button;
    };

    // Free-apply and submit buttons.
    auto *clickBox = new QGroupBox(QStringLiteral("免费申请,提交按钮位置设置"), this);
    auto *clickLayout = new QVBoxLayout(clickBox);
    m_showCursorCheck->setText(QStringLiteral("移动点击过程中显示光标"));
    m_showCursorCheck->setChecked(CAppState::ms_showCursor == 1);
    m_teachButton->setToolTip(
        QStringLiteral("在手动试用页面亲手申请一个商品，程序记下三次点击的位置"));
    m_checkButton->setToolTip(
        QStringLiteral("在打开的商品页面上，鼠标依次移到三个位置（不点击），并截图标出"));
    // The entries are bare numbers, because slotSureClick() turns the chosen text straight back
    // into an integer.
    for (int seconds = 4; seconds <= 10; ++seconds)
        m_waitCombo->addItem(QString::number(seconds));
    // A loaded wait outside 4 to 10, say 15, is not found and gives -1; the box then stays on its
    // first entry, 4.
    const int waitIndex = m_waitCombo->findText(QString::number(CAppState::ms_waitWin));
    if (waitIndex >= 0)
        m_waitCombo->setCurrentIndex(waitIndex);
    // Two settings to a row where they fit: the dialog leaves the toolbar's status lines in view
    // on a small screen.
    clickLayout->addLayout(
        row({m_showCursorCheck, label(QStringLiteral("申请后计算机延时最长秒数:")), m_waitCombo}));
    clickLayout->addLayout(
        row({label(QStringLiteral("免费申请按钮")), label(QStringLiteral("X:")), m_mainXEdit,
             label(QStringLiteral("Y:")), m_mainYEdit, pick(m_mainXEdit, m_mainYEdit)}));
    clickLayout->addLayout(
        row({label(QStringLiteral("提交按钮")), label(QStringLiteral("X:")), m_tiBtnXEdit,
             label(QStringLiteral("Y:")), m_tiBtnYEdit, pick(m_tiBtnXEdit, m_tiBtnYEdit)}));
    clickLayout->addLayout(
        row({label(QStringLiteral("结果关闭按钮")), label(QStringLiteral("X:")), m_tiCloseXEdit,
             label(QStringLiteral("Y:")), m_tiCloseYEdit, pick(m_tiCloseXEdit, m_tiCloseYEdit)}));
    // Teaching beside the usage document.
    auto *shenHelp = new QPushButton(QStringLiteral("免费按钮位置设置使用文档"), this);
    QHBoxLayout *clickButtons = row({m_teachButton, m_checkButton, shenHelp});
    // The stretch takes the spare width, so the buttons keep their size at the left.
    clickButtons->addStretch();
    clickLayout->addLayout(clickButtons);
    layout->addWidget(clickBox);

    // The random mode's list grid.
    auto *zhiBox = new QGroupBox(QStringLiteral("随机自动试用设置"), this);
    auto *zhiLayout = new QVBoxLayout(zhiBox);
    m_teachGridButton->setToolTip(
        QStringLiteral("在随机自动试用页面的列表上依次点击三个商品，程序算出下面的值"));
    // Made after the fields, so the keyboard's order through them stays as it was.
    m_showZhiCheck = new QCheckBox(QStringLiteral("显示随机自动试用页面(&R)"), this);
    m_showZhiCheck->setToolTip(
        QStringLiteral("勾选后按确定，主窗口出现“随机自动试用”页面；取消勾选则不再显示"));
    m_showZhiCheck->setChecked(CAppState::ms_showZhi == 1);
    zhiLayout->addLayout(
        row({label(QStringLiteral("鼠标初始化位置")), label(QStringLiteral("X:")), m_zhiXEdit,
             label(QStringLiteral("Y:")), m_zhiYEdit, pick(m_zhiXEdit, m_zhiYEdit)}));
    zhiLayout->addLayout(
        row({label(QStringLiteral("鼠标每次移动值:")), label(QStringLiteral("宽度:")), m_zhiWEdit,
             label(QStringLiteral("高度:")), m_zhiHEdit, label(QStringLiteral("列表页滚动位置:")),
             m_zhiScrollEdit}));
    auto *zhiHelp = new QPushButton(QStringLiteral("随机试用设置使用文档"), this);
    // On the buttons' row: the dialog must leave the main window's count line in sight on a
    // screen 768 pixels high, where it opens after a missed click sequence.
    QHBoxLayout *zhiButtons = row({m_showZhiCheck, m_teachGridButton, zhiHelp});
    zhiButtons->addStretch();
    zhiLayout->addLayout(zhiButtons);
    layout->addWidget(zhiBox);

    // The account for the automatic login.
    auto *loginBox = new QGroupBox(QStringLiteral("自动登录淘宝"), this);
    auto *loginLayout = new QVBoxLayout(loginBox);
    m_passwdEdit->setEchoMode(QLineEdit::Password);
    loginLayout->addLayout(row({label(QStringLiteral("用户名:")), m_userEdit}));
    loginLayout->addLayout(row({label(QStringLiteral("密码:")), m_passwdEdit}));
    m_autoLoginCheck->setText(QStringLiteral("保存信息，下次自动登录。"));
    loginLayout->addLayout(
        row({m_autoLoginCheck, label(QStringLiteral("注意:如淘宝提示验证码，请手动输入"))}));
    // Only 0 and 1 are values this dialog writes. With any other value the box stays clear and the
    // account fields empty; at 0 the account is still shown, just not ticked for automatic login.
    if (CAppState::ms_autoLogin == 0 || CAppState::ms_autoLogin == 1) {
        m_autoLoginCheck->setChecked(CAppState::ms_autoLogin == 1);
        m_userEdit->setText(CAppState::ms_loginUser);
        m_passwdEdit->setText(CAppState::ms_loginPasswd);
    }
    layout->addWidget(loginBox);

    // The journal's limits; the records beyond them go at the next start.
    auto *journalBox = new QGroupBox(QStringLiteral("运行记录"), this);
    m_journalDaysBox = new QSpinBox(journalBox);
    // The range comes before the value because setValue() clamps to it: 5000 days would show as
    // 3650 and 0 as 1. With the spin box's initial limit of 99, a longer period would be cut
    // short.
    m_journalDaysBox->setRange(1, 3650);
    m_journalDaysBox->setValue(CAppState::ms_journalDays);
    m_journalPictureBox = new QSpinBox(journalBox);
    // Zero is accepted here, unlike for the days.
    m_journalPictureBox->setRange(0, 100000);
    m_journalPictureBox->setValue(CAppState::ms_journalPictureMb);
    journalBox->setToolTip(QStringLiteral("超出的旧记录在程序启动时删除"));
    journalBox->setLayout(row({label(QStringLiteral("保存天数:")), m_journalDaysBox,
                               label(QStringLiteral("图片最多占用(MB):")), m_journalPictureBox}));
    layout->addWidget(journalBox);

    // The shop's addresses: rarely changed, so out of sight until asked for.
    m_advancedButton = sideButton(QStringLiteral("高级设置:商店地址(&A)"), this);
    m_advancedButton->setCheckable(true);
    QWidget *addressGroup = makeAddressGroup();
    // The button's checked state is the one switch for the group, so checkAddresses() opens the
    // group by checking the button instead of showing it directly.
    connect(m_advancedButton, &QPushButton::toggled, addressGroup, &QWidget::setVisible);
    layout->addWidget(m_advancedButton, 0, Qt::AlignLeft);
    columns->addWidget(addressGroup, 0, Qt::AlignTop);

    m_sureButton->setText(QStringLiteral("确定"));
    m_sureButton->setDefault(true);
    layout->addWidget(m_sureButton, 0, Qt::AlignHCenter);

    // Positions already stored for this screen count as confirmed from the start. Otherwise the
    // flag stays false until a position field changes or confirmPositions() is called.
    m_positionsConfirmed = CAppState::ms_positionsStored;
    // Connected only now, after the fields got their values, so that filling them does not count
    // as a change by the user.
    for (QLineEdit *edit :
         {m_mainXEdit, m_mainYEdit, m_tiBtnXEdit, m_tiBtnYEdit, m_tiCloseXEdit, m_tiCloseYEdit,
          m_zhiXEdit, m_zhiYEdit, m_zhiWEdit, m_zhiHEdit, m_zhiScrollEdit})
        connect(edit, &QLineEdit::textChanged, this, &CSoftSetDlg::positionsChanged);

    connect(m_sureButton, &QPushButton::clicked, this, &CSoftSetDlg::slotSureClick);
    // These three buttons only pass the request on as a signal. Results come back through
    // setButtonPositions(), setListGrid() and showNote().
    connect(m_teachButton, &QPushButton::clicked, this, &CSoftSetDlg::sigTeachClicks);
    connect(m_checkButton, &QPushButton::clicked, this, &CSoftSetDlg::sigCheckPositions);
    connect(m_teachGridButton, &QPushButton::clicked, this, &CSoftSetDlg::sigTeachGrid);
    connect(m_picker, &CPointPicker::sigGrabbed, this,
            [] { qDebug().noquote() << QStringLiteral("选取屏幕位置开始"); });
    connect(m_picker, &CPointPicker::sigFinished, this, &CSoftSetDlg::picked);
    connect(shenHelp, &QPushButton::clicked, this, &CSoftSetDlg::slotShenPosShuoM);
    connect(zhiHelp, &QPushButton::clicked, this, &CSoftSetDlg::slotZhiPagePosShuoM);
}

// Makes one field for each table entry and returns the group for the caller to place beside the
// main column.
QWidget *CSoftSetDlg::makeAddressGroup()
{
    auto *group = new QGroupBox(QStringLiteral("商店地址(本地模拟商店或其他地址)"), this);
    auto *form = new QFormLayout(group);
    for (const AddressSetting &setting : kAddresses) {
        auto *edit = new QLineEdit(*setting.value, group);
        // The same name for every address field; they are told apart by their place in
        // m_addressEdits.
        edit->setObjectName(QStringLiteral("address"));
        // In the list text, arg() replaces only %1: a percent sign followed by a letter is no
        // place marker, so both marks reach the tooltip unchanged.
        edit->setToolTip(setting.kind == AddressKind::List
                             ? QStringLiteral("%1: %speid% 为种类, %pageid% 为页码")
                                   .arg(QLatin1String(setting.key))
                             : QLatin1String(setting.key));
        edit->setMinimumWidth(380);
        // addRow() with a text makes the label and sets the field as its buddy, which is what lets
        // the mnemonic move the focus. A mnemonic must differ from the others and from T, C, L, R
        // and A, which the dialog's buttons and the random page's check box use.
        form->addRow(
            QStringLiteral("%1(&%2):")
                .arg(QString::fromUtf8(setting.label), QChar::fromLatin1(setting.mnemonic)),
            edit);
        m_addressEdits << edit;
    }
    // An explicit hide() survives the showing of the dialog, which would otherwise bring up the
    // group with the other children.
    group->hide();
    return group;
}

// Works on the trimmed text, the same form that slotSureClick() stores, so what passes here is
// what is written.
QString CSoftSetDlg::addressProblem(const QString &text, bool listAddress)
{
    const QString trimmed = text.trimmed();
    // The list address is checked as it is loaded: with its marks replaced.
    QString address = trimmed;
    if (listAddress) {
        // Both marks are required: without them each kind and each page number would load the same
        // address.
        if (!trimmed.contains(QStringLiteral("%speid%")) ||
            !trimmed.contains(QStringLiteral("%pageid%")))
            return QStringLiteral("要含有 %speid%(种类) 和 %pageid%(页码)");
        // Left in place, the marks would fail the strict parse, since a percent sign there must
        // start an escape of two hex digits. A query of c=%speid%&p=%pageid% is checked as
        // c=1&p=1.
        address.replace(QStringLiteral("%speid%"), QStringLiteral("1"));
        address.replace(QStringLiteral("%pageid%"), QStringLiteral("1"));
    }
    // Strict mode reports errors that the default tolerant mode would quietly repair.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A valid QUrl is not enough: plain text such as shop/list parses as a relative address with
    // no scheme, and http:/list has a scheme but no host.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty())
        return QStringLiteral("不是 http:// 或 https:// 开头的网址");
    return {};
}

// Puts a scheme in front so that QUrl can split the text, then refuses whatever is more than a
// host and port.
QString CSoftSetDlg::hostProblem(const QString &text)
{
    const QString trimmed = text.trimmed();
    // For example, localhost:8080 passes, localhost:8080/x is refused for its path and
    // me@localhost for its user part. Text that already has a scheme fails too, because its
    // remainder lands in the path.
    const QUrl url(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    // Compared with the hosts of item addresses as they are written, port included.
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return QStringLiteral("要写成主机名,可带端口,例如 detail.tmall.com 或 localhost:8080");
    return {};
}

// Goes through the fields in table order and stops at the first problem, so the note speaks of one
// field at a time.
bool CSoftSetDlg::checkAddresses()
{
    for (int i = 0; i < m_addressEdits.size(); ++i) {
        const AddressSetting &setting = kAddresses[i];
        QLineEdit *edit = m_addressEdits.at(i);
        // What the settings gave is the user's own business; what is typed here is checked.
        if (edit->text().trimmed() == *setting.value)
            continue;
        const QString problem =
            setting.kind == AddressKind::Host
                ? hostProblem(edit->text())
                : addressProblem(edit->text(), setting.kind == AddressKind::List);
        if (problem.isEmpty())
            continue;
        // The group is opened first, so the field is in sight when it gets the focus.
        m_advancedButton->setChecked(true);
        edit->setFocus();
        showNote(QStringLiteral("没有保存:%1%2").arg(QString::fromUtf8(setting.label), problem));
        return false;
    }
    return true;
}

CSoftSetDlg::~CSoftSetDlg()
{
    // The hint has no parent, so no other object deletes it. If no pick was ever started the
    // pointer is null and this does nothing.
    delete m_pickHint;
}

int CSoftSetDlg::fieldNumber(const QString &text)
{
    // " 120 " gives 120; "12.5", "abc" and a number beyond the int range give 0.
    return text.trimmed().toInt();
}

QList<QPoint> CSoftSetDlg::buttonPositions() const
{
    // In the order setButtonPositions() expects, so the list can be handed back as it is.
    return {{fieldNumber(m_mainXEdit->text()), fieldNumber(m_mainYEdit->text())},
            {fieldNumber(m_tiBtnXEdit->text()), fieldNumber(m_tiBtnYEdit->text())},
            {fieldNumber(m_tiCloseXEdit->text()), fieldNumber(m_tiCloseYEdit->text())}};
}

void CSoftSetDlg::setButtonPositions(const QList<QPoint> &positions)
{
    QLineEdit *const pairs[][2] = {
        {m_mainXEdit, m_mainYEdit}, {m_tiBtnXEdit, m_tiBtnYEdit}, {m_tiCloseXEdit, m_tiCloseYEdit}};
    // A shorter list changes only the leading pairs: one point fills the free-apply pair and
    // leaves the other two. Points after the third are ignored.
    for (int i = 0; i < qMin(int(positions.size()), 3); ++i) {
        pairs[i][0]->setText(QString::number(positions.at(i).x()));
        pairs[i][1]->setText(QString::number(positions.at(i).y()));
    }
    // Called outright because setText() with the text already shown emits no textChanged: teaching
    // the same positions again must still count as confirmed and unsaved.
    positionsChanged();
}

void CSoftSetDlg::positionsChanged()
{
    // Stays true for the rest of the dialog's life, while the unsaved flag is cleared by OK or by
    // closing.
    m_positionsConfirmed = true;
    m_unsavedPositions = true;
}

void CSoftSetDlg::closeEvent(QCloseEvent *event)
{
    // The flag is cleared before the signal goes out, so a second close reports nothing. After OK
    // it is already false, and the hide() of a pick sends no close event, so neither counts as
    // dropping positions.
    if (std::exchange(m_unsavedPositions, false))
        emit sigPositionsDropped();
    QDialog::closeEvent(event);
}

void CSoftSetDlg::setListGrid(int x, int y, int w, int h, int scrollY)
{
    m_zhiXEdit->setText(QString::number(x));
    m_zhiYEdit->setText(QString::number(y));
    m_zhiWEdit->setText(QString::number(w));
    m_zhiHEdit->setText(QString::number(h));
    m_zhiScrollEdit->setText(QString::number(scrollY));
    // As in setButtonPositions(), needed for values equal to those already shown.
    positionsChanged();
}

void CSoftSetDlg::showNote(const QString &text)
{
    if (!text.isEmpty())
        qDebug().noquote() << QStringLiteral("设置窗口提示:") + text;
    // The label reads rich text, so the note is escaped: a "<" in it would otherwise be taken for
    // a tag. An empty text hides the label.
    m_noteLabel->setText(QStringLiteral("<font color='red'>%1</font>").arg(text.toHtmlEscaped()));
    m_noteLabel->setVisible(!text.isEmpty());
}

QString CSoftSetDlg::note() const
{
    // isVisible() is also false while the dialog itself is hidden, so during a pick this answers
    // an empty string. The HTML round trip removes the font tag and undoes the escaping.
    return m_noteLabel->isVisible()
               ? QTextDocumentFragment::fromHtml(m_noteLabel->text()).toPlainText()
               : QString();
}

void CSoftSetDlg::pickInto(QLineEdit *xEdit, QLineEdit *yEdit)
{
    // One pick at a time: a second one would redirect the target fields while the first click is
    // still awaited.
    if (m_picker->isPicking())
        return;
    // Remembered before the picker starts, because picked() learns only the point, not which
    // fields it is for.
    m_pickX = xEdit;
    m_pickY = yEdit;
    // Out of the way of what lies under it.
    hide();
    // Made at the first pick and kept for later ones.
    if (!m_pickHint) {
        m_pickHint = new QLabel(QStringLiteral("<font size=5>请在屏幕上点击要选取的位置"
                                               "（右键或Esc取消）</font>"));
        // These flags and the missing parent make the hint a window of its own, so it stays
        // visible while the dialog is hidden.
        m_pickHint->setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
        m_pickHint->setStyleSheet(
            QStringLiteral("QLabel{background:rgb(255,250,200);border:2px solid red;padding:6px}"));
    }
    // No layout sizes the hint, so it takes its own size here; the centring below needs the width.
    m_pickHint->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With an available area 1366 wide starting at 0 and a hint 400 wide, the centre is 682
        // and the left edge 682 - 200 = 482.
        m_pickHint->move(area.center().x() - m_pickHint->width() / 2, area.top() + 8);
    }
    m_pickHint->show();
    // Started last, with the dialog out of the way and the hint up. The outcome arrives in
    // picked() through sigFinished.
    m_picker->start(kPickTimeoutMs);
}

// Ends what pickInto() began, whatever the outcome: the hint goes, a note says what happened and
// the dialog returns. Only a real click touches the fields, and even then nothing is stored before
// OK.
void CSoftSetDlg::picked(const CDesktopServices::PointPick &pick)
{
    if (m_pickHint)
        m_pickHint->hide();
    switch (pick.outcome) {
    case CDesktopServices::PointPick::Picked:
        qDebug().noquote() << QStringLiteral("选取位置:") << pick.pos.x() << pick.pos.y();
        // Guarded pointers, so a field that no longer exists reads as null and is skipped.
        if (m_pickX && m_pickY) {
            m_pickX->setText(QString::number(pick.pos.x()));
            m_pickY->setText(QString::number(pick.pos.y()));
            // Needed when the click gave the numbers already in the fields, which fires no
            // textChanged.
            positionsChanged();
        }
        showNote(
            QStringLiteral("已选取位置 X:%1 Y:%2，按确定保存").arg(pick.pos.x()).arg(pick.pos.y()));
        break;
    case CDesktopServices::PointPick::Cancelled:
        showNote(QStringLiteral("已取消选取"));
        break;
    case CDesktopServices::PointPick::TimedOut:
        // The constant given to start() is in milliseconds: 30000 / 1000 is shown as 30 seconds.
        showNote(QStringLiteral("%1秒内没有点击，已取消选取").arg(kPickTimeoutMs / 1000));
        break;
    case CDesktopServices::PointPick::Unavailable:
        showNote(QStringLiteral("鼠标正被其他程序占用，无法选取，请稍后再试"));
        break;
    }
    comeBack();
}

void CSoftSetDlg::comeBack()
{
    // show() alone may leave the dialog behind other windows; raise() lifts it and
    // activateWindow() asks for the keyboard.
    show();
    raise();
    activateWindow();
}

// Each setting goes to CAppState for this run and to the file for the next one. A new setting
// belongs before the sync, so that listeners to the signals at the end find it in both.
void CSoftSetDlg::slotSureClick()
{
    // A wrong address would send every page to nowhere: nothing is stored until it is right.
    if (!checkAddresses())
        return;
    // Set by every OK that passes the address check, even when no position was edited.
    CAppState::ms_posChanged = true;
    // The settings file this run loaded.
    QSettings ini(CConfig::iniPathInUse(), QSettings::IniFormat);

    CAppState::ms_showCursor = m_showCursorCheck->isChecked() ? 1 : 0;
    ini.setValue(QStringLiteral("main/showcursor"), CAppState::ms_showCursor.load());

    // Untouched shipped positions stay unstored: the fields hold what loading gives anyway.
    if (m_positionsConfirmed) {
        // All eleven values are stored together even if one alone was edited, so the group for
        // this screen size is complete.
        CAppState::ms_mainX = savePosition(ini, "main_x", m_mainXEdit);
        CAppState::ms_mainY = savePosition(ini, "main_y", m_mainYEdit);
        CAppState::ms_tiBtnX = savePosition(ini, "tibtn_x", m_tiBtnXEdit);
        CAppState::ms_tiBtnY = savePosition(ini, "tibtn_y", m_tiBtnYEdit);
        CAppState::ms_tiCloseX = savePosition(ini, "ticlose_x", m_tiCloseXEdit);
        CAppState::ms_tiCloseY = savePosition(ini, "ticlose_y", m_tiCloseYEdit);
        CAppState::ms_zhi_x = savePosition(ini, "zhi_x", m_zhiXEdit);
        CAppState::ms_zhi_y = savePosition(ini, "zhi_y", m_zhiYEdit);
        CAppState::ms_zhi_w = savePosition(ini, "zhi_w", m_zhiWEdit);
        CAppState::ms_zhi_h = savePosition(ini, "zhi_h", m_zhiHEdit);
        CAppState::ms_zhiScrollY = savePosition(ini, "zhi_scrolly", m_zhiScrollEdit);
        // The next dialog built in this run therefore starts with its positions confirmed.
        CAppState::ms_positionsStored = true;
    }
    // Cleared before close(), or closeEvent() would report the positions just stored as dropped. A
    // true value implies that the block above ran, since positionsChanged() sets both flags and
    // the confirmed one is never cleared.
    const bool positionsSaved = std::exchange(m_unsavedPositions, false);

    CAppState::ms_autoLogin = m_autoLoginCheck->isChecked() ? 1 : 0;
    ini.setValue(QStringLiteral("main/autologin"), CAppState::ms_autoLogin);

    // Stored whether or not the box is ticked; the box decides only the automatic login value
    // above.
    CAppState::ms_loginUser = m_userEdit->text().trimmed();
    CAppState::ms_loginPasswd = m_passwdEdit->text().trimmed();
    CConfig::writeCodedText(ini, QStringLiteral("main/lguser"), CAppState::ms_loginUser);
    // A failure is reported to the user but stops nothing: this run keeps the password in memory,
    // and the remaining settings are still written.
    if (!CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), CAppState::ms_loginPasswd))
        CCommonFun::showSecretNotSaved(this);

    CAppState::ms_waitWin = m_waitCombo->currentText().toInt();
    ini.setValue(QStringLiteral("main/waitwin"), CAppState::ms_waitWin.load());

    CAppState::ms_journalDays = m_journalDaysBox->value();
    ini.setValue(QStringLiteral("journal/days"), CAppState::ms_journalDays);
    CAppState::ms_journalPictureMb = m_journalPictureBox->value();
    ini.setValue(QStringLiteral("journal/picturemb"), CAppState::ms_journalPictureMb);
    CAppState::ms_showZhi = m_showZhiCheck->isChecked() ? 1 : 0;
    ini.setValue(QStringLiteral("show/showzhi"), CAppState::ms_showZhi);
    // Used from the next page each loads.
    bool addressesChanged = false;
    // Every field has passed the check by now, so a wrong address never leaves some of the others
    // changed and some not.
    for (int i = 0; i < m_addressEdits.size(); ++i) {
        const QString text = m_addressEdits.at(i)->text().trimmed();
        // An address left as loaded is not written: the file keeps following the defaults.
        if (text == *kAddresses[i].value)
            continue;
        *kAddresses[i].value = text;
        ini.setValue(QLatin1String(kAddresses[i].key), text);
        qDebug().noquote() << QStringLiteral("商店地址已更改:") + QLatin1String(kAddresses[i].key) +
                                  QLatin1Char('=') + text;
        addressesChanged = true;
    }
    // On disk before the window hears of it: what it does next may read the file.
    ini.sync();
    // closeEvent() runs inside this call and finds the unsaved flag already cleared.
    close();
    // Emitted at each completed OK, whether or not the choice changed, so a listener must cope
    // with a repeated value. The two signals below go out only after an actual change.
    emit sigShowZhiSaved(CAppState::ms_showZhi == 1);
    if (positionsSaved)
        emit sigPositionsSaved();
    if (addressesChanged)
        emit sigAddressesSaved();
}

void CSoftSetDlg::slotShenPosShuoM()
{
    // The help window is given this dialog's own flags, so it too lacks the question mark button.
    CHtmlBrowser::showHelpWindow(QStringLiteral("免费申请,提交按钮位置设置值"), QSize(990, 618),
                                 QStringLiteral(":/html/shou_exp.html"), windowFlags());
}

void CSoftSetDlg::slotZhiPagePosShuoM()
{
    // Works like slotShenPosShuoM(), with its own page and a larger window.
    CHtmlBrowser::showHelpWindow(QStringLiteral("随机自动试用设置值"), QSize(1019, 723),
                                 QStringLiteral(":/html/zhi_exp.html"), windowFlags());
}
