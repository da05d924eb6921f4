#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

// A local SMTP server over implicit TLS that answers from a script. Each connection plays the
// next script (the last one again when they run out): the first reply is the greeting, sent
// once the handshake is done; then every command line, or the whole message after a 354
// reply, gets the next reply; "221" closes after it is sent. A multi-line reply goes out one line
// at a time with a pause, so the client sees it split. The reply "CLOSE" closes the connection.
class ScriptedSmtpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Conversation
    {
        bool encrypted = false;
        QString handshakeError;
        // Command lines with their line ends; the message after DATA as one element.
        QList<QByteArray> received;
        // A command came in while the reply to the one before was still due.
        bool pipelined = false;
    };

    ScriptedSmtpServer(const QString &certFile, const QString &keyFile,
                       QList<QList<QByteArray>> scripts);

    // The replies of a conversation that goes through: greeting to goodbye.
    static QList<QByteArray> acceptingScript();

    bool start();
    QList<Conversation> conversations;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString m_certFile;
    QString m_keyFile;
    QList<QList<QByteArray>> m_scripts;
};
