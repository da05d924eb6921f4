/*
 * Opens the SQLite file behind CAppState::ms_db and brings its tables into a usable state for the
 * run. initDataBase tries the application-data folder first and the program's data folder second,
 * then runs its statements in order and stops at the first refusal, with the reason in the
 * caller's string. The helpers all work on that one connection, so it has to be added and opened
 * before they run. clearOldRecords is a separate step and needs the tables to exist.
 */
#include "CDataBase.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CJournal.h"
#include "CUserFolders.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {
const QString kResultTable = QStringLiteral("tbResult");
const QString kUserTable = QStringLiteral("tbUser");
const QString kFilterTable = QStringLiteral("tbFilter");

QString today()
{
    return CClock::today().toString(QStringLiteral("yyyy-MM-dd"));
}

bool openFile(const QString &file)
{
    // The name stays set after a failed open, so fileProblem names the file that was tried last.
    CAppState::ms_db.setDatabaseName(file);
    if (CAppState::ms_db.open())
        return true;
    qDebug().noquote() << QStringLiteral("%1数据库文件建立失败").arg(file);
    return false;
}

// Why the records file cannot be used: the file and what the database said.
QString fileProblem(const QString &reason)
{
    return CAppState::ms_db.databaseName() + QStringLiteral(": ") + reason;
}

// Runs a statement of the start with its values; a refused one is logged with the reason.
bool runStep(QSqlQuery &query, const QString &statement, const QVariantList &values, QString *why)
{
    // One query object serves several steps: preparing the next statement drops the rows of the
    // previous one.
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (ok)
        return true;
    const QString reason = query.lastError().text();
    qDebug().noquote() << QStringLiteral("数据库语句失败:") + statement << reason;
    *why = fileProblem(reason);
    return false;
}

// Creates a table unless an earlier start made it.
bool createTable(QSqlQuery &query, const QString &table, QString *why)
{
    // A table that is already there is left as it is, whatever its columns.
    return CAppState::ms_db.tables().contains(table) ||
           runStep(query, CDataBase::createStatement(table), {}, why);
}
} // namespace

QString CDataBase::createStatement(const QString &table)
{
    static const QString kColumns[][2] = {
        {kResultTable,
         QStringLiteral("(mid integer primary key autoincrement,mdate date,mscu integer,"
                        "merr integer)")},
        {kUserTable, QStringLiteral("(mid integer primary key autoincrement,mname vchar,murl "
                                    "vchar,muser vchar,mdate date,mstate vchar)")},
        {kFilterTable, QStringLiteral("(mid integer primary key autoincrement,murl vchar)")},
        {CAppState::ms_errAnswerTable,
         QStringLiteral("(mid integer primary key autoincrement,mdatetime datetime,murl vchar)")},
    };
    // A table name outside the list gives an empty string.
    for (const auto &entry : kColumns) {
        if (entry[0] == table)
            return QStringLiteral("create table %1").arg(table) + entry[1];
    }
    return {};
}

QString CDataBase::appDataFolder()
{
    const QByteArray appData = qgetenv("APPDATA");
    // An APPDATA that is set but empty counts as not set.
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(QString::fromLocal8Bit(appData));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool CDataBase::initDataBase(QString *why)
{
    QString problem;
    // Lets the steps below write a reason even when the caller wants none.
    if (!why)
        why = &problem;
    CAppState::ms_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    // The second folder is tried only when the first file did not open; the reason given is then
    // the second one's.
    if (!openAppDataFile(appDataFolder()) && !openProgramDirFile(CCommonFun::programDataFolder())) {
        *why = fileProblem(CAppState::ms_db.lastError().text());
        return false;
    }

    // A file that opens may still refuse its tables (not a database, read only): the run
    // would then lose every record it makes, so the start stops here instead.
    QSqlQuery query(CAppState::ms_db);
    if (!createTable(query, kResultTable, why) ||
        !runStep(query, QStringLiteral("select mdate,mscu from %1 where mdate=?").arg(kResultTable),
                 {today()}, why))
        return false;
    CAppState::ms_countDay = CClock::today();
    bool todayReady = false;
    if (query.next()) {
        // Column 1 is mscu. It is read before runStep reuses the query for the update, which would
        // drop the row.
        CAppState::ms_todaySuccess = query.value(1).toInt();
        todayReady =
            runStep(query, QStringLiteral("update %1 set merr=0").arg(kResultTable), {}, why);
    } else {
        // The first start of a day adds the row that later successes are counted in.
        todayReady = runStep(
            query,
            QStringLiteral("insert into %1(mdate,mscu,merr) values(?,0,0)").arg(kResultTable),
            {today()}, why);
    }
    // The chain ends at the first table refused, so why holds that table's reason.
    return todayReady && createTable(query, kUserTable, why) &&
           createTable(query, kFilterTable, why) &&
           createTable(query, CAppState::ms_errAnswerTable, why) && CJournal::createTables(why);
}

bool CDataBase::openAppDataFile(const QString &appDataFolder)
{
    // With an empty folder the path below would become /KelmoraS, at the root of the file system.
    if (appDataFolder.isEmpty())
        return false;
    const QString folder = appDataFolder + QStringLiteral("/KelmoraS");
    const QString file = folder + QLatin1Char('/') + CAppState::ms_dbFileName;
    // A folder that cannot be made is only logged: opening the file in it then fails, and
    // initDataBase goes on to the other folder.
    if (!QDir(folder).exists()) {
        if (QDir().mkpath(folder))
            qDebug().noquote() << QStringLiteral("%1文件夹创建成功").arg(folder);
        else
            qDebug().noquote() << QStringLiteral("%1文件夹创建失败").arg(folder);
    }
    // The history is the user's own: its folder is closed to others, also when an older
    // version left it open. Where that cannot be done the file is still tried, as before.
    if (QDir(folder).exists())
        CUserFolders::makePrivateFolder(folder);
    return openFile(file);
}

bool CDataBase::openProgramDirFile(const QString &programFolder)
{
    return openFile(programFolder + QLatin1Char('/') + CAppState::ms_dbFileName);
}

void CDataBase::clearOldRecords()
{
    // On the 15th this is the 8th: history of the 8th stays, that of the 7th goes. Year, month and
    // day have fixed widths, so comparing the text compares the days.
    const QString weekAgo = CClock::today().addDays(-7).toString(QStringLiteral("yyyy-MM-dd"));
    QSqlQuery query(CAppState::ms_db);
    query.exec(QStringLiteral("delete from %1").arg(kFilterTable));
    // Rows before today go, while the counter row that initDataBase prepared for today stays.
    query.prepare(QStringLiteral("delete from %1 where mdate<?").arg(kResultTable));
    query.addBindValue(today());
    query.exec();
    query.prepare(QStringLiteral("delete from %1 where mdate<?").arg(kUserTable));
    query.addBindValue(weekAgo);
    query.exec();
}
