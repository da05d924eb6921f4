/*
 * Shows the stored trial records of one account and one day in a table, and hands the addresses in
 * it to whoever listens for sigSendUrlList. Two boxes, filled from the distinct accounts and days
 * in tbUser, choose the rows; a change in either, or showing the dialog, filters and reads the
 * table again through showRecords. Deleting, opening an address and synchronising work on that one
 * model, so they see the rows chosen by the boxes. The database connection and the logged-in
 * account come from CAppState.
 */
#include "CGaoJiFunDlg.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include <QDesktopServices>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A value as an SQL string literal: the account name comes from a web cookie.
QString sqlLiteral(QString value)
{
    // The value is a copy, so doubling its quotes leaves the caller's string alone: O'Neil becomes
    // 'O''Neil', which SQL reads back as the one name.
    return QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}
} // namespace

CGaoJiFunDlg::CGaoJiFunDlg(QWidget *parent) : QDialog(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/image/title/gaofun.png")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);

    m_userBox = new QComboBox(this);
    m_dateBox = new QComboBox(this);
    m_helpButton = new QPushButton(QStringLiteral("使用教程"), this);
    m_syncButton = new QPushButton(QStringLiteral("登录的账号同步以上的数据"), this);
    m_delButton = new QPushButton(QStringLiteral("删除记录"), this);
    m_successOnlyBox = new QCheckBox(QStringLiteral("同步曾经成功"), this);
    m_tableView = new QTableView(this);

    auto *topRow = new QHBoxLayout;
    topRow->addWidget(m_userBox);
    topRow->addWidget(m_dateBox);
    topRow->addWidget(
        new QLabel(QStringLiteral("<font color='blue'>多账户试用需退出软件后再同步</font>"), this));
    topRow->addWidget(m_helpButton);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_syncButton);
    bottomRow->addWidget(m_delButton);
    bottomRow->addWidget(m_successOnlyBox);
    auto *layout = new QVBoxLayout;
    layout->addLayout(topRow);
    layout->addWidget(m_tableView);
    layout->addLayout(bottomRow);
    setLayout(layout);
    setWindowTitle(QStringLiteral("当前记录"));
    m_successOnlyBox->setCheckState(Qt::Checked);

    connect(m_userBox, &QComboBox::currentIndexChanged, this, &CGaoJiFunDlg::slotUserChanged);
    connect(m_dateBox, &QComboBox::currentIndexChanged, this, &CGaoJiFunDlg::slotDateChanged);
    connect(m_syncButton, &QPushButton::clicked, this, &CGaoJiFunDlg::slotLoginClick);
    connect(m_delButton, &QPushButton::clicked, this, &CGaoJiFunDlg::slotDelClick);
    connect(m_helpButton, &QPushButton::clicked, this, &CGaoJiFunDlg::slotJieShaoClick);
    connect(m_tableView, &QTableView::doubleClicked, this, &CGaoJiFunDlg::updateDetailedView);

    fillChoices();
    showRecords(m_userBox->currentText(), m_dateBox->currentText());
}

