/*
 * Takes connections in, notes the first line of requests and leaves them unanswered until a
 * single-shot timer runs out. Both accept and the disconnect handler depend on m_released, which
 * release sets when it has to cut a connection.
 */
#include "CSilentServer.h"

#include <QHostAddress>
#include <QTcpSocket>

CSilentServer::CSilentServer(int releaseAfterMs, QObject *parent) : QTcpServer(parent)
{
    m_safety.setSingleShot(true);
    m_safety.setInterval(releaseAfterMs);
    connect(&m_safety, &QTimer::timeout, this, &CSilentServer::release);
    connect(this, &QTcpServer::newConnection, this, &CSilentServer::accept);
}

quint16 CSilentServer::start()
{
    return listen(QHostAddress::LocalHost, 0) ? serverPort() : 0;
}

QString CSilentServer::url(const QString &path) const
{
    return QStringLiteral("http://%1%2").arg(host(), path);
}

QString CSilentServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void CSilentServer::accept()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        // After the safety time nobody waits here any more.
        if (m_released) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_open.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->readAll();
            // Each chunk is judged by itself: one starting "GET /a HTTP/1.1" is recorded up to its
            // line end, while one starting otherwise adds nothing.
            const qsizetype end = data.indexOf("\r\n");
            if (data.startsWith("GET ") || data.startsWith("POST "))
                m_requests.append(QString::fromLatin1(end < 0 ? data : data.left(end)));
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (!m_released)
                ++m_gaveUp;
            socket->deleteLater();
        });
        // A running timer is not restarted, so later connections don't extend the wait.
        if (!m_safety.isActive())
            m_safety.start();
    }
}

void CSilentServer::release()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_open)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            // Set before abort(), which emits disconnected at once; otherwise the handler would
            // count this socket as a client that gave up.
            m_released = true;
            socket->abort();
        }
    }
}
