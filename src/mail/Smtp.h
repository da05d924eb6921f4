#pragma once

#include "SmtpReplyReader.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSslSocket;
class QTextCodec;
class QTimer;

// Sends one mail in one SMTP conversation over implicit TLS: greeting, HELO, AUTH LOGIN,
// MAIL FROM, RCPT TO for each recipient, DATA, the message, QUIT. An unexpected reply starts
// the conversation again, three conversations at most. The conversation log is saved to
// "MailLog.txt" in the folder the program writes in whenever the connection closes.
// finished() tells once whether the server took the mail and, when it did not, why.
class Smtp : public QObject
{
    Q_OBJECT

public:
    // The reply the conversation waits for, named after what was sent last.
    enum State
    {
        WaitGreeting,
        SentHelo,
        SentAuth,
        SentUser,
        SentPassword,
        SentRcpt,
        SentLastRcpt,
        SentData,
        SentMessage,
        SentQuit
    };
    Q_ENUM(State)

    // Starts connecting and returns at once: the conversation runs from the socket's signals.
    // A connection or a reply that does not come within 30 s is given up, with the reason in
    // the log file.
    // The server's certificate must be valid for the host and trusted by the system or by
    // the certificates of the settings' CA file.
    Smtp(const QString &host, const QString &port, const QString &user, const QString &password,
         const QString &from, const QStringList &recipients, const QString &subject,
         const QString &body);

    State state() const { return m_state; }
    const QString &log() const { return m_log; }
    int attempts() const { return m_attempts; }
    static QString logFilePath();

signals:
    void status(const QString &text);
    // ok: the server accepted the mail. Otherwise reason says, for the user, why it was not
    // sent: the login or the mail refused (with the server's reply), no connection (with the
    // network's reason), or no answer in time.
    void finished(bool ok, const QString &reason);
    void toRepost();

public slots:
    void readyRead();
    void repost();
    void disconnected();

private:
    // The message transferred after DATA, without its end mark: headers, body, line ends
    // "\r\n", lines starting with a dot given one more.
    static QString buildMessage(const QStringList &recipients, const QString &from,
                                const QString &subject, const QString &body);
    void connectToServer();
    void deadlinePassed();
    void socketError();
    void finish(bool ok, const QString &reason);
    void saveLog();
    void send(const QString &text);
    void act(char digit, const QString &reply);

    State m_state = WaitGreeting;
    QString m_message;
    QTextCodec *m_codec = nullptr;
    QSslSocket *m_socket = nullptr;
    // Runs while the connection or a reply is awaited.
    QTimer *m_deadline = nullptr;
    SmtpReplyReader m_reader;
    QString m_from;
    QString m_rcpt;
    QStringList m_recipients;
    QString m_log;
    QString m_host;
    QString m_user;
    QString m_password;
    int m_port = 0;
    int m_rcptIndex = 1;
    int m_attempts = 1;
    // The server replied to the message with its acceptance: the mail is sent.
    bool m_accepted = false;
    // Why the latest conversation failed, told when the last one has failed too.
    QString m_refusal;
    // finished() was emitted: whatever the server sends later is ignored.
    bool m_done = false;
};
