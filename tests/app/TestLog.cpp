/*
 * Checks a Qt message handler that writes log lines to a file for each day: the file name, the
 * exact bytes of a line, the escaping of control characters, the change of file at midnight and
 * writing from two threads. Pure functions are compared against tables first; later tests send
 * qDebug and qCritical through the installed handler and read the file back. The handler's state
 * is in static members of CAppState, shared by all tests. Qt Test runs the slots in the order they
 * are declared, and noMarkerNoFile installs the handler that the later tests rely on.
 */
#include "CAppState.h"
#include "CClock.h"
#include "CLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestLog : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, so the log files placed in it
    // need no cleanup.
    QTemporaryDir m_dir;

    // A file that can't be opened reads as empty. The callers still notice: an empty array splits
    // into one piece, not the 3 or 801 they expect.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString markerPath(const char *name)
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
    }

private slots:
    void fileNames_data()
    {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("expected");
        // Only a final ".exe" is dropped before the date is added as yyMMdd: 2014-05-24 becomes
        // 140524.
        QTest::newRow("windows exe") << "C:/tools/app.exe"
                                     << "C:/tools/app.140524.log";
        QTest::newRow("linux executable") << "/opt/kelmora/kelmora"
                                          << "/opt/kelmora/kelmora.140524.log";
        // The suffix is matched by case, so ".EXE" stays in the name.
        QTest::newRow("upper-case EXE") << "/x/APP.EXE"
                                        << "/x/APP.EXE.140524.log";
        QTest::newRow("exe inside the name") << "/x/app.exe.bak"
                                             << "/x/app.exe.bak.140524.log";
    }
    void fileNames()
    {
        QFETCH(QString, exePath);
        QFETCH(QString, expected);
        QCOMPARE(logFileNameFor(exePath, QDate(2014, 5, 24)), expected);
    }

    void lineBytes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("debug x") << int(QtDebugMsg) << QByteArray("x")
                                 << QByteArray("2014-05-24 09:05:03.007 [debug] x\r\n");
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("w")
                                 << QByteArray("2014-05-24 09:05:03.007 [warn-] w\r\n");
        // The "[Fatal]" prefix has no space after it, unlike "[debug] " and "[warn-] ", and
        // critical and fatal messages share it.
        QTest::newRow("critical y") << int(QtCriticalMsg) << QByteArray("y")
                                    << QByteArray("2014-05-24 09:05:03.007 [Fatal]y\r\n");
        QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("z")
                               << QByteArray("2014-05-24 09:05:03.007 [Fatal]z\r\n");
        QTest::newRow("chinese") << int(QtDebugMsg) << QString("问题是:").toUtf8()
                                 << "2014-05-24 09:05:03.007 [debug] " +
                                        QString("问题是:").toUtf8() + "\r\n";
    }
    void lineBytes()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        // Single-digit parts show the zero padding: 9, 5, 3 and 7 must come out as 09:05:03.007.
        const QDateTime when(QDate(2014, 5, 24), QTime(9, 5, 3, 7));
        QCOMPARE(logLine(when, logPrefix(QtMsgType(type)), message), expected);
    }

    // An empty prefix marks a type that is not logged; handlerWritesKnownTypes checks the same
    // through the handler.
    void infoMessagesAreNotWritten() { QVERIFY(logPrefix(QtInfoMsg).isEmpty()); }

    // Without markers nothing is written, and a marker added later changes nothing.
    void noMarkerNoFile()
    {
        // A marker left beside the executable would switch logging on and make the checks below
        // meaningless, so its absence is a precondition.
        QVERIFY(!QFile::exists(markerPath("debug")));
        QVERIFY(!QFile::exists(markerPath("dbgview")));
        installLogHandler();
        QVERIFY(CAppState::ms_logInstalled);
        QVERIFY(!CAppState::ms_fileLog);
        QVERIFY(!CAppState::ms_dbgView);
        qDebug("x");
        qCritical("y");
        QVERIFY(!QFile::exists(logFileName(CClock::today())));

        QFile marker(markerPath("debug"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The marker exists during this second call, so reading the markers again would turn
        // ms_fileLog on.
        installLogHandler();
        // Removed before the next check, because a failed QVERIFY returns at once and would leave
        // the marker for the next run.
        marker.remove();
        QVERIFY(!CAppState::ms_fileLog);
        qDebug("x");
        QVERIFY(!QFile::exists(logFileName(CClock::today())));
    }

    void handlerWritesKnownTypes()
    {
        QVERIFY(m_dir.isValid());
        CAppState::ms_fileLog = true;
        // The day is set together with the name: a line of another day moves ms_logFileName to
        // that day's file, as lineGoesToItsDaysFile shows.
        CAppState::ms_logDay = CClock::today();
        CAppState::ms_logFileName = m_dir.filePath(QStringLiteral("handler.log"));
        qDebug("x");
        qCritical("y");
        qInfo("not written");
        CAppState::ms_fileLog = false;
        const QList<QByteArray> lines = readAll(CAppState::ms_logFileName).split('\n');
        // Two lines ending in CR LF split at LF into three pieces, the last one empty; the CR
        // stays on each line.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("[debug] x\r"));
        QVERIFY(lines[1].endsWith("[Fatal]y\r"));
        QCOMPARE(lines[2], QByteArray());
    }

    // Page text in a message cannot start a line of its own or steer a terminal; everything
    // else is written as it came.
    void handlerEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("forged line")
            << QString("问题是:颜色\r\n2014-05-24 09:05:03.007 [debug] 答案是:x")
            << QString("问题是:颜色\\r\\n2014-05-24 09:05:03.007 [debug] 答案是:x").toUtf8();
        QTest::newRow("lone line feed") << QString("a\nb") << QByteArray("a\\nb");
        QTest::newRow("tab") << QString("a\tb") << QByteArray("a\\tb");
        QTest::newRow("terminal escape")
            << QString("\x1b[2J\x1b]0;title\x07") << QByteArray("\\x1b[2J\\x1b]0;title\\x07");
        // The length 4 is needed, as fromUtf16 would otherwise stop at the NUL.
        QTest::newRow("nul and delete")
            << QString::fromUtf16(u"a\0b\x7f", 4) << QByteArray("a\\x00b\\x7f");
        // The escape names the code point, \x85, not the two bytes C2 85 it has in UTF-8.
        QTest::newRow("c1 next line") << QString::fromUtf16(u"a\u0085b") << QByteArray("a\\x85b");
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf16(u"a\u2028b\u2029c") << QByteArray("a\\u2028b\\u2029c");
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"\u5e97\u202egpj.exe")
                                                << QByteArray("\xe5\xba\x97\\u202egpj.exe");
        QTest::newRow("bidi marks, embeddings and isolates")
            << QString::fromUtf16(
                   u"\u200e\u200f\u061c\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069")
            << QByteArray(
                   "\\u200e\\u200f\\u061c\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069");
        // The message holds a backslash and an n as two characters. Backslashes are not doubled,
        // so this looks the same in the log as an escaped line feed.
        QTest::newRow("plain text untouched")
            << QString("答案网址:http://x/item.htm?id=1&a=\\n")
            << QString("答案网址:http://x/item.htm?id=1&a=\\n").toUtf8();
    }
    void handlerEscapesControlCharacters()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, written);
        CAppState::ms_fileLog = true;
        CAppState::ms_logDay = CClock::today();
        CAppState::ms_logFileName = m_dir.filePath(QStringLiteral("escape.log"));
        // Every row uses the same file, so the last row's line must go for the count of one line
        // feed to hold.
        QFile::remove(CAppState::ms_logFileName);
        // Without noquote, QDebug would add quotes and do its own escaping before the handler saw
        // the text.
        qDebug().noquote() << message;
        CAppState::ms_fileLog = false;
        const QByteArray log = readAll(CAppState::ms_logFileName);
        QCOMPARE(log.count('\n'), 1);
        // Skips the timestamp and the 8 characters of "[debug] ". indexOf finds the first match,
        // so the second "[debug] " in the forged line stays in the compared text.
        QCOMPARE(log.mid(log.indexOf("[debug] ") + 8), written + "\r\n");
    }

    // Each line goes into the file of its own day, stamped with the program's clock: a run
    // that passes midnight goes on in the new day's file at once.
    void lineGoesToItsDaysFile()
    {
        const QDateTime beforeMidnight(QDate(2026, 3, 14), QTime(23, 59, 59, 900));
        const QString evening = logFileName(beforeMidnight.date());
        const QString morning = logFileName(QDate(2026, 3, 15));
        QFile::remove(evening);
        QFile::remove(morning);
        CClock::shiftTo(beforeMidnight);
        writeLog("evening", "[debug] ");
        // 23:59:59.900 plus 200 ms is 00:00:00.100 on 15 March.
        CClock::shiftTo(beforeMidnight.addMSecs(200));
        writeLog("morning", "[debug] ");
        // Done before any check, since a failed one would leave the method with the clock still
        // shifted for the following tests.
        CClock::shiftTo({});
        const QByteArray eveningLines = readAll(evening);
        const QByteArray morningLines = readAll(morning);
        QFile::remove(evening);
        QFile::remove(morning);
        // The last two digits are left open, because time may pass between setting the clock and
        // writing the line.
        QVERIFY(eveningLines.startsWith("2026-03-14 23:59:59.9"));
        QVERIFY(eveningLines.endsWith("[debug] evening\r\n"));
        QVERIFY(!eveningLines.contains("morning"));
        QVERIFY(morningLines.startsWith("2026-03-15 00:00:00."));
        QVERIFY(morningLines.endsWith("[debug] morning\r\n"));
        QCOMPARE(CAppState::ms_logFileName, morning);
    }

    // Lines from two threads never mix.
    void twoThreadsKeepLinesWhole()
    {
        CAppState::ms_fileLog = true;
        CAppState::ms_logDay = CClock::today();
        CAppState::ms_logFileName = m_dir.filePath(QStringLiteral("threads.log"));
        // The inner lambda copies the letter, as the parameter is gone by the time the thread
        // runs.
        const auto writer = [](char letter) {
            return QThread::create([letter] {
                const QByteArray text(200, letter);
                for (int i = 0; i < 400; ++i)
                    qDebug("%s", text.constData());
            });
        };
        QScopedPointer<QThread> a(writer('a')), b(writer('b'));
        a->start();
        b->start();
        QVERIFY(a->wait(60000) && b->wait(60000));
        CAppState::ms_fileLog = false;
        const QList<QByteArray> lines = readAll(CAppState::ms_logFileName).split('\n');
        // 2 threads with 400 lines each, plus the empty piece after the last line feed.
        QCOMPARE(lines.size(), 801);
        // A line must hold 200 equal letters, so a single letter from the other thread or a cut
        // line fails the match.
        const QRegularExpression whole(QStringLiteral(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[debug\] (a{200}|b{200})\r$)"));
        for (int i = 0; i < 800; ++i)
            QVERIFY2(whole.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    }
};

// Creates a QCoreApplication without a GUI, which applicationDirPath in markerPath needs.
QTEST_GUILESS_MAIN(TestLog)
#include "TestLog.moc"
