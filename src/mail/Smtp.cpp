#include "Smtp.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"

#include <QDateTime>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTextCodec>
#include <QTimer>

namespace {
const QString kLogRule =
    QStringLiteral("---------------------------------------------------------\r\n");
// How long the connection, and then each reply, may take.
constexpr int kServerTimeoutMs = 30000;
constexpr int kMaxConversations = 3;

QString now(const QString &format)
{
    return CClock::now().toString(format);
}
} // namespace

Smtp::Smtp(const QString &host, const QString &port, const QString &user, const QString &password,
           const QString &from, const QStringList &recipients, const QString &subject,
           const QString &body)
    : m_codec(QTextCodec::codecForName("GB18030")), m_from(from), m_rcpt(recipients.value(0)),
      m_recipients(recipients), m_host(host),
      m_user(QString::fromLatin1(m_codec->fromUnicode(user).toBase64())),
      m_password(QString::fromLatin1(m_codec->fromUnicode(password).toBase64())),
      m_port(port.toInt())
{
    m_socket = new QSslSocket(this);
    connect(m_socket, &QSslSocket::readyRead, this, &Smtp::readyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &Smtp::disconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Smtp::socketError);
    connect(this, &Smtp::toRepost, this, &Smtp::repost, Qt::DirectConnection);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &Smtp::deadlinePassed);

    m_message = buildMessage(recipients, from, subject, body);

    m_log = kLogRule + tr("record time") + now(QStringLiteral("yyyy.MM.dd, hh:mm:ss \r\n"));
    connectToServer();
}

QString Smtp::buildMessage(const QStringList &recipients, const QString &from,
                           const QString &subject, const QString &body)
{
    QString text = body;
    text.replace(QLatin1String("\r\n"), QLatin1String("<BR>"));

    QString message;
    for (const QString &recipient : recipients)
        message += QStringLiteral("To: ") + recipient + QLatin1Char('\n');
    message += QStringLiteral("From: ") + from + QLatin1Char('\n');
    message +=
        QStringLiteral("Date: ") + now(QStringLiteral("dd.MM.yyyy, hh:mm:ss ")) + QLatin1Char('\n');
    message += QStringLiteral("Subject: ") + subject + QLatin1Char('\n');
    message += QStringLiteral("Mime-Version: 1.0;\n"
                              "Content-Type: text/html; charset=\"GB18030\";\n"
                              "Content-Transfer-Encoding: 8bit;\n"
                              "\n");
    message += text + QStringLiteral("\n\n");
    message.replace(QLatin1String("\n"), QLatin1String("\r\n"));

    // A line that starts with a dot gets one more, which the server takes off again; a lone
    // dot would otherwise end the message early and the rest would be read as commands.
    if (message.startsWith(QLatin1Char('.')))
        message.prepend(QLatin1Char('.'));
    message.replace(QLatin1String("\r\n."), QLatin1String("\r\n.."));
    return message;
}

QString Smtp::logFilePath()
{
    return CCommonFun::programDataFolder() + QStringLiteral("/MailLog.txt");
}

void Smtp::connectToServer()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!CAppState::ms_mailCaFile.isEmpty())
        config.addCaCertificates(CAppState::ms_mailCaFile);
    m_socket->setSslConfiguration(config);
    // The connection, the TLS handshake and the conversation go on in the event loop, so a
    // mail server that never answers cannot freeze the window. Nothing is written before the
    // server's greeting, which comes only after the handshake verified the server, so the
    // login never reaches an unverified peer.
    m_socket->connectToHostEncrypted(m_host, quint16(m_port));
    m_deadline->start(kServerTimeoutMs);
}

void Smtp::deadlinePassed()
{
    m_socket->abort();
    m_log += (m_state == WaitGreeting ? tr("Connection timed out") : tr("Reply timed out")) +
             QStringLiteral("\r\n");
    saveLog();
    // A goodbye that does not come loses nothing once the message was taken.
    finish(m_accepted, QStringLiteral("邮箱服务器没有及时应答"));
}

