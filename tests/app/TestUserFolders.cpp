#include "CUserFolders.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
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

    // A runtime folder that is not the user's alone is passed over for the private data
    // folder: another account could hold the lock there and keep the program from starting.
    void runtimeFolderNotTheUsersAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("readable by others (0755)") << QStringLiteral("0755");
        QTest::newRow("writable by the group (0770)") << QStringLiteral("0770");
        QTest::newRow("a link to the user's own 0700 folder") << QStringLiteral("link");
        QTest::newRow("another account's 0700 folder") << QStringLiteral("owner");
    }
    void runtimeFolderNotTheUsersAlone()
    {
        QFETCH(QString, kind);
        const QString runtime = m_home.path() + QStringLiteral("/run-") + kind;
        const QByteArray name = QFile::encodeName(runtime);
        if (kind == QStringLiteral("link")) {
            QVERIFY(QFile::link(m_home.path() + QStringLiteral("/runtime"), runtime));
            QCOMPARE(modeOf(m_home.path() + QStringLiteral("/runtime")), 0700);
        } else {
            QVERIFY(QDir().mkpath(runtime));
            QVERIFY(chmod(name.constData(), kind == QStringLiteral("owner")
                                                ? 0700
                                                : mode_t(kind.toUInt(nullptr, 8))) == 0);
            if (kind == QStringLiteral("owner")) {
                if (geteuid() != 0)
                    QSKIP("giving a folder to another account needs root");
                QVERIFY(chown(name.constData(), 65534, 65534) == 0);
            }
        }
        qputenv("XDG_RUNTIME_DIR", name);
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(m_home.path() + QStringLiteral("/data-") + kind));
        const QString folder = CUserFolders::dataFolder();
        QCOMPARE(CUserFolders::instanceLockPath(),
                 folder + QStringLiteral("/kelmora.%1.lock").arg(getuid()));
        QCOMPARE(modeOf(folder), 0700);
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

    // A link swapped in for the folder between its check and the change of its rights must
    // not pass that change on to where it leads: the folder's place swaps with a link to an
    // open folder while the folder is made private again and again.
    void linkSwappedInIsRefused()
    {
        const QString folder = m_home.path() + QStringLiteral("/swapped");
        const QString link = m_home.path() + QStringLiteral("/swapped-link");
        const QString target = m_home.path() + QStringLiteral("/target");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(chmod(QFile::encodeName(target).constData(), 0777) == 0);
        QVERIFY(QFile::link(target, link));
        const int folderFd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folderFd >= 0);

        std::atomic<bool> done{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            const QByteArray a = QFile::encodeName(folder), b = QFile::encodeName(link);
            while (!done) {
                if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) ==
                    0)
                    ++swaps;
            }
        });
        int madePrivate = 0;
        for (int round = 0; round < 20000 && modeOf(target) == 0777; ++round) {
            // Opened up again, so every round has rights to change.
            fchmod(folderFd, 0777);
            if (CUserFolders::makePrivateFolder(folder))
                ++madePrivate;
        }
        done = true;
        swapper.join();
        close(folderFd);
        QVERIFY(swaps > 0);
        QCOMPARE(modeOf(target), 0777);
        // The real folder was found and closed in some rounds, not refused throughout.
        QVERIFY(madePrivate > 0);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestUserFolders)
#include "TestUserFolders.moc"