// Adds to the boxes what tbUser holds and they lack. Entries are not taken out here, so the user's
// choice survives a refill, and an account whose records were deleted stays listed.
void CGaoJiFunDlg::fillChoices()
{
    QStringList keys;
    QSqlQuery query(CAppState::ms_db);
    query.exec(QStringLiteral("select muser,mdate from %1").arg(QStringLiteral("tbUser")));
    while (query.next()) {
        const QString key =
            query.value(0).toString() + QLatin1Char('&') + query.value(1).toString();
        // Ten records of one account on one day give a single key, so the boxes are searched once
        // for them, not ten times.
        if (!keys.contains(key))
            keys.append(key);
    }
    // Filling the boxes would show records once per entry; the table is shown after.
    const QSignalBlocker blockUsers(m_userBox);
    // Both blockers last until the function returns, so the slots stay silent throughout and each
    // caller has to call showRecords itself afterwards.
    const QSignalBlocker blockDates(m_dateBox);
    // The prompt goes in only while the box is empty, which keeps it first and makes it the
    // current entry. As long as it is chosen, the filter looks for an account of that name and
    // normally finds no rows.
    if (m_userBox->count() == 0)
        m_userBox->addItem(QStringLiteral("请选择用户"));
    if (m_dateBox->count() == 0)
        m_dateBox->addItem(QStringLiteral("请选择时间"));
    for (const QString &key : std::as_const(keys)) {
        const QStringList parts = key.split(QLatin1Char('&'));
        if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            continue;
        // Names differing only in case are separate accounts. The two boxes are filled
        // independently, so a chosen pair may have no records together, and the table is then
        // empty.
        if (m_userBox->findText(parts.at(0), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_userBox->addItem(parts.at(0));
        if (m_dateBox->findText(parts.at(1), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_dateBox->addItem(parts.at(1));
    }
}

void CGaoJiFunDlg::showEvent(QShowEvent *event)
{
    // The history grows while the program runs, a night's run into a new day: each time the
    // tab is shown, the boxes learn the accounts and days stored since, and the table shows
    // the chosen account's rows as they are now.
    fillChoices();
    showRecords(m_userBox->currentText(), m_dateBox->currentText());
    QDialog::showEvent(event);
}

void CGaoJiFunDlg::showRecords(const QString &account, const QString &day)
{
    // One model for the dialog's life, chosen rows read again: the tab shows many times a night.
    if (!m_model) {
        m_model = new QSqlTableModel(this, CAppState::ms_db);
        // The table has to be set before the headers: it gives the model its columns, and a header
        // for a column the model lacks is refused.
        m_model->setTable(QStringLiteral("tbUser"));
        m_model->setHeaderData(1, Qt::Horizontal, QStringLiteral("名称"));
        m_model->setHeaderData(2, Qt::Horizontal, QStringLiteral("地址(双击打开网页)"));
        m_model->setHeaderData(3, Qt::Horizontal, QStringLiteral("申请用户"));
        m_model->setHeaderData(4, Qt::Horizontal, QStringLiteral("时间"));
        m_model->setHeaderData(5, Qt::Horizontal, QStringLiteral("状态"));
        m_tableView->setModel(m_model);
        // Hiding works only once the view has the model and its columns. The hidden column keeps
        // its number, so the address is still column 2 in updateDetailedView.
        m_tableView->hideColumn(0);
        // A double click opens the address, so it must not start editing the cell.
        m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tableView->setColumnWidth(1, 211);
        m_tableView->setColumnWidth(2, 562);
    }
    // Both values go into one arg() call, which fills the places in a single pass: an account name
    // containing "%2" is not mistaken for the place of the day.
    m_model->setFilter(
        QStringLiteral("muser=%1 and mdate=%2").arg(sqlLiteral(account), sqlLiteral(day)));
    m_model->select();
}

void CGaoJiFunDlg::slotUserChanged(int)
{
    showRecords(m_userBox->currentText(), m_dateBox->currentText());
}

void CGaoJiFunDlg::slotDateChanged(int)
{
    showRecords(m_userBox->currentText(), m_dateBox->currentText());
}

void CGaoJiFunDlg::updateDetailedView(const QModelIndex &index)
{
    if (index.column() != 2)
        return;
    // The system would open whatever the address names (a local file, another program's
    // scheme); a record's address is an item page.
    const QUrl url(index.data().toString());
    if (!CCommonFun::isWebAddress(url)) {
        refuse(QStringLiteral("<font color='red' size=5><B>只能打开http或https网址</B></font>"));
        return;
    }
    QDesktopServices::openUrl(url);
}

void CGaoJiFunDlg::slotDelClick()
{
    // The current cell decides which single row goes, whichever column it is in; without one,
    // nothing is deleted.
    const QModelIndex current = m_tableView->currentIndex();
    if (!current.isValid())
        return;
    m_model->removeRow(current.row());
    m_model->submitAll();
}

void CGaoJiFunDlg::refuse(const QString &text)
{
    CCommonFun::showMessage(QStringLiteral("提示"), text, this);
}

// Gathers addresses from the model's rows, not from a new query, so the account and day chosen in
// the boxes limit what is sent. Each refusal returns before the signal, so a listener never gets
// an empty list.
void CGaoJiFunDlg::slotLoginClick()
{
    if (CAppState::ms_loginNick.isEmpty()) {
        refuse(QStringLiteral(
            "<font color='red' size=5><B>请登录到淘宝试用中心在同步</B><BR></font>"));
        return;
    }
    // With the prompt still chosen this test passes, but the table then has no rows and the empty
    // list is refused below.
    if (m_userBox->currentText() == CAppState::ms_loginNick) {
        refuse(QStringLiteral("<font color='red' size=5><B>不能同步当前账号！</B><BR></font>"));
        return;
    }
    const bool successOnly = m_successOnlyBox->checkState() == Qt::Checked;
    QStringList urls;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QSqlRecord record = m_model->record(row);
        const QString url = record.value(QStringLiteral("murl")).toString();
        const QString state = record.value(QStringLiteral("mstate")).toString();
        // A record without an address or a state is left out even when the box is unchecked. Of
        // three records with the states "申请成功", another text and none, a checked box sends one
        // address, an unchecked one two.
        if (url.isEmpty() || state.isEmpty())
            continue;
        if (!successOnly || state == QStringLiteral("申请成功"))
            urls.append(url);
    }
    if (urls.isEmpty()) {
        refuse(QStringLiteral("<font color='red' size=5><B>没有找到可同步的记录,"
                              "请重新确认账号和时间选择！</B></font>"));
        return;
    }
    emit sigSendUrlList(urls);
}

void CGaoJiFunDlg::slotJieShaoClick()
{
    // The window has no parent and show() does not wait, so it stays open beside the dialog and
    // deletes itself when closed; a second click opens another.
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("多账户自动试用方法"));
    dialog->setFixedSize(990, 618);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(dialog, 255, 255, 255);
    auto *browser = new QTextBrowser(dialog);
    browser->setStyleSheet(QStringLiteral("QTextBrowser{border-width:0;border-style:outset}"));
    // A click on a link leaves the tutorial page in place instead of loading the target.
    browser->setOpenLinks(false);
    QFile page(QStringLiteral(":/html/gaoji_jieshao.html"));
    if (page.open(QIODevice::ReadOnly))
        browser->setHtml(QString::fromUtf8(page.readAll()));
    auto *layout = new QVBoxLayout;
    layout->addWidget(browser);
    dialog->setLayout(layout);
    dialog->show();
}
