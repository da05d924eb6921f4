/*
 * Drives the records database through its start-up against a real SQLite file in a temporary home
 * folder, then checks the tables, counters, folder rights and log messages it leaves behind. Most
 * tests create the application-data folder, call the helper that acts as one program start, alter
 * rows or tables by SQL, and start again to see what was kept. The connection and today's success
 * count live in CAppState and so outlast a test; for that reason the connection is closed after
 * each one and the application-data folder is deleted before the next.
 */
#include "CAppState.h"
#include "CDataBase.h"
#include "CJournal.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Lives at namespace scope because a Qt message handler is a plain function and can carry no state
// of its own. A test clears it before installing the handler.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// The date is formatted as the tables hold it, so day(-1) is yesterday in yyyy-MM-dd form and can
// be pasted straight into SQL.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// Permission bits without the file type, so a private folder gives 0700. lstat looks at the entry
// itself and not at a link's target; a missing path gives -1, which equals no real mode.
int modeOf(const QString &path)
{
    struct stat info = {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Returns the first column of each row as text. A statement that fails gives an empty list,
// because next() is then false, so tests needing several fields join them with || into one value.
QStringList column(const QString &statement)
{
    QStringList values;
    QSqlQuery query(CAppState::ms_db);
    query.exec(statement);
    while (query.next())
        values << query.value(0).toString();
    return values;
}
} // namespace

// Each private slot is a test that Qt Test runs in declaration order, except initTestCase, init
// and cleanup, which it calls around them, and the _data slots, which supply rows to the test of
// the same name.
class TestDataBase : public QObject
{
    Q_OBJECT

private:
    // Holds every user folder the tests touch, and is deleted with its content when the test
    // object goes.
    QTemporaryDir m_home;
    QString dbFile() const
    {
        return m_home.path() + QStringLiteral("/appdata/KelmoraS/mlauicens.dll");
    }

    void closeConnection() { TestSupport::closeRecordsDatabase(); }
    // One start of the program: open, then the daily clean-up.
    bool start()
    {
        // Closing first makes a second call within one test behave like a restart on the same
        // file.
        closeConnection();
        // Zeroed so that a count seen after the start must have been set by the start and not
        // carried over in memory.
        CAppState::ms_todaySuccess = 0;
        if (!CDataBase::initDataBase())
            return false;
        CDataBase::clearOldRecords();
        return true;
    }
    // A failing statement marks the test as failed, but QVERIFY2 returns only from this helper, so
    // the caller goes on to its next line.
    void run(const QString &statement)
    {
        QSqlQuery query(CAppState::ms_db);
        QVERIFY2(query.exec(statement), qPrintable(statement));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
    }
    // Runs before each test and each data row. It removes the folder without making it again, so a
    // test that wants it present calls mkpath itself.
    void init() { QDir(m_home.path() + QStringLiteral("/appdata")).removeRecursively(); }
    void cleanup() { closeConnection(); }

    void firstStart()
    {
        // Only the outer folder is made here, leaving the inner one for the start to create and
        // report.
        QDir().mkpath(m_home.path() + QStringLiteral("/appdata"));
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        QVERIFY(start());
        qInstallMessageHandler(previous);
        // The whole list is compared, so one extra message, such as a failed statement, breaks the
        // test as surely as a missing one.
        QCOMPARE(g_logged,
                 QStringList{m_home.path() + QStringLiteral("/appdata/KelmoraS文件夹创建成功")});
        QVERIFY(QFile::exists(dbFile()));
        QCOMPARE(CAppState::ms_db.databaseName(), dbFile());
        // SQLite keeps the text of each create statement, so even the space before a bracket
        // counts. LIKE ignores case but the sort does not: tberrans matches the pattern and comes
        // last, after tbUser.
        QCOMPARE(column("select sql from sqlite_master where name like 'tb%' order by name"),
                 QStringList({
                     "CREATE TABLE tbFilter(mid integer primary key autoincrement,murl vchar)",
                     "CREATE TABLE tbJournal (mid integer primary key autoincrement,mrun "
                     "integer,mtime datetime,muser vchar,mpage vchar,mcategory vchar,mname "
                     "vchar,murl vchar,moutcome vchar,mreason vchar,mpictures vchar,"
                     "msuperseded integer default 0)",
                     "CREATE TABLE tbResult(mid integer primary key autoincrement,mdate date,mscu "
                     "integer,merr integer)",
                     "CREATE TABLE tbRun (mid integer primary key autoincrement,mpage vchar,"
                     "muser vchar,mstart datetime,mend datetime,mhow vchar,mwhy vchar)",
                     "CREATE TABLE tbUser(mid integer primary key autoincrement,mname vchar,murl "
                     "vchar,muser vchar,mdate date,mstate vchar)",
                     "CREATE TABLE tberrans(mid integer primary key autoincrement,mdatetime "
                     "datetime,murl vchar)",
                 }));
        QCOMPARE(column("select mdate||'/'||mscu||'/'||merr from tbResult"),
                 QStringList{day(0) + QStringLiteral("/0/0")});
        QCOMPARE(CAppState::ms_todaySuccess, 0);
    }

    // The history's folder is the user's alone, whether made now or left open before.
    void dataFolderIsPrivate_data()
    {
        // The folder's mode before the start, with -1 meaning that no folder exists yet.
        QTest::addColumn<int>("before");
        QTest::newRow("made at the first start") << -1;
        QTest::newRow("left open by an older version") << 0755;
    }
    void dataFolderIsPrivate()
    {
        QFETCH(int, before);
        const QString folder = m_home.path() + QStringLiteral("/appdata/KelmoraS");
        QVERIFY(QDir().mkpath(m_home.path() + QStringLiteral("/appdata")));
        if (before >= 0) {
            QVERIFY(QDir().mkpath(folder));
            // The mode is set with chmod because the one mkpath gives depends on the process's
            // umask.
            QVERIFY(chmod(QFile::encodeName(folder).constData(), mode_t(before)) == 0);
        }
        QVERIFY(start());
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(QFile::exists(dbFile()));
    }

    void secondStartSameDay()
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/appdata"));
        QVERIFY(start());
        // Both counters get a value other than zero, so the checks can tell them apart: after the
        // restart 3 successes remain, while the 2 errors are back to 0 and the filter row is gone.
        run(QStringLiteral("update tbResult set mscu=3,merr=2"));
        run(QStringLiteral("insert into tbFilter(murl) values('http://left.over/')"));
        QVERIFY(start());
        QCOMPARE(CAppState::ms_todaySuccess, 3);
        QCOMPARE(column("select mdate||'/'||mscu||'/'||merr from tbResult"),
                 QStringList{day(0) + QStringLiteral("/3/0")});
        QCOMPARE(column("select count(*) from tbFilter"), QStringList{"0"});
    }

    // A journal made by an earlier version has no column for replaced entries: it gets one,
    // and its entries stay counted.
    void earlierJournalGetsItsNewColumn()
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/appdata"));
        QVERIFY(start());
        // The table is rebuilt with the same columns except msuperseded, and holds one entry when
        // the next start meets it.
        run(QStringLiteral("drop table tbJournal"));
        run(QStringLiteral("create table tbJournal (mid integer primary key autoincrement,"
                           "mrun integer,mtime datetime,muser vchar,mpage vchar,mcategory vchar,"
                           "mname vchar,murl vchar,moutcome vchar,mreason vchar,mpictures vchar)"));
        run(QStringLiteral("insert into tbJournal (mrun,mtime,muser,mpage,mcategory,mname,murl,"
                           "moutcome,mreason,mpictures) values (0,'%1 10:00:00','买家','random',"
                           "'','t','http://a/','applied','申请成功','')")
                .arg(day(0)));
        QVERIFY(start());
        // Joining with || gives null if either side is null, so 1/0 shows both that the row kept
        // its id and that the added column was filled with 0.
        QCOMPARE(column("select mid||'/'||msuperseded from tbJournal"), QStringList{"1/0"});
        CJournal::Filter today;
        today.day = QDate::fromString(day(0), Qt::ISODate);
        QCOMPARE(CJournal::totals(today).applied(), 1);
    }

    void newDayKeepsOnlyToday()
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/appdata"));
        QVERIFY(start());
        // Today's row is removed so that the start finds only older days, yesterday with 4 and
        // thirty days ago with 9. Neither count may reach today's total, and both rows must be
        // replaced by a single zero row.
        run(QStringLiteral("delete from tbResult"));
        run(QStringLiteral("insert into tbResult(mdate,mscu,merr) values('%1',4,0),('%2',9,0)")
                .arg(day(-1), day(-30)));
        QVERIFY(start());
        QCOMPARE(CAppState::ms_todaySuccess, 0);
        QCOMPARE(column("select mdate||'/'||mscu||'/'||merr from tbResult"),
                 QStringList{day(0) + QStringLiteral("/0/0")});
    }

    void historyKeepsSevenDays()
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/appdata"));
        QVERIFY(start());
        // The offsets sit on both sides of the limit: the entry seven days old stays and the one
        // eight days old goes, as does the one from twenty days ago.
        for (int offset : {0, -1, -7, -8, -20}) {
            run(QStringLiteral("insert into tbUser(mname,murl,muser,mdate,mstate) "
                               "values('item','http://x/','acc','%1','申请成功')")
                    .arg(day(offset)));
        }
        QVERIFY(start());
        QCOMPARE(column("select mdate from tbUser order by mdate desc"),
                 QStringList({day(0), day(-1), day(-7)}));
    }

    // A file that opens but cannot hold the records: the start fails, saying which file and
    // why, instead of running on and losing every record. The program folder is not tried:
    // the records are in the file that opened.
    void unusableFileFailsTheStart_data()
    {
        // A row spoils the file in one of two ways, by statements run on it beforehand or by raw
        // bytes written to it. The reason is a fragment of SQLite's own error text.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The file must have content, since SQLite takes an empty one for a new database.
        QTest::newRow("not a database")
            << QStringList() << QByteArray("these are not the records\n").repeated(200)
            << QStringLiteral("file is not a database");
        QTest::newRow("counter table of another form")
            << QStringList{QStringLiteral("create table tbResult(mid integer)")} << QByteArray()
            << QStringLiteral("no such column");
        // Tables and views share one set of names in SQLite, so the view stands in the way of a
        // table called tbUser.
        QTest::newRow("history name taken by a view")
            << QStringList{QStringLiteral("create view tbUser as select 1 as mid")} << QByteArray()
            << QStringLiteral("already exists");
    }

    void unusableFileFailsTheStart()
    {
        QFETCH(QStringList, statements);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(QFileInfo(dbFile()).absolutePath()));
        if (!content.isEmpty()) {
            QFile file(dbFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        {
            // A separately named connection prepares the file, leaving the default one to the code
            // under test. Opening succeeds even on the text file, because SQLite does not read the
            // header until a statement needs it. The inner block ends the handle's life before
            // removeDatabase, which expects no copy to be in use.
            QSqlDatabase maker =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            maker.setDatabaseName(dbFile());
            QVERIFY(maker.open());
            for (const QString &statement : statements)
                QVERIFY2(QSqlQuery(maker).exec(statement), qPrintable(statement));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        closeConnection();
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        QString why;
        const bool started = CDataBase::initDataBase(&why);
        // Restored before the checks, because a failing check returns at once and would leave the
        // capture installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(!started);
        QVERIFY2(why.startsWith(dbFile() + QStringLiteral(": ")), qPrintable(why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QVERIFY2(!g_logged.filter(QStringLiteral("数据库语句失败:")).isEmpty(),
                 qPrintable(g_logged.join(QLatin1Char('\n'))));
        QCOMPARE(CAppState::ms_db.databaseName(), dbFile());
    }

    // Without a usable application-data folder the program folder is used, with "/".
    void fallsBackToProgramFolder()
    {
        // A plain file takes the place of the application-data folder, so no folder can be created
        // beneath it.
        QFile blocker(m_home.path() + QStringLiteral("/appdata"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        closeConnection();
        // The two open functions are called directly here, without initDataBase, so the test
        // registers the default connection itself.
        CAppState::ms_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        QVERIFY(!CDataBase::openAppDataFile(m_home.path() + QStringLiteral("/appdata")));
        QTemporaryDir program;
        QVERIFY(CDataBase::openProgramDirFile(program.path()));
        qInstallMessageHandler(previous);
        const QString folder = m_home.path() + QStringLiteral("/appdata/KelmoraS");
        // Both messages name paths under the blocked folder; opening the file in the program
        // folder adds none.
        QCOMPARE(g_logged,
                 QStringList({folder + QStringLiteral("文件夹创建失败"),
                              folder + QStringLiteral("/mlauicens.dll数据库文件建立失败")}));
        QCOMPARE(CAppState::ms_db.databaseName(),
                 program.path() + QStringLiteral("/mlauicens.dll"));
        // The blocker has to go here because init removes a directory and would leave a plain file
        // in place, which would make mkpath fail in later tests.
        QFile::remove(blocker.fileName());
    }

    // The data folder is made with its parents when they are missing too.
    void makesDataFolderWithParents()
    {
        closeConnection();
        CAppState::ms_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        // None of these three levels exists, and the path lies outside the folder that init
        // clears.
        const QString appData = m_home.path() + QStringLiteral("/new/nested/appdata");
        QVERIFY(CDataBase::openAppDataFile(appData));
        QVERIFY(QFile::exists(appData + QStringLiteral("/KelmoraS/mlauicens.dll")));
    }

    void appDataFolder()
    {
        QCOMPARE(CDataBase::appDataFolder(), m_home.path() + QStringLiteral("/appdata"));
        // The variable belongs to the whole process, so its value is kept and put back. With it
        // set the folder is appdata under the temporary home; without it, data under the same
        // home.
        const QByteArray saved = qgetenv("APPDATA");
        qunsetenv("APPDATA");
        QCOMPARE(CDataBase::appDataFolder(), m_home.path() + QStringLiteral("/data"));
        qputenv("APPDATA", saved);
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDataBase)
#include "TestDataBase.moc"
