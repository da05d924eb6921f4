/*
 * Drives the participation dialog as a user would and compares what the message box, the settings
 * file, CAppState's static fields, the captured log and the local mail server show afterwards. The
 * usual path is writeSettings(), which puts the server's port into the file and loads it into
 * CAppState, then building a CJiangX, filling in its fields and clicking a picture through
 * answerMessage(). The order matters: the server must listen before the settings are written, and
 * the settings must be loaded before the dialog is built. The file and the static fields outlive a
 * single test, so a test sets up the state it depends on.
 */
#include "CAppState.h"
#include "CConfig.h"
#include "CJiangX.h"
#include "CSecret.h"
#include "CToolButton.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {
// The build passes the directory in as a macro; ca.pem, server.pem and server.key are expected
// there.
const QString kCertDir = QStringLiteral(KELMORA_MAIL_CERT_DIR);
const QString kFillIn = QStringLiteral("请先填写好邮件信息！");
const QString kUnsupported = QStringLiteral("请检查邮箱设置，支持163，126，qq邮箱，其他暂不支持！");
const QString kAlreadyToday = QStringLiteral("今天已经提交过了！感谢您的参与！");
const QString kThanks = QStringLiteral("感谢您的参与！请注意每个月月末的邮件。");

// A message handler is a plain function without captures, so the lines live in a function-local
// static that the handler and the tests both reach.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Keeps the bare text and does not pass it on to the handler it replaces, so messages logged
// during the tests show up only where a test prints logLines().
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines() << message;
}

// The bytes the client is expected to put on the wire. ASCII stays as it is, while the Chinese
// part of the subject and body does not, so comparing with UTF-8 would fail.
QByteArray gb18030(const QString &text)
{
    return QTextCodec::codecForName("GB18030")->fromUnicode(text);
}

// Records the URLs the dialog asks the desktop to open instead of starting a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Looked up by name through the meta-object, so it has to stay a slot that takes one QUrl.
    void openUrl(const QUrl &url) { urls << url; }
};
} // namespace

