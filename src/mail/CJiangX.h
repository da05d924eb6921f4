#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;

// The prize participation dialog: once a day a click on either mood picture counts the day
// and sends a short mail from the user's own mailbox to the prize mailbox. Keeps the user's
// mail address and password (the password in the secret form).
class CJiangX : public QDialog
{
    Q_OBJECT

public:
    explicit CJiangX(QWidget *parent = nullptr);

    void showClickNum(int n);
    // Builds the mail and starts sending it; does not wait for the outcome.
    void sendPrizeMail();

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void slotSaveMailCheck(int state);
    void slotTurnPage(const QString &position);
    void slotMailUse();

private:
    // The provider host of an address, empty when no supported suffix ends it.
    static QString smtpHostFor(const QString &address);

    QLineEdit *m_addressEdit;
    QLineEdit *m_passwdEdit;
    QString m_password;
    QString m_from;
    QStringList m_tolist;
    QCheckBox *m_saveCheck;
    QString m_username;
    QString m_smtpserver;
    QString m_serverPort;
    QLabel *m_clickNumLabel;
};
