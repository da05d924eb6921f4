#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// A server that accepts every connection, reads what it is sent and never answers: a page
// that never comes. After a safety time it closes the connections itself, so a program that
// would wait for ever still ends; a test tells a client that gave up by its own deadline from
// one released by the server. Once released, it closes every new connection at once.
class CSilentServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit CSilentServer(int releaseAfterMs = 20000, QObject *parent = nullptr);

    // Listens on the loopback interface; the port, 0 on failure.
    quint16 start();
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path) const;
    // "127.0.0.1:<port>", as the settings name a host.
    QString host() const;

    // The first line of every request received.
    QStringList requests() const { return m_requests; }
    // Connections the clients closed while this server still held them.
    int clientsGaveUp() const { return m_gaveUp; }
    // The safety time passed with connections still open.
    bool releasedByServer() const { return m_released; }

private:
    void accept();
    void release();

    QList<QPointer<QTcpSocket>> m_open;
    QStringList m_requests;
    int m_gaveUp = 0;
    bool m_released = false;
    QTimer m_safety;
};
