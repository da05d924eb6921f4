/*
 * Plays the server side of SMTP conversations from canned replies. An accepted descriptor becomes
 * an encrypting socket with a small shared record of its script, read buffer and flags. The end of
 * the handshake sends the greeting; after that, each complete command or message cut from the
 * buffer is stored and takes the next reply off the script. The public conversations list collects
 * what arrived, and the record's index ties a socket to its entry there.
 */
#include "ScriptedSmtpServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace {
// Line i of a reply leaves i * 30 ms after it is scheduled, so three lines go out at 0, 30 and 60
// ms.
constexpr int kLinePauseMs = 30;
// The line break before the dot is part of the mark, so a doubled dot line inside the message does
// not end it.
const QByteArray kEndOfData = QByteArrayLiteral("\r\n.\r\n");
} // namespace

ScriptedSmtpServer::ScriptedSmtpServer(const QString &certFile, const QString &keyFile,
                                       QList<QList<QByteArray>> scripts)
    : m_certFile(certFile), m_keyFile(keyFile), m_scripts(std::move(scripts))
{
}

QList<QByteArray> ScriptedSmtpServer::acceptingScript()
{
    // The greeting plus nine answers: with one recipient the client sends HELO, AUTH LOGIN, user,
    // password, MAIL, RCPT, DATA, the message and QUIT.
    return {"220 ready",   "250 hello",     "334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6",
            "235 welcome", "250 sender ok", "250 recipient ok", "354 go on",
            "250 queued",  "221 bye"};
}

bool ScriptedSmtpServer::start()
{
    // No port is given, so the system picks a free one; callers read it from serverPort()
    // afterwards.
    return listen(QHostAddress::LocalHost);
}

void ScriptedSmtpServer::incomingConnection(qintptr descriptor)
{
    struct Connection
    {
        // An index rather than a pointer, because appending a later conversation may move the
        // list's elements.
        int index = 0;
        QList<QByteArray> script;
        QByteArray buffer;
        bool inData = false;
        bool replyDue = false;
    };
    auto connection = std::make_shared<Connection>();
    connection->index = int(conversations.size());
    // The fallback is evaluated for each connection, so the list of scripts must not be empty.
    connection->script = m_scripts.value(connection->index, m_scripts.constLast());
    conversations.append(Conversation());

    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    QFile cert(m_certFile);
    QFile key(m_keyFile);
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    socket->setLocalCertificate(QSslCertificate(cert.readAll()));
    socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);

    // Sends the next reply of the script, line by line.
    const auto reply = [socket, connection]() {
        // A used-up script leaves the server silent with the connection open, which is how a
        // missing reply is simulated.
        if (connection->script.isEmpty())
            return;
        const QByteArray next = connection->script.takeFirst();
        if (next == "CLOSE") {
            socket->disconnectFromHost();
            return;
        }
        connection->inData = next.startsWith("354");
        connection->replyDue = true;
        QList<QByteArray> lines = next.split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        lines.removeAll(QByteArray());
        for (int i = 0; i < lines.size(); ++i) {
            const bool last = i == lines.size() - 1;
            // With the socket as context, lines still pending are dropped when it is deleted.
            QTimer::singleShot(i * kLinePauseMs, socket,
                               [socket, connection, line = lines.at(i), last, next]() {
                                   socket->write(line + "\r\n");
                                   if (!last)
                                       return;
                                   connection->replyDue = false;
                                   // Like a real server, close after saying goodbye.
                                   if (next.startsWith("221"))
                                       socket->disconnectFromHost();
                               });
        }
    };

    connect(socket, &QSslSocket::encrypted, this, [this, connection, reply]() {
        conversations[connection->index].encrypted = true;
        reply();
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this, connection, socket]() {
        if (!conversations[connection->index].encrypted)
            conversations[connection->index].handshakeError = socket->errorString();
    });
    connect(socket, &QSslSocket::readyRead, this, [this, connection, socket, reply]() {
        Conversation &conversation = conversations[connection->index];
        connection->buffer += socket->readAll();
        // One read may bring several commands or only part of one; an unfinished rest stays in the
        // buffer.
        for (;;) {
            const qsizetype end = connection->inData ? connection->buffer.indexOf(kEndOfData)
                                                     : connection->buffer.indexOf('\n');
            if (end < 0)
                return;
            const qsizetype length = connection->inData ? end + kEndOfData.size() : end + 1;
            conversation.received << connection->buffer.left(length);
            connection->buffer.remove(0, length);
            // Tested before reply() sets the flag again, so it speaks of the previous reply.
            if (connection->replyDue)
                conversation.pipelined = true;
            connection->inData = false;
            reply();
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}
