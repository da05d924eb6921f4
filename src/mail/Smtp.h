#pragma once

#include "SmtpReplyReader.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSslSocket;
class QTextCodec;

// Sends one mail in one SMTP conversation over implicit TLS: greeting, HELO, AUTH LOGIN,
// MAIL FROM, RCPT TO for each recipient, DATA, the message, QUIT. An unexpected reply starts
// the conversation again, three conversations at most. The conversation log is saved to
// "MailLog.txt" in the folder the program writes in whenever the connection closes.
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

    // Connects and starts the conversation; blocks up to 30 s while the connection is made.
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
    void finished();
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
    void send(const QString &text);
    void act(char digit);

    State m_state = WaitGreeting;
    QString m_message;
    QTextCodec *m_codec = nullptr;
    QSslSocket *m_socket = nullptr;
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
    // finished() was emitted: whatever the server sends later is ignored.
    bool m_done = false;
};