void Smtp::socketError()
{
    if (m_done)
        return;
    // A server may hang up instead of saying goodbye: once it took the message, it is sent.
    if (m_accepted) {
        finish(true, {});
        return;
    }
    const QString error = m_socket->errorString();
    // A connection that was never made does not close, which saves the log otherwise.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_log += error;
        saveLog();
    }
    finish(false, QStringLiteral("连接邮箱服务器失败:") + error);
}

void Smtp::finish(bool ok, const QString &reason)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline->stop();
    emit finished(ok, reason);
}

void Smtp::send(const QString &text)
{
    m_socket->write(m_codec->fromUnicode(text));
    m_socket->flush();
    m_deadline->start(kServerTimeoutMs);
}

void Smtp::readyRead()
{
    m_reader.append(m_socket->readAll());
    while (!m_done) {
        const std::optional<SmtpReplyReader::Reply> reply = m_reader.takeReply();
        if (!reply)
            return;
        // Each further line of a reply is logged together with the lines before it.
        QString response;
        for (const QByteArray &line : reply->lines) {
            response += QString::fromLatin1(line);
            m_log += response;
        }
        act(reply->digit, QString::fromLatin1(reply->lines.constLast()).trimmed());
    }
}

void Smtp::act(char digit, const QString &reply)
{
    const auto step = [this](const QString &command, const char *label, State next) {
        send(command);
        m_log += QLatin1String(label);
        m_state = next;
    };

    const char expected =
        m_state == SentAuth || m_state == SentUser || m_state == SentData ? '3' : '2';
    if (m_state == SentQuit) {
        finish(true, {});
        return;
    }
    if (digit != expected) {
        const bool login = m_state == SentAuth || m_state == SentUser || m_state == SentPassword;
        m_refusal = (login ? QStringLiteral("邮箱服务器拒绝登录:")
                           : QStringLiteral("邮箱服务器拒绝发送:")) +
                    reply;
        emit toRepost();
        return;
    }

    switch (m_state) {
    case WaitGreeting:
        step(QStringLiteral("HELO there\r\n"), "connect to host:", SentHelo);
        break;
    case SentHelo:
        step(QStringLiteral("AUTH LOGIN\r\n"), "Login:", SentAuth);
        break;
    case SentAuth:
        step(m_user + QStringLiteral("\r\n"), "Username:", SentUser);
        break;
    case SentUser:
        step(m_password + QStringLiteral("\r\n"), "Password:", SentPassword);
        break;
    case SentPassword:
        step(QStringLiteral("MAIL FROM: ") + m_from + QStringLiteral("\r\n"),
             "Mail from:", SentRcpt);
        break;
    case SentRcpt:
        step(QStringLiteral("RCPT TO: ") + m_rcpt + QStringLiteral("\r\n"), "Mail to:", SentRcpt);
        if (m_rcptIndex >= m_recipients.size())
            m_state = SentLastRcpt;
        else
            m_rcpt = m_recipients.at(m_rcptIndex++);
        break;
    case SentLastRcpt:
        step(QStringLiteral("DATA\r\n"), "Mail data:", SentData);
        break;
    case SentData:
        step(m_message + QStringLiteral("\r\n.\r\n"), "Mail content:", SentMessage);
        break;
    case SentMessage:
        m_accepted = true;
        step(QStringLiteral("QUIT\r\n"), "Quit:", SentQuit);
        emit status(tr("Message sent"));
        break;
    case SentQuit:
        break;
    }
}

void Smtp::repost()
{
    if (m_attempts >= kMaxConversations) {
        finish(false, m_refusal);
        return;
    }
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_reader.clear();
    m_state = WaitGreeting;
    // Every conversation names all recipients again, starting with the first.
    m_rcpt = m_recipients.value(0);
    m_rcptIndex = 1;
    m_log += kLogRule + tr("record:") + now(QStringLiteral("yyyy.MM.dd, hh:mm:ss \r\n"));
    connectToServer();
    ++m_attempts;
}

void Smtp::disconnected()
{
    const QString error = m_socket->errorString();
    if (error != QLatin1String("Unknown error"))
        m_log += error;
    saveLog();
}

void Smtp::saveLog()
{
    const QString path = logFilePath();
    if (QFile::exists(path))
        QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text))
        file.write(m_log.toLatin1());
}
