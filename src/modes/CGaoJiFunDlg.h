#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSqlTableModel;
class QTableView;

// The multi-account tab: the stored history of one account and day, and the sync that lets
// the account logged in now apply for the same items through the manual page.
class CGaoJiFunDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CGaoJiFunDlg(QWidget *parent = nullptr);

    // Adds the accounts and days of the history that the boxes do not hold yet; the choices
    // made stay.
    void fillChoices();
    void showRecords(const QString &account, const QString &day);

    QComboBox *userBox() const { return m_userBox; }
    QComboBox *dateBox() const { return m_dateBox; }
    QPushButton *syncButton() const { return m_syncButton; }
    QPushButton *delButton() const { return m_delButton; }
    QPushButton *helpButton() const { return m_helpButton; }
    QCheckBox *successOnlyBox() const { return m_successOnlyBox; }
    QTableView *tableView() const { return m_tableView; }
    QSqlTableModel *model() const { return m_model; }

signals:
    void sigSendUrlList(const QStringList &urllist);

public slots:
    void updateDetailedView(const QModelIndex &index);
    void slotUserChanged(int);
    void slotDateChanged(int);
    void slotLoginClick();
    void slotDelClick();
    void slotJieShaoClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refuse(const QString &text);

    QComboBox *m_userBox = nullptr;
    QComboBox *m_dateBox = nullptr;
    QPushButton *m_helpButton = nullptr;
    QPushButton *m_syncButton = nullptr;
    QPushButton *m_delButton = nullptr;
    QCheckBox *m_successOnlyBox = nullptr;
    QTableView *m_tableView = nullptr;
    QSqlTableModel *m_model = nullptr;
};
