#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using TestSupport::ProgramFolder;
using TestSupport::windowsNamed;
using TestSupport::xdotool;

namespace {
// Closes a message box the way a user does: bring it to the front and press Enter.
void confirmBox(const QString &title)
{
    const QStringList ids = windowsNamed(title);
    QVERIFY(!ids.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), ids.first()});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kTitle = QStringLiteral("KelmoraV5.4.2");
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void singleInstanceSurvivesCrash()
    {
        ProgramFolder folder;
        QVERIFY(folder.isValid());
        QFile marker(folder.filePath(QStringLiteral("debug")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        QScopedPointer<QProcess> first(folder.start());
        QVERIFY(TestSupport::waitForWindowCount(kTitle, 1));
        const QString logPath = folder.filePath(
            QStringLiteral("kelmora.%1.log").arg(QDate::currentDate().toString("yyMMdd")));
        // Every start that gets as far as the settings logs this line once; the running copy
        // keeps logging its page loads, so the second copy is judged by this line alone.
        const QByteArray settingsLoaded("[debug] ms_zhiScrollY: 467\r\n");
        QCOMPARE(readFile(logPath).count(settingsLoaded), 1);
        QVERIFY(QDir(folder.filePath(QStringLiteral("image"))).exists());
        QVERIFY(QFile::exists(folder.appData() + QStringLiteral("/KelmoraS/mlauicens.dll")));

        // The main window covers the screen's available area.
        const QString geometry =
            xdotool({QStringLiteral("getwindowgeometry"), windowsNamed(kTitle).first()});
        QVERIFY2(geometry.contains(QStringLiteral("Geometry: 1366x768")), qPrintable(geometry));

        // A second copy ends at once with 0, shows nothing and logs nothing.
        QScopedPointer<QProcess> second(folder.start());
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(windowsNamed(kTitle).size(), 1);
        QCOMPARE(readFile(logPath).count(settingsLoaded), 1);

        // A copy killed outright leaves nothing that locks the next one out.
        first->kill();
        QVERIFY(first->waitForFinished(10000));
        QVERIFY(TestSupport::waitForWindowCount(kTitle, 0));
        QScopedPointer<QProcess> third(folder.start());
        QVERIFY(TestSupport::waitForWindowCount(kTitle, 1));
        QCOMPARE(third->state(), QProcess::Running);
        third->terminate();
        QVERIFY(third->waitForFinished(10000));
    }

    void missingSettingsFile()
    {
        ProgramFolder folder(false);
        QScopedPointer<QProcess> process(folder.start());
        QVERIFY(TestSupport::waitForWindowCount(QStringLiteral("错误"), 1));
        QCOMPARE(windowsNamed(kTitle).size(), 0);
        confirmBox(QStringLiteral("错误"));
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 255);
        // Without the marker no log file is made.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("*.log")}), QStringList());
    }

    // The records cannot be kept: the start ends after saying so, whether no file opens or
    // the one that opens cannot hold the tables.
    void databaseCannotOpen_data()
    {
        QTest::addColumn<bool>("fileOpens");
        QTest::addColumn<QString>("logged");
        QTest::newRow("neither place opens") << false << QString();
        QTest::newRow("not a database") << true << QStringLiteral("数据库语句失败:");
    }

    void databaseCannotOpen()
    {
        QFETCH(bool, fileOpens);
        QFETCH(QString, logged);
        ProgramFolder folder;
        QFile marker(folder.filePath(QStringLiteral("debug")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        const QString appDataFile = folder.appData() + QStringLiteral("/KelmoraS/mlauicens.dll");
        if (fileOpens) {
            QVERIFY(QDir().mkpath(QFileInfo(appDataFile).absolutePath()));
            QFile file(appDataFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("these are not the records\n").repeated(200));
        } else {
            // A folder where each database file should be: neither place can be opened.
            QVERIFY(QDir().mkpath(appDataFile));
            QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("mlauicens.dll"))));
        }
        QScopedPointer<QProcess> process(folder.start());
        QVERIFY(TestSupport::waitForWindowCount(QStringLiteral("提示"), 1));
        confirmBox(QStringLiteral("提示"));
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 255);
        const QByteArray log = readFile(folder.filePath(
            QStringLiteral("kelmora.%1.log").arg(QDate::currentDate().toString("yyMMdd"))));
        QVERIFY(log.contains(QStringLiteral("[debug] 数据文件缺少\r\n").toUtf8()));
        QVERIFY(log.contains(logged.toUtf8()));
        // The records are in the file that opened: no fresh one is begun elsewhere.
        if (fileOpens)
            QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("mlauicens.dll"))));
    }

    void databaseFallsBackToProgramFolder()
    {
        ProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.appData() + QStringLiteral("/KelmoraS/mlauicens.dll")));
        QScopedPointer<QProcess> process(folder.start());
        QVERIFY(TestSupport::waitForWindowCount(kTitle, 1));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("mlauicens.dll"))).isFile());
        process->terminate();
        QVERIFY(process->waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
