#include "CUserFolders.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
int modeOf(const QString &path)
{
    struct stat info = {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}
} // namespace

// Where the single-instance lock lives: the user's runtime folder, or without one a folder
// only the user can write, made with its parents; never a place another account prepared.
class TestUserFolders : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
    }

    void lockInRuntimeFolder()
    {
        QCOMPARE(CUserFolders::instanceLockPath(),
                 m_home.path() + QStringLiteral("/runtime/kelmora.%1.lock").arg(getuid()));
    }

    void withoutRuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("not set") << QString();
        QTest::newRow("set to a missing folder") << QStringLiteral("/nonexistent/run");
    }
    void withoutRuntimeFolder()
    {
        QFETCH(QString, runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // The data folder's parents do not exist yet.
        const QString data = m_home.path() + QStringLiteral("/deep/er/data");
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        const QString folder = data + QStringLiteral("/KelmoraS");
        QCOMPARE(CUserFolders::instanceLockPath(),
                 folder + QStringLiteral("/kelmora.%1.lock").arg(getuid()));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(QFileInfo(folder).ownerId(), uint(geteuid()));
    }

    void openFolderIsClosed()
    {
        const QString folder = m_home.path() + QStringLiteral("/open");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QVERIFY(CUserFolders::makePrivateFolder(folder));
        QCOMPARE(modeOf(folder), 0700);
    }

    void folderPlaceTaken_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("a link to another folder") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("another account's folder") << QStringLiteral("owner");
    }
    void folderPlaceTaken()
    {
        QFETCH(QString, blocker);
        qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = CUserFolders::dataFolder();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        if (blocker == QStringLiteral("link")) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (blocker == QStringLiteral("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            if (geteuid() != 0)
                QSKIP("giving a folder to another account needs root");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        QCOMPARE(CUserFolders::instanceLockPath(), QString());
        QVERIFY(!CUserFolders::makePrivateFolder(folder));
        // Nothing was changed on what was found there.
        QVERIFY(QDir(elsewhere).isEmpty());
        if (blocker == QStringLiteral("owner"))
            QCOMPARE(QFileInfo(folder).ownerId(), 65534u);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestUserFolders)
#include "TestUserFolders.moc"