// The server is made anew by init() for each test and data row, while the temporary home and the
// installed log handler serve the whole run. Helpers that look up widgets go by type and visible
// properties, so a new line edit or picture in the dialog can change what they find.
class TestJiangX : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // participation() replaces the one from init() with a server that plays the row's script.
    std::unique_ptr<ScriptedSmtpServer> m_server;
    // Null until the first writeSettings(); kept afterwards so that a test can load the file again
    // after the dialog has changed it.
    std::unique_ptr<CConfig> m_config;

    static QString iniPath() { return CConfig::defaultIniPath(); }

    // A settings file whose QQ provider is the local test server; the other two providers
    // point at loopback addresses where nothing listens.
    void writeSettings(const QByteArray &mailKeys, const QDate &clickDate = {})
    {
        QFile file(iniPath());
        // Truncating drops keys left by an earlier test, such as a click date or a stored
        // password.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The given keys follow directly on the [mail] header, so callers pass whole lines without
        // a final line break. The QQ host is the name localhost because the server has to prove
        // its name in the handshake; the other two addresses get the same port, on which the
        // server, bound to one loopback address, does not answer.
        file.write("[show]\nurl=https://www.kelmora.test/\n\n[mail]\n" + mailKeys +
                   "\nport=" + QByteArray::number(m_server->serverPort()) +
                   "\ncafile=" + kCertDir.toUtf8() + "/ca.pem" +
                   "\nsmtp163=127.0.0.2\nsmtpqq=localhost\nsmtp126=127.0.0.3"
                   "\nsmtphelp=https://help.kelmora.test/smtp\n");
        // Closing flushes the bytes before QSettings and CConfig open the same path.
        file.close();
        // Without a date the key is left out, which means no participation yet. QSettings writes
        // it because a QDate is stored in Qt's own variant form, and the temporary object saves it
        // at the end of the statement, before the file is loaded.
        if (clickDate.isValid())
            QSettings(iniPath(), QSettings::IniFormat)
                .setValue(QStringLiteral("mail/clickdate"), clickDate);
        m_config = std::make_unique<CConfig>(iniPath(), nullptr);
        m_config->loadConfig();
    }

    static QVariant stored(const QString &key)
    {
        // Reads through a QSettings of its own, so the result tells what was stored, whatever
        // CAppState holds at that moment.
        return QSettings(iniPath(), QSettings::IniFormat).value(key);
    }

    static QLineEdit *edit(CJiangX &dialog, QLineEdit::EchoMode mode)
    {
        // The echo mode tells the two fields apart: Normal finds the address, Password the
        // password. Null comes back when none matches, and the callers use the result without
        // testing it.
        for (QLineEdit *line : dialog.findChildren<QLineEdit *>()) {
            if (line->echoMode() == mode)
                return line;
        }
        return nullptr;
    }

    static QString clickNumText(CJiangX &dialog)
    {
        // The count label is recognised by its font markup, so a count of 3 comes back as the full
        // "<font size=8>3</font>". A change of that markup in the dialog makes this return an
        // empty string.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("<font size=8>")))
                return label->text();
        }
        return {};
    }

    // Runs the action and answers the message box it opens, then or later; returns the box's
    // text, empty when none came.
    static QString answerMessage(const std::function<void()> &action)
    {
        QString text;
        QTimer timer;
        // Polling is needed because a modal box runs its own event loop inside action(), which
        // does not return until the box is answered. The lambda refers to locals, which works
        // because the timer is destroyed together with them.
        connect(&timer, &QTimer::timeout, [&text, &timer]() {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (box && box->isVisible()) {
                    // The text is copied before the click, since closing the box may end its life.
                    // Stopping the timer means one box is answered per call.
                    text = box->text();
                    timer.stop();
                    box->buttons().constFirst()->click();
                    return;
                }
            }
        });
        timer.start(10);
        action();
        // A box answered within action() has already set the text and this returns at once. One
        // that opens later, after the mail exchange, has 15 seconds to appear.
        const bool answered = QTest::qWaitFor([&text] { return !text.isEmpty(); }, 15000);
        return answered ? text : QString();
    }

    static void clickMood(CJiangX &dialog, int index)
    {
        // Children are found in the order they were added, so index 0 is the laughing picture and
        // 1 the sad one; construction() pins that order by their texts.
        const QList<CToolButton *> moods = dialog.findChildren<CToolButton *>();
        // Stops here when the number of pictures differs, before at() is reached with an index
        // that may not exist.
        QCOMPARE(moods.size(), 2);
        QTest::mouseClick(moods.at(index), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Comes before any test asks for iniPath(), so that the settings path is first used after
        // the folders were redirected.
        TestSupport::isolateUserFolders(m_home.path());
        qInstallMessageHandler(captureLog);
    }

    void init()
    {
        // One script in the list is enough: further connections play the last script again, so a
        // mail sent by mistake would be accepted and show up as another conversation.
        m_server = std::make_unique<ScriptedSmtpServer>(
            kCertDir + QStringLiteral("/server.pem"), kCertDir + QStringLiteral("/server.key"),
            QList<QList<QByteArray>>{ScriptedSmtpServer::acceptingScript()});
        QVERIFY(m_server->start());
        // participation() searches the whole log, so lines from the row before must be gone.
        logLines().clear();
    }

    // Deleting the server also deletes its sockets, which are its children, and frees the port.
    void cleanup() { m_server.reset(); }

    // Without mail keys the real providers apply, over implicit TLS.
    void defaultSettings()
    {
        QFile file(iniPath());
        // An empty file, not a missing one; writeSettings() would bring in the test providers.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.close();
        CConfig config(iniPath(), nullptr);
        config.loadConfig();
        // Suffixes and hosts stand in the same order, 163, QQ, 126, so entry i of one list belongs
        // to entry i of the other.
        QCOMPARE(CAppState::ms_mailSuffixes,
                 (QStringList{QStringLiteral("@163.com"), QStringLiteral("@qq.com"),
                              QStringLiteral("@126.com")}));
        QCOMPARE(CAppState::ms_mailSmtpHosts,
                 (QStringList{QStringLiteral("smtp.163.com"), QStringLiteral("smtp.qq.com"),
                              QStringLiteral("smtp.126.com")}));
        QCOMPARE(CAppState::ms_mailPort, 465);
        QVERIFY(CAppState::ms_mailCaFile.isEmpty());
        QCOMPARE(CAppState::ms_mailPrizeBox, QStringLiteral("prize@kelmora.com"));
        QVERIFY(CAppState::ms_mailHelpUrl.startsWith(QStringLiteral("https://")));
    }

    // The dialog as built: title, size, texts, the count, and the saved account shown.
    void construction()
    {
        writeSettings("save=1\nclicknum=3\naddress=@ByteArray(bWVAcXEuY29t)");
        // Set after writeSettings(), which loads the file into these same static fields.
        CAppState::ms_mailPasswd = QStringLiteral("pw");
        CJiangX dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("有奖参与"));
        QCOMPARE(dialog.size(), QSize(443, 360));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(clickNumText(dialog), QStringLiteral("<font size=8>3</font>"));
        // The order checked here is the one clickMood() relies on.
        const QList<CToolButton *> moods = dialog.findChildren<CToolButton *>();
        QCOMPARE(moods.size(), 2);
        QCOMPARE(moods.at(0)->text(),
                 QStringLiteral("<font color='blue'>Kelmora今天很给力</font>"));
        QCOMPARE(moods.at(1)->text(),
                 QStringLiteral("<font color='blue'>Kelmora今天不给力</font>"));
        QCOMPARE(edit(dialog, QLineEdit::Normal)->text(), QStringLiteral("me@qq.com"));
        QCOMPARE(edit(dialog, QLineEdit::Password)->text(), QStringLiteral("pw"));
        QVERIFY(dialog.findChild<QCheckBox *>()->isChecked());
    }

    // Input the dialog refuses: a message, the dialog stays open, nothing stored or sent.
    void refusedInput_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("no address") << QString() << QStringLiteral("pw") << kFillIn;
        // Three blanks count as no password, because the input is trimmed before it is tested.
        QTest::newRow("password of blanks")
            << QStringLiteral("me@qq.com") << QStringLiteral("   ") << kFillIn;
        QTest::newRow("unsupported provider")
            << QStringLiteral("me@gmail.com") << QStringLiteral("pw") << kUnsupported;
        // "@qq.com" occurs in this address but does not end it, so a plain search for the suffix
        // would wrongly accept it.
        QTest::newRow("supported name inside")
            << QStringLiteral("me@qq.com.cn") << QStringLiteral("pw") << kUnsupported;
    }

    void refusedInput()
    {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // No click date is written, so the once-a-day rule cannot be what stops the click.
        writeSettings("save=0\nclicknum=2");
        CJiangX dialog;
        dialog.show();
        edit(dialog, QLineEdit::Normal)->setText(address);
        edit(dialog, QLineEdit::Password)->setText(password);
        const QString text = answerMessage([&dialog]() { clickMood(dialog, 0); });
        QVERIFY2(text.contains(message), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("<font color='red' size=5><B>")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(stored(QStringLiteral("mail/clicknum")).toInt(), 2);
        // The key was absent before the click, so finding it now would mean the refusal had used
        // up the day.
        QVERIFY(!stored(QStringLiteral("mail/clickdate")).isValid());
        QCOMPARE(CAppState::ms_mailClickNum, 2);
        // Gives a connection started by mistake time to reach the server before the list is found
        // empty.
        QTest::qWait(100);
        QVERIFY(m_server->conversations.isEmpty());
    }

    // Once a day: a second participation only thanks and closes.
    void secondParticipationSameDay()
    {
        // Today's date is what blocks this click; address and password are both valid, so the
        // other refusals do not apply.
        writeSettings("save=0\nclicknum=6", QDate::currentDate());
        CJiangX dialog;
        dialog.show();
        edit(dialog, QLineEdit::Normal)->setText(QStringLiteral("me@qq.com"));
        edit(dialog, QLineEdit::Password)->setText(QStringLiteral("pw"));
        const QString text = answerMessage([&dialog]() { clickMood(dialog, 1); });
        QVERIFY2(text.contains(kAlreadyToday), qPrintable(text));
        // Unlike refused input, this answer closes the dialog. The object itself lives until the
        // end of the test, so its label can still be read below.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(QStringLiteral("mail/clicknum")).toInt(), 6);
        QCOMPARE(CAppState::ms_mailClickNum, 6);
        QCOMPARE(clickNumText(dialog), QStringLiteral("<font size=8>6</font>"));
        QTest::qWait(100);
        QVERIFY(m_server->conversations.isEmpty());
    }

    // Either picture sends from the trimmed address through the provider that the address
    // ends with; the day counts only once the server took the mail. A mail that fails says why
    // and leaves the day's chance: nothing counted, the dialog open to try again.
    void participation_data()
    {
        QTest::addColumn<int>("mood");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<QString>("why");
        const QList<QByteArray> accepting = ScriptedSmtpServer::acceptingScript();
        // The first four replies are the greeting, the answer to HELO and the two login prompts,
        // so the 535 added next answers the password.
        QList<QByteArray> refusing = accepting.mid(0, 4);
        refusing << "535 authentication failed";
        QTest::newRow("laughing, QQ in capitals with blanks")
            << 0 << QStringLiteral("  TESTER@QQ.COM  ") << QStringLiteral("localhost") << accepting
            << QString();
        QTest::newRow("sad, QQ") << 1 << QStringLiteral("tester@qq.com")
                                 << QStringLiteral("localhost") << accepting << QString();
        QTest::newRow("QQ, login refused")
            << 0 << QStringLiteral("tester@qq.com") << QStringLiteral("localhost") << refusing
            << QStringLiteral("邮箱服务器拒绝登录:535 authentication failed");
        QTest::newRow("163, server unreachable")
            << 0 << QStringLiteral("someone@163.Com") << QStringLiteral("127.0.0.2") << accepting
            << QStringLiteral("连接邮箱服务器失败:Connection refused");
        QTest::newRow("126, server unreachable")
            << 1 << QStringLiteral("someone@126.com ") << QStringLiteral("127.0.0.3") << accepting
            << QStringLiteral("连接邮箱服务器失败:Connection refused");
    }

    void participation()
    {
        QFETCH(int, mood);
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(QList<QByteArray>, script);
        QFETCH(QString, why);
        // An empty reason in the row stands for a mail that is expected to go through.
        const bool delivered = why.isEmpty();
        // Must precede writeSettings(), which copies this server's port into the file. The server
        // made by init() is destroyed by the assignment.
        m_server = std::make_unique<ScriptedSmtpServer>(kCertDir + QStringLiteral("/server.pem"),
                                                        kCertDir + QStringLiteral("/server.key"),
                                                        QList<QList<QByteArray>>{script});
        QVERIFY(m_server->start());
        // A valid date other than today lets the click through and gives the failing rows a value
        // that has to survive unchanged.
        const QDate yesterday = QDate::currentDate().addDays(-1);
        writeSettings("save=0\nclicknum=4", yesterday);
        QVERIFY(CAppState::ms_mailClickDate.isValid());
        CJiangX dialog;
        dialog.show();
        edit(dialog, QLineEdit::Normal)->setText(address);
        // The blanks must be gone from what the server receives, which the base64 line further
        // down confirms.
        edit(dialog, QLineEdit::Password)->setText(QStringLiteral(" pw-123 "));
        const QString text = answerMessage([&dialog, mood]() { clickMood(dialog, mood); });
        // A failed mail leaves every trace of the participation as it was: count 4 and yesterday's
        // date, in the label, in memory and in the file.
        if (!delivered) {
            QVERIFY2(text.contains(QStringLiteral("邮件没有发出")), qPrintable(text));
            QVERIFY2(text.contains(why), qPrintable(text));
            QVERIFY(dialog.isVisible());
            QCOMPARE(clickNumText(dialog), QStringLiteral("<font size=8>4</font>"));
            QCOMPARE(CAppState::ms_mailClickNum, 4);
            QCOMPARE(CAppState::ms_mailClickDate, yesterday);
            QCOMPARE(stored(QStringLiteral("mail/clicknum")).toInt(), 4);
            QCOMPARE(stored(QStringLiteral("mail/clickdate")).toDate(), yesterday);
            // The chance is left: the pictures answer again.
            for (CToolButton *picture : dialog.findChildren<CToolButton *>())
                QVERIFY(picture->isEnabled());
            return;
        }
        QVERIFY2(text.contains(kThanks), qPrintable(text));
        QVERIFY(!dialog.isVisible());
        // One delivered mail takes the count from 4 to 5.
        QCOMPARE(clickNumText(dialog), QStringLiteral("<font size=8>5</font>"));
        QCOMPARE(CAppState::ms_mailClickNum, 5);
        QCOMPARE(CAppState::ms_mailClickDate, QDate::currentDate());
        QCOMPARE(stored(QStringLiteral("mail/clicknum")).toInt(), 5);
        QCOMPARE(stored(QStringLiteral("mail/clickdate")).toDate(), QDate::currentDate());

        // Trimmed but not put in lower case, just as the login and the sender address must appear.
        const QString user = address.trimmed();
        // Subject and body are the same text, and the number in it already includes this
        // participation: 5, not the stored 4.
        const QString content =
            QStringLiteral("kefuQQ:") + CAppState::ms_contactQq + QStringLiteral("点击次数:5");
        const QStringList expectedLog = {QStringLiteral("m_smtpserver ") + host,
                                         QStringLiteral("m_serverPort ") +
                                             QString::number(m_server->serverPort()),
                                         QStringLiteral("m_username ") + user,
                                         QStringLiteral("m_from <") + user + QStringLiteral(">"),
                                         QStringLiteral("subject ") + content,
                                         QStringLiteral("content ") + content,
                                         QStringLiteral("m_tolist <prize@kelmora.com>"),
                                         QStringLiteral("sendmail finish")};
        // Joining both lists makes the eight lines count only when they stand next to each other
        // in this order; other messages may come before or after them.
        QVERIFY2(logLines().join(QLatin1Char('\n')).contains(expectedLog.join(QLatin1Char('\n'))),
                 qPrintable(logLines().join(QLatin1Char('\n'))));
        for (const QString &line : logLines())
            QVERIFY(!line.contains(QStringLiteral("pw-123")));

        QCOMPARE(m_server->conversations.size(), 1);
        const QList<QByteArray> received = m_server->conversations.first().received;
        // The nine elements are HELO, AUTH LOGIN, user, password, MAIL, RCPT, DATA, the message at
        // index 7 and QUIT.
        QCOMPARE(received.size(), 9);
        QCOMPARE(received.at(2), gb18030(user).toBase64() + "\r\n");
        QCOMPARE(received.at(3), QByteArray("cHctMTIz\r\n")); // "pw-123", trimmed
        QCOMPARE(received.at(4),
                 gb18030(QStringLiteral("MAIL FROM: <") + user + QStringLiteral(">\r\n")));
        QCOMPARE(received.at(5), QByteArray("RCPT TO: <prize@kelmora.com>\r\n"));
        QVERIFY(received.at(7).contains(
            gb18030(QStringLiteral("\r\nSubject: ") + content + QStringLiteral("\r\n"))));
        QVERIFY(received.at(7).endsWith(gb18030(content + QStringLiteral("\r\n\r\n\r\n.\r\n"))));
    }

    // While the mail is on its way the pictures do not answer: one participation, one mail.
    void oneMailAtATime()
    {
        // Yesterday's date makes the first click count, so the clicks after it are turned away
        // because a mail is under way and not by the once-a-day rule.
        writeSettings("save=0\nclicknum=4", QDate::currentDate().addDays(-1));
        CJiangX dialog;
        dialog.show();
        edit(dialog, QLineEdit::Normal)->setText(QStringLiteral("tester@qq.com"));
        edit(dialog, QLineEdit::Password)->setText(QStringLiteral("pw"));
        // The three clicks follow each other within one action, before the box with the result has
        // been answered.
        const QString text = answerMessage([&dialog]() {
            clickMood(dialog, 0);
            clickMood(dialog, 1);
            clickMood(dialog, 0);
        });
        QVERIFY2(text.contains(kThanks), qPrintable(text));
        // The server would have accepted further mails too, so a single conversation and a count
        // of 4 + 1 show that two clicks had no effect.
        QCOMPARE(m_server->conversations.size(), 1);
        QCOMPARE(CAppState::ms_mailClickNum, 5);
        QCOMPARE(stored(QStringLiteral("mail/clicknum")).toInt(), 5);
    }

    // Closing stores the address, and the password (secret form) only when "自动保存" is
    // ticked; otherwise the password stored before is removed. The next dialog fills them in
    // only when saving is on in the settings.
    void closeStoresAccount_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("自动保存 ticked") << true;
        QTest::newRow("自动保存 not ticked") << false;
    }

    void closeStoresAccount()
    {
        QFETCH(bool, keep);
        writeSettings("save=1");
        {
            // The block ends the QSettings object, which writes the password out before the dialog
            // opens.
            QSettings ini(iniPath(), QSettings::IniFormat);
            // Gives the unticked row something to remove and the ticked row something to
            // overwrite.
            QVERIFY(CConfig::writeSecret(ini, QStringLiteral("mail/passwd"), "stored before"));
        }
        {
            CJiangX dialog;
            dialog.show();
            dialog.findChild<QCheckBox *>()->setChecked(keep);
            // Ticking the box writes the setting at once, while the copy in CAppState keeps the
            // loaded 1 until the configuration is read again.
            QCOMPARE(stored(QStringLiteral("mail/save")).toInt(), keep ? 1 : 0);
            QCOMPARE(CAppState::ms_mailSave, 1);
            // The blanks expose two treatments: the static fields get the trimmed text, the file
            // keeps the text as typed.
            edit(dialog, QLineEdit::Normal)->setText(QStringLiteral(" me@163.com "));
            edit(dialog, QLineEdit::Password)->setText(QStringLiteral(" Zq7-secret "));
            dialog.close();
        }
        QCOMPARE(CAppState::ms_mailAddress, QStringLiteral("me@163.com"));
        QCOMPARE(CAppState::ms_mailPasswd, QStringLiteral("Zq7-secret"));
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Neither the plain password nor its mere base64 form may be found anywhere in the file.
        QVERIFY(!bytes.contains("Zq7-secret"));
        QVERIFY(!bytes.contains(QByteArray(" Zq7-secret ").toBase64()));
        const QSettings ini(iniPath(), QSettings::IniFormat);
        QCOMPARE(CConfig::readCodedText(ini, QStringLiteral("mail/address")),
                 QStringLiteral(" me@163.com "));
        if (!keep) {
            QVERIFY(!ini.contains(QStringLiteral("mail/passwd")));
            // Loading again takes over the 0 stored by the box. The address is still in the file,
            // but with saving off the new dialog shows neither field.
            m_config->loadConfig();
            CJiangX dialog;
            QVERIFY(edit(dialog, QLineEdit::Normal)->text().isEmpty());
            QVERIFY(edit(dialog, QLineEdit::Password)->text().isEmpty());
            QVERIFY(!dialog.findChild<QCheckBox *>()->isChecked());
            return;
        }
        // The prefix marks a value stored in secret form, which readSecret() must turn back into
        // the typed text, blanks included.
        QVERIFY(stored(QStringLiteral("mail/passwd")).toByteArray().startsWith("enc1:"));
        QCOMPARE(CConfig::readSecret(ini, QStringLiteral("mail/passwd")),
                 QStringLiteral(" Zq7-secret "));
        m_config->loadConfig();
        CJiangX dialog;
        QCOMPARE(edit(dialog, QLineEdit::Normal)->text(), QStringLiteral(" me@163.com "));
        QCOMPARE(edit(dialog, QLineEdit::Password)->text(), QStringLiteral(" Zq7-secret "));
        QVERIFY(dialog.findChild<QCheckBox *>()->isChecked());
    }

    // Without a password key the user is told on closing, and the password stored before
    // stays as it was instead of being emptied.
    void closeWithoutKeyTellsUser()
    {
        writeSettings("save=1");
        {
            QSettings ini(iniPath(), QSettings::IniFormat);
            // Stored while a key can still be made, so there is a value whose survival can be
            // tested.
            QVERIFY(CConfig::writeSecret(ini, QStringLiteral("mail/passwd"), "before"));
        }
        const QByteArray before = stored(QStringLiteral("mail/passwd")).toByteArray();
        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        // Puts the folders back however the test ends, including an early return from QVERIFY.
        // Declared after the temporary folder, it runs before that folder is removed.
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        // The key's folder cannot be made: a file stands at its place.
        const QString keyFolder = QFileInfo(CSecret::keyFilePath()).absolutePath();
        // Creates the parent alone; the last part of the path must stay free for the blocking
        // file.
        QVERIFY(QDir().mkpath(QFileInfo(keyFolder).absolutePath()));
        QFile blocker(keyFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        CJiangX dialog;
        dialog.show();
        edit(dialog, QLineEdit::Password)->setText(QStringLiteral("after"));
        // The box opens from within close(), so the closing itself has to run under
        // answerMessage().
        const QString message = answerMessage([&dialog] { dialog.close(); });
        QVERIFY2(message.contains(QStringLiteral("密码没有保存")), qPrintable(message));
        // The box shows rich text, so the path appears in it with its HTML characters escaped.
        QVERIFY2(message.contains(keyFolder.toHtmlEscaped()), qPrintable(message));
        QCOMPARE(stored(QStringLiteral("mail/passwd")).toByteArray(), before);
    }

    // "开启smtp方法" opens the help page, then the home page.
    void smtpHelpPages()
    {
        writeSettings("save=0");
        UrlCatcher catcher;
        // Both pages are https addresses, so diverting this one scheme catches them. The handler
        // is removed again before the catcher goes out of scope.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "openUrl");
        CJiangX dialog;
        QPushButton *help = dialog.findChild<QPushButton *>();
        QCOMPARE(help->text(), QStringLiteral("开启smtp方法"));
        help->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // The list compares in order: the help page from smtphelp first, then the url of the
        // [show] section.
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("https://help.kelmora.test/smtp")),
                                            QUrl(QStringLiteral("https://www.kelmora.test/"))}));
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestJiangX)
#include "TestJiangX.moc"
