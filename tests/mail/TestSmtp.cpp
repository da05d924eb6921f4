/*
 * Runs the Smtp client against local servers and compares three views of a mail: the bytes the
 * server received, the client's signals and state, and its log in memory and on disk. A client
 * starts connecting when it is constructed and works through the event loop, so a test builds it
 * with send(), attaches its signal spies at once and then waits. The log file has one fixed path
 * for all tests; init() deletes it, and its return tells a test that a connection has ended.
 * Servers are scripted, apart from one test that starts an independent server as a separate
 * process.
 */
#include "CAppState.h"
#include "ScriptedSmtpServer.h"
#include "Smtp.h"
#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>

#include <memory>

namespace {
const QString kCertDir = QStringLiteral(KELMORA_MAIL_CERT_DIR);
const QString kUser = QStringLiteral("tester@163.com");
const QString kPassword = QStringLiteral("s3cret-Pass");
// The angle brackets are part of the address handed to the client, which puts it unchanged into
// the header and the MAIL FROM command.
const QString kFrom = QStringLiteral("<tester@163.com>");
const QString kTo = QStringLiteral("<prize@kelmora.com>");
const QString kTo2 = QStringLiteral("<second@kelmora.com>");

// Filled during static initialisation from a function in another source file. That works because
// acceptingScript() builds its list from literals and needs no other static object to be ready.
const QList<QByteArray> kGoodScript = ScriptedSmtpServer::acceptingScript();

QByteArray gb18030(const QString &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text);
}

// A text command as the server stores it, with its line end kept.
QByteArray line(const QString &text)
{
    return gb18030(text) + "\r\n";
}

// User name and password travel as base64 of their GB18030 bytes; for the ASCII values used here
// these equal the UTF-8 bytes.
QByteArray base64Line(const QString &text)
{
    return gb18030(text).toBase64() + "\r\n";
}

