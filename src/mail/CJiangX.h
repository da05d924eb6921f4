#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;

// The prize participation dialog: once a day a click on either mood picture sends a short
// mail from the user's own mailbox to the prize mailbox, and the day counts once the server
// took it. Keeps the user's mail address, and the password (in the secret form) when asked to.
class CJiangX : public QDialog
{
    Q_OBJECT

public:
    explicit CJiangX(QWidget *parent = nullptr);

    void showClickNum(int n);
    // Builds the mail of the next participation and starts sending it; the outcome comes to
    // slotMailFinished.
    void sendPrizeMail();

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void slotSaveMailCheck(int state);
    void slotTurnPage(const QString &position);
    void slotMailUse();
    void slotMailFinished(bool ok, const QString &reason);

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
    // The mood pictures: off while a mail is on its way, so one click sends one mail.
    QList<QWidget *> m_moods;
    // The participation count the mail on its way carries.
    int m_mailClickNum = 0;
};