// A missing file gives an empty string, so a comparison fails instead of the test stopping here.
// Latin-1 maps each byte to one character, so any content can be read.
QString readLogFile()
{
    QFile file(Smtp::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// What a server reads as message text: one leading dot of each line taken off.
QByteArray unstuffed(QByteArray data)
{
    // "\r\n..two" becomes "\r\n.two". The end mark has a single dot after its line break and is
    // left alone, so it still closes the result.
    data.replace("\r\n..", "\r\n.");
    return data;
}
} // namespace

// Where a test has both, the server is declared before the client, so the client is destroyed
// first. Waiting goes through the event loop, because server and client share this thread.
class TestSmtp : public QObject
{
    Q_OBJECT

private:
    // The certificate's base name picks a .pem and .key pair from the directory. Null means the
    // server could not listen, so callers test the pointer before using it.
    std::unique_ptr<ScriptedSmtpServer> startServer(QList<QList<QByteArray>> scripts,
                                                    const QString &cert = QStringLiteral("server"))
    {
        auto server = std::make_unique<ScriptedSmtpServer>(
            kCertDir + QLatin1Char('/') + cert + QStringLiteral(".pem"),
            kCertDir + QLatin1Char('/') + cert + QStringLiteral(".key"), std::move(scripts));
        if (!server->start())
            return nullptr;
        return server;
    }

    // The server must already listen, since its port is read here. The subject stays fixed while
    // the body can vary, and the host can be changed to one the certificate does not cover.
    std::unique_ptr<Smtp> send(const ScriptedSmtpServer &server,
                               const QStringList &recipients = {kTo},
                               const QString &body = QStringLiteral("kefuQQ:123点击次数:5"),
                               const QString &host = QStringLiteral("localhost"))
    {
        return std::make_unique<Smtp>(host, QString::number(server.serverPort()), kUser, kPassword,
                                      kFrom, recipients, QStringLiteral("kefuQQ:123点击次数:5"),
                                      body);
    }

    // The commands of a conversation up to and including the password.
    static QList<QByteArray> loginCommands()
    {
        // These are the first four elements the server records. Tests cut the list short when a
        // login breaks off earlier.
        return {"HELO there\r\n", "AUTH LOGIN\r\n", base64Line(kUser), base64Line(kPassword)};
    }

private slots:
    // The field is static, so setting it once before the first client is built serves the whole
    // run.
    void initTestCase() { CAppState::ms_mailCaFile = kCertDir + QStringLiteral("/ca.pem"); }

    // Runs before each data row as well; a file left from the row before would end the waits for
    // its existence too early.
    void init() { QFile::remove(Smtp::logFilePath()); }

    // The whole conversation of a mail that goes through, the message bytes and the log.
    void fullConversation()
    {
        auto server = startServer({kGoodScript});
        QVERIFY(server);
        auto smtp = send(*server);
        // Attaching the spies after construction loses nothing, because the client cannot get a
        // reply before the event loop runs.
        QSignalSpy status(smtp.get(), &Smtp::status);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(finished.wait(10000));
        // The file is written on disconnection, which may come after finished(), so it needs a
        // wait of its own.
        QVERIFY(TestSupport::waitFor([] { return QFile::exists(Smtp::logFilePath()); }, 5000));

        QCOMPARE(server->conversations.size(), 1);
        const ScriptedSmtpServer::Conversation &conversation = server->conversations.first();
        QVERIFY(!conversation.pipelined);
        // Four login lines, MAIL, RCPT, DATA, the message as one element and QUIT make nine.
        QCOMPARE(conversation.received.size(), 9);
        QCOMPARE(conversation.received.mid(0, 4), loginCommands());
        QCOMPARE(conversation.received.at(4), line(QStringLiteral("MAIL FROM: ") + kFrom));
        QCOMPARE(conversation.received.at(5), line(QStringLiteral("RCPT TO: ") + kTo));
        QCOMPARE(conversation.received.at(6), QByteArray("DATA\r\n"));
        QCOMPARE(conversation.received.at(8), QByteArray("QUIT\r\n"));

        // The message: headers in order, GB18030 text, CRLF line ends, then the end mark.
        const QByteArray data = conversation.received.at(7);
        // The date changes with each run and is matched by its shape, including the blank after
        // the time; the rest of the message is fixed from the first header to the end mark.
        const QRegularExpression form(QStringLiteral(
            "^To: <prize@kelmora.com>\r\nFrom: <tester@163.com>\r\n"
            "Date: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d \r\n"
            "Subject: kefuQQ:123点击次数:5\r\nMime-Version: 1.0;\r\n"
            "Content-Type: text/html; charset=\"GB18030\";\r\n"
            "Content-Transfer-Encoding: 8bit;\r\n\r\nkefuQQ:123点击次数:5\r\n\r\n\r\n\\.\r\n$"));
        // The expression works on characters, so the bytes are decoded first; the next check looks
        // at the raw bytes to prove the encoding itself.
        const QString decoded = QTextCodec::codecForName("GB18030")->toUnicode(data);
        QVERIFY2(form.match(decoded).hasMatch(), data.constData());
        QVERIFY(data.contains(gb18030(QStringLiteral("点击次数"))));

        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().first().toString(), QStringLiteral("Message sent"));
        QCOMPARE(finished.size(), 1);
        // Success carries an empty reason; a failed mail puts the text for the user there.
        QCOMPARE(finished.first(), (QVariantList{true, QString()}));
        QCOMPARE(smtp->state(), Smtp::SentQuit);
        QCOMPARE(smtp->attempts(), 1);

        // Each label stands before the server's reply to its command.
        const QString log = readLogFile();
        QVERIFY(
            log.startsWith(QStringLiteral("-").repeated(57) + QStringLiteral("\r\nrecord time")));
        // A label is logged with the command and the reply lands behind it, so "Login:" is
        // followed by the 334 prompt. The greeting answers no command and therefore has no label.
        const QString conversationLog = QStringLiteral(
            "220 ready\r\nconnect to host:250 hello\r\nLogin:334 VXNlcm5hbWU6\r\n"
            "Username:334 UGFzc3dvcmQ6\r\nPassword:235 welcome\r\nMail from:250 sender ok\r\n"
            "Mail to:250 recipient ok\r\nMail data:354 go on\r\nMail content:250 queued\r\n"
            "Quit:221 bye\r\n");
        QVERIFY2(log.contains(conversationLog), qPrintable(log));
        // The login must not reach the log in plain form nor in the base64 form in which it was
        // sent.
        for (const QString &secret : {kUser, kPassword}) {
            QVERIFY(!log.contains(secret));
            QVERIFY(!log.contains(QString::fromLatin1(secret.toUtf8().toBase64())));
        }
    }

    // A reply of several lines, even when its lines arrive apart, is read to its end before
    // the client answers; each further line is logged together with those before it.
    void multiLineReply_data()
    {
        // The position is an index into the accepting script: 0 replaces the greeting, 1 the
        // answer to HELO.
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("logged");
        QTest::newRow("greeting of two lines")
            << 0 << QByteArray("220-mail.example welcomes you\r\n220 ready")
            << QStringLiteral("220-mail.example welcomes you\r\n220-mail.example welcomes "
                              "you\r\n220 ready\r\nconnect to host:");
        // The text read so far is logged anew with each arriving line: first line one, then lines
        // one and two, then all three, which makes six logged lines.
        QTest::newRow("hello of three lines")
            << 1 << QByteArray("250-mail.example\r\n250-AUTH LOGIN\r\n250 8BITMIME")
            << QStringLiteral("250-mail.example\r\n250-mail.example\r\n250-AUTH LOGIN\r\n"
                              "250-mail.example\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\nLogin:");
        // A code with nothing behind it also ends a reply. A client that looks for a blank after
        // the code would wait here until its deadline.
        QTest::newRow("last line a bare code")
            << 1 << QByteArray("250-mail.example\r\n250")
            << QStringLiteral("250-mail.example\r\n250-mail.example\r\n250\r\nLogin:");
    }

    void multiLineReply()
    {
        QFETCH(int, position);
        QFETCH(QByteArray, reply);
        QFETCH(QString, logged);
        QList<QByteArray> script = kGoodScript;
        // Replacing one element keeps the script at ten replies, so the conversation still brings
        // nine inputs.
        script[position] = reply;
        auto server = startServer({script});
        QVERIFY(server);
        auto smtp = send(*server);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(finished.wait(10000));

        QCOMPARE(server->conversations.size(), 1);
        QVERIFY(!server->conversations.first().pipelined);
        QCOMPARE(server->conversations.first().received.size(), 9);
        QCOMPARE(smtp->attempts(), 1);
        QVERIFY2(smtp->log().contains(logged), qPrintable(smtp->log()));
    }

    // An unexpected reply starts the conversation again; the third failure ends the mail.
    void failedConversations_data()
    {
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QString>("reason");

        // The first four replies lead up to the password prompt, so the refusal answers the
        // password and all four login lines have been sent.
        QList<QByteArray> rejectPassword = kGoodScript.mid(0, 4);
        rejectPassword << "535 authentication failed";
        QTest::newRow("password rejected")
            << rejectPassword << QStringList{kTo} << loginCommands()
            << QStringLiteral("邮箱服务器拒绝登录:535 authentication failed");

        // One reply fewer than above, so the refusal meets the user name and the password must not
        // be sent. Of the two lines, the last one becomes the reason.
        QList<QByteArray> rejectUser = kGoodScript.mid(0, 3);
        rejectUser << "535-5.7.8 Username and Password not accepted\n535 5.7.8 Try again";
        QTest::newRow("user name rejected, reply of two lines")
            << rejectUser << QStringList{kTo} << loginCommands().mid(0, 3)
            << QStringLiteral("邮箱服务器拒绝登录:535 5.7.8 Try again");

        // The refusal takes the greeting's place, so the client has to leave without having sent a
        // single command.
        QTest::newRow("greeting refused")
            << QList<QByteArray>{"554 no service"} << QStringList{kTo} << QList<QByteArray>{}
            << QStringLiteral("邮箱服务器拒绝发送:554 no service");

        // Seven replies reach as far as the first recipient's 250. The eighth answers the second
        // RCPT TO, after four login lines, MAIL and two RCPT.
        QList<QByteArray> rejectSecond = kGoodScript.mid(0, 7);
        rejectSecond << "550 no such user";
        QList<QByteArray> bothRecipients = loginCommands();
        bothRecipients << line(QStringLiteral("MAIL FROM: ") + kFrom)
                       << line(QStringLiteral("RCPT TO: ") + kTo)
                       << line(QStringLiteral("RCPT TO: ") + kTo2);
        QTest::newRow("second recipient refused")
            << rejectSecond << QStringList{kTo, kTo2} << bothRecipients
            << QStringLiteral("邮箱服务器拒绝发送:550 no such user");
    }

    void failedConversations()
    {
        QFETCH(QList<QByteArray>, script);
        QFETCH(QStringList, recipients);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QString, reason);
        // One script is enough for three attempts, because the server plays its last script again
        // for later connections.
        auto server = startServer({script});
        QVERIFY(server);
        auto smtp = send(*server, recipients);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QSignalSpy status(smtp.get(), &Smtp::status);
        QVERIFY(finished.wait(15000));
        // Time for a fourth attempt or a second finished() to show up before the counts are
        // compared.
        QTest::qWait(300);

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList{false, reason}));
        QCOMPARE(status.size(), 0);
        QCOMPARE(smtp->attempts(), 3);
        QCOMPARE(server->conversations.size(), 3);
        // Every conversation starts afresh and nothing is sent after the last refusal.
        for (const ScriptedSmtpServer::Conversation &conversation : server->conversations)
            QCOMPARE(conversation.received, commands);
        // The mark is written when a conversation starts again, so three attempts leave two of
        // them.
        QCOMPARE(smtp->log().count(QStringLiteral("record:")), 2);

        // The file holds the log up to the latest disconnection: two conversations.
        const QString file = readLogFile();
        // The file must be a true beginning of the log in memory. It lacks the third attempt and
        // so holds just one restart mark.
        QVERIFY(smtp->log().startsWith(file));
        QCOMPARE(file.count(QStringLiteral("record:")), 1);
    }

    // What the body becomes on the wire and what the server makes of it again.
    void messageBody_data()
    {
        // "sent" is the end of the raw message, "read" the same after the added dots are taken
        // off. Both begin with the blank line behind the headers, so the whole body is compared.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("read");
        // A bare line feed goes out as CRLF and the dot is doubled; sent as it is, the line would
        // be taken for the end of the message.
        QTest::newRow("lone dot line") << QStringLiteral("one\n.\ntwo")
                                       << QByteArray("\r\n\r\none\r\n..\r\ntwo\r\n\r\n\r\n.\r\n")
                                       << QByteArray("\r\n\r\none\r\n.\r\ntwo\r\n\r\n\r\n.\r\n");
        // The two dot lines share the line break between them, so a replacement that uses up the
        // break after the first would miss the second.
        QTest::newRow("two dot lines in a row")
            << QStringLiteral("one\n.\n.\ntwo")
            << QByteArray("\r\n\r\none\r\n..\r\n..\r\ntwo\r\n\r\n\r\n.\r\n")
            << QByteArray("\r\n\r\none\r\n.\r\n.\r\ntwo\r\n\r\n\r\n.\r\n");
        QTest::newRow("line starting with a dot")
            << QStringLiteral("one\n.two") << QByteArray("\r\n\r\none\r\n..two\r\n\r\n\r\n.\r\n")
            << QByteArray("\r\n\r\none\r\n.two\r\n\r\n\r\n.\r\n");
        // CRLF in the body turns into <BR>, so the dot no longer starts a line and must not be
        // doubled.
        QTest::newRow("CRLF line ends")
            << QStringLiteral("one\r\ntwo\r\n.\r\n")
            << QByteArray("\r\n\r\none<BR>two<BR>.<BR>\r\n\r\n\r\n.\r\n")
            << QByteArray("\r\n\r\none<BR>two<BR>.<BR>\r\n\r\n\r\n.\r\n");
    }

    void messageBody()
    {
        QFETCH(QString, body);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, read);
        auto server = startServer({kGoodScript});
        QVERIFY(server);
        auto smtp = send(*server, {kTo}, body);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(server->conversations.first().received.size(), 9);
        const QByteArray data = server->conversations.first().received.at(7);
        // Only the end is compared, because the headers before it contain the current time.
        QVERIFY2(data.endsWith(sent), data.constData());
        QVERIFY(unstuffed(data).endsWith(read));
    }

    // Two recipients: two "To: " headers and two "RCPT TO" commands, each after a reply.
    void twoRecipients()
    {
        QList<QByteArray> script = kGoodScript;
        // A second 250 among the recipient replies keeps the script in step: eleven replies for
        // ten inputs.
        script.insert(6, "250 second recipient ok");
        auto server = startServer({script});
        QVERIFY(server);
        auto smtp = send(*server, {kTo, kTo2});
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(finished.wait(10000));

        const ScriptedSmtpServer::Conversation &conversation = server->conversations.first();
        QVERIFY(!conversation.pipelined);
        QCOMPARE(conversation.received.size(), 10);
        QCOMPARE(conversation.received.at(5), line(QStringLiteral("RCPT TO: ") + kTo));
        QCOMPARE(conversation.received.at(6), line(QStringLiteral("RCPT TO: ") + kTo2));
        QCOMPARE(conversation.received.at(7), QByteArray("DATA\r\n"));
        // One header line per recipient, in the order given and ahead of the sender.
        QVERIFY(conversation.received.at(8).startsWith(
            "To: <prize@kelmora.com>\r\nTo: <second@kelmora.com>\r\nFrom: <tester@163.com>\r\n"));
    }

    // A server that hangs up: the error reaches the log file, nothing retries. Before it took
    // the message the mail is not sent, for want of a connection; once it took it, a goodbye
    // that does not come loses nothing.
    void serverHangsUp_data()
    {
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("logEnd");
        // The hang-up takes the place of the answer to AUTH LOGIN, so HELO and AUTH LOGIN are all
        // the server has read.
        QTest::newRow("in the middle")
            << QList<QByteArray>{"220 ready", "250 hello", "CLOSE"} << false
            << QStringLiteral("Login:The remote host closed the connection");
        // Nine replies include the 250 for the message, so the hang-up answers QUIT, when the mail
        // is already accepted.
        QList<QByteArray> noGoodbye = kGoodScript.mid(0, 9);
        noGoodbye << "CLOSE";
        QTest::newRow("after taking the message")
            << noGoodbye << true << QStringLiteral("Quit:The remote host closed the connection");
    }

    void serverHangsUp()
    {
        QFETCH(QList<QByteArray>, script);
        QFETCH(bool, sent);
        QFETCH(QString, logEnd);
        auto server = startServer({script});
        QVERIFY(server);
        auto smtp = send(*server);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        // The wait is for the file, written on disconnection; the spy counts finished() whether it
        // comes before or after that.
        QVERIFY(TestSupport::waitFor([] { return QFile::exists(Smtp::logFilePath()); }, 10000));
        QTest::qWait(300);

        QCOMPARE(server->conversations.size(), 1);
        // The greeting answers no input, hence one less than the script: 2 of 3 replies in the
        // first row, 9 of 10 in the second.
        QCOMPARE(server->conversations.first().received.size(), script.size() - 1);
        QCOMPARE(smtp->attempts(), 1);
        QCOMPARE(finished.size(), 1);
        const QVariantList outcome = finished.first();
        QCOMPARE(outcome.at(0).toBool(), sent);
        // The network's own words follow: how TLS names a closed connection varies.
        const QString reason = outcome.at(1).toString();
        if (sent)
            QCOMPARE(reason, QString());
        else
            QVERIFY2(reason.startsWith(QStringLiteral("连接邮箱服务器失败:")) &&
                         reason.contains(QStringLiteral("closed")),
                     qPrintable(reason));
        const QString log = readLogFile();
        // The label in front of the error names the last command sent, which shows where the
        // conversation broke off.
        QVERIFY2(log.endsWith(logEnd), qPrintable(log));
    }

    // Nothing listens where the server should be: not sent, for want of a connection, and the
    // log file says why.
    void nobodyListens()
    {
        quint16 port = 0;
        {
            // Listening for a moment yields a port the system considers free; leaving the block
            // closes it, so nobody listens there when the client connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        Smtp smtp(QStringLiteral("localhost"), QString::number(port), kUser, kPassword, kFrom,
                  {kTo}, QStringLiteral("s"), QStringLiteral("b"));
        QSignalSpy finished(&smtp, &Smtp::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toString(),
                 QStringLiteral("连接邮箱服务器失败:Connection refused"));
        // A further moment for a second finished(), which must not come after the failure was
        // reported.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
        QVERIFY2(readLogFile().endsWith(QStringLiteral("Connection refused")),
                 qPrintable(readLogFile()));
    }

    // A mail server whose queue of connections is full: the connection cannot be made until
    // the server accepts again. The filler connection is returned so it can be let go.
    std::unique_ptr<QTcpSocket> fillAcceptQueue(ScriptedSmtpServer &server)
    {
        // Has to come before start(), because listen() reads the backlog.
        server.setListenBacklogSize(0);
        if (!server.start())
            return nullptr;
        // Connections now stay in the system's queue instead of being taken off it.
        server.pauseAccepting();
        auto filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // The system completes this connection without the server accepting it, so the filler sits
        // in the queue and blocks the place.
        if (!filler->waitForConnected(5000))
            return nullptr;
        return filler;
    }

    // Connecting never holds the caller: the constructor returns while the server has not
    // accepted yet, and the conversation goes through once it does.
    void connectsWithoutBlocking()
    {
        ScriptedSmtpServer server(kCertDir + QStringLiteral("/server.pem"),
                                  kCertDir + QStringLiteral("/server.key"), {kGoodScript});
        auto filler = fillAcceptQueue(server);
        QVERIFY(filler);
        auto smtp = send(server);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        // Read before the event loop has run again: the constructor has returned and the client is
        // still at its first step.
        QCOMPARE(smtp->state(), Smtp::WaitGreeting);
        // Only now, after the constructor returned, can the connection be made.
        filler->abort();
        // The server now takes the filler off its queue and the client's own connection can
        // follow. The system repeats the client's request at growing intervals, which is why the
        // wait below is long.
        server.resumeAccepting();
        QVERIFY(finished.wait(20000));
        QCOMPARE(smtp->state(), Smtp::SentQuit);
        QCOMPARE(smtp->attempts(), 1);
        // The filler was accepted as the first conversation, so the client's is the last one.
        QCOMPARE(server.conversations.size(), 2);
        QCOMPARE(server.conversations.last().received.mid(0, 4), loginCommands());
    }

    // A server that never accepts, or accepts and then says nothing: after the deadline the
    // attempt is given up, the log file says why and the mail is not sent for want of an
    // answer; the window's event loop ran the whole time.
    void deadline_data()
    {
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QString>("logEnd");
        QTest::addColumn<Smtp::State>("state");
        QTest::newRow("connection never made")
            << false << QStringLiteral("Connection timed out\r\n") << Smtp::WaitGreeting;
        // The script ends after the greeting, so HELO finds no reply left and the server stays
        // silent with the connection open.
        QTest::newRow("no reply after the greeting")
            << true << QStringLiteral("connect to host:Reply timed out\r\n") << Smtp::SentHelo;
    }

    void deadline()
    {
        QFETCH(bool, accepts);
        QFETCH(QString, logEnd);
        QFETCH(Smtp::State, state);
        ScriptedSmtpServer server(kCertDir + QStringLiteral("/server.pem"),
                                  kCertDir + QStringLiteral("/server.key"),
                                  {QList<QByteArray>{"220 ready"}});
        // Declared outside the branch so that the filler keeps the queue full during the whole
        // wait.
        std::unique_ptr<QTcpSocket> filler;
        if (accepts) {
            QVERIFY(server.start());
        } else {
            filler = fillAcceptQueue(server);
            QVERIFY(filler);
        }
        // Counts whole seconds in this thread's event loop. At least 20 ticks show that the client
        // neither blocked the loop nor gave up much too early.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(1000);
        auto smtp = send(server);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(finished.wait(45000));
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(finished.first(), (QVariantList{false, QStringLiteral("邮箱服务器没有及时应答")}));
        // The state stays at the step whose answer was missing: the greeting in one row, the reply
        // to HELO in the other.
        QCOMPARE(smtp->state(), state);
        // A server that stopped accepting has no conversation at all, while the silent one has the
        // one it greeted.
        QCOMPARE(server.conversations.size(), accepts ? 1 : 0);
        QVERIFY(TestSupport::waitFor([] { return QFile::exists(Smtp::logFilePath()); }, 5000));
        const QString log = readLogFile();
        QVERIFY2(log.endsWith(logEnd), qPrintable(log));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // A server that cannot prove it is the host asked for gets nothing, the login least of all.
    void untrustedServer_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("host");
        // The certificate comes from another file pair and is not vouched for by the test CA,
        // although the host name asked for is the usual one.
        QTest::newRow("self-signed certificate")
            << QStringLiteral("rogue") << QStringLiteral("localhost");
        // The address reaches the same server with its usual certificate, but the name asked for
        // is not the one it was issued to.
        QTest::newRow("certificate for another name")
            << QStringLiteral("server") << QStringLiteral("127.0.0.1");
    }

    void untrustedServer()
    {
        QFETCH(QString, cert);
        QFETCH(QString, host);
        auto server = startServer({kGoodScript}, cert);
        QVERIFY(server);
        auto smtp = send(*server, {kTo}, QStringLiteral("body"), host);
        QSignalSpy finished(smtp.get(), &Smtp::finished);
        QVERIFY(TestSupport::waitFor([] { return QFile::exists(Smtp::logFilePath()); }, 10000));
        QTest::qWait(300);

        // The connection was accepted once and not tried again; a failed handshake is final,
        // unlike a refusing reply.
        QCOMPARE(server->conversations.size(), 1);
        QVERIFY(!server->conversations.first().encrypted);
        QVERIFY(server->conversations.first().received.isEmpty());
        // The server greets after the handshake, so the client must still be waiting for the
        // greeting.
        QCOMPARE(smtp->state(), Smtp::WaitGreeting);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY2(
            finished.first().at(1).toString().startsWith(QStringLiteral("连接邮箱服务器失败:")),
            qPrintable(finished.first().at(1).toString()));
        const QString log = readLogFile();
        // The wording depends on which proof failed, so either term is accepted in any case.
        QVERIFY2(log.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
                     log.contains(QStringLiteral("host name"), Qt::CaseInsensitive),
                 qPrintable(log));
    }

    // The client against an SMTP server written by others, from the npm registry.
    void independentServer()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is not installed (scripts/deps installs it)");
        // The test's fixture (mail_npm_modules) installs it from the npm registry.
        const QString module = QStringLiteral(KELMORA_NPM_PREFIX "/node_modules/smtp-server");
        QVERIFY2(QFile::exists(module + QStringLiteral("/package.json")),
                 "the npm package smtp-server is not installed: run the test through ctest");

        QProcess peer;
        // The peer's error output goes straight to the test's own, while its standard output stays
        // readable here, as it carries the port and the mail.
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(node, {QStringLiteral(KELMORA_MAIL_TEST_DIR "/smtp-server-peer.js"), module,
                          kCertDir + QStringLiteral("/server.key"),
                          kCertDir + QStringLiteral("/server.pem"), kUser, kPassword});
        QVERIFY(peer.waitForStarted());
        // The peer prints its port as its first line, so this line also shows that it is up.
        QVERIFY(TestSupport::waitFor([&peer] { return peer.canReadLine(); }, 20000));
        const QByteArray portLine = peer.readLine().trimmed();
        QVERIFY2(portLine.startsWith("PORT "), portLine.constData());

        const QString subject = QStringLiteral("kefuQQ:2850431966点击次数:7");
        // Cutting off the five characters of "PORT " leaves the number: "PORT 2525" would give
        // "2525".
        Smtp smtp(QStringLiteral("localhost"), QString::fromLatin1(portLine.mid(5)), kUser,
                  kPassword, kFrom, {kTo}, subject, subject);
        QSignalSpy finished(&smtp, &Smtp::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(smtp.state(), Smtp::SentQuit);
        QCOMPARE(smtp.attempts(), 1);
        QVERIFY(TestSupport::waitFor([&peer] { return peer.canReadLine(); }, 5000));
        // The second line is the received mail as one JSON object. It has to be read before the
        // peer is killed.
        const QJsonObject mail = QJsonDocument::fromJson(peer.readLine()).object();
        peer.kill();
        peer.waitForFinished();

        QCOMPARE(mail.value(QStringLiteral("user")).toString(), kUser);
        // The peer takes the envelope address apart itself, so the angle brackets sent with the
        // command are gone.
        QCOMPARE(mail.value(QStringLiteral("from")).toString(), QStringLiteral("tester@163.com"));
        QCOMPARE(mail.value(QStringLiteral("to")).toVariant().toStringList(),
                 QStringList{QStringLiteral("prize@kelmora.com")});
        // The message is base64 inside the JSON, so its GB18030 bytes arrive unaltered and are
        // decoded here.
        const QString text = QTextCodec::codecForName("GB18030")->toUnicode(
            QByteArray::fromBase64(mail.value(QStringLiteral("data")).toString().toLatin1()));
        QVERIFY2(text.contains(QStringLiteral("\r\nSubject: ") + subject + QStringLiteral("\r\n")),
                 qPrintable(text));
        // The end mark belongs to the protocol and was removed by the peer, so the text ends with
        // the line breaks that stand before the dot.
        QVERIFY2(
            text.endsWith(QStringLiteral("\r\n\r\n") + subject + QStringLiteral("\r\n\r\n\r\n")),
            qPrintable(text));
    }
};

// Sockets, timers and processes need just an event loop, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSmtp)
#include "TestSmtp.moc"
