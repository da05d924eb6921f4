/*
 * Helpers that tests share: copying files, waiting while events run, reading the records database,
 * and setting up the environment and log capture. The waiting helpers run the event loop of the
 * calling thread, so the code under test goes on working meanwhile. Environment, database
 * connection and message handler belong to the whole process, so the calls that change them affect
 * everything that runs afterwards.
 */
#include "TestSupport.h"

#include "CAppState.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include <unistd.h>

namespace TestSupport {

QString binDir()
{
    return QStringLiteral(KELMORA_BIN_DIR);
}

QString sourceDir()
{
    return QStringLiteral(KELMORA_SOURCE_DIR);
}

bool copyFile(const QString &from, const QString &to)
{
    // QFile::copy neither creates folders nor overwrites a file, so the folder is made and an old
    // target removed first.
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so it is tested at least once even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

bool waitForWindowCount(const QString &title, int count, int timeoutMs)
{
    // The count must match exactly; with more windows than asked for, the wait goes on too.
    return waitFor([&] { return windowsNamed(title).size() == count; }, timeoutMs);
}

History readHistory(const QString &databasePath)
{
    // Returned as it is, with no rows, when the database can't be opened.
    History history;
    {
        // The inner block destroys the handle and its queries before removeDatabase, which would
        // otherwise find the connection still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("history"));
        db.setDatabaseName(databasePath);
        // Read only: a look at the program's database leaves nothing behind.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery today(db);
            today.prepare(QStringLiteral("select mscu from tbResult where mdate=?"));
            today.addBindValue(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            if (today.exec() && today.next())
                history.todaySuccesses = today.value(0).toInt();
            QSqlQuery rows(db);
            rows.exec(QStringLiteral("select murl, muser, mstate from tbUser"));
            const auto itemId = [](const QVariant &url) {
                return QUrlQuery(QUrl(url.toString())).queryItemValue(QStringLiteral("id"));
            };
            // An address with the query "id=12", user "ann" and state "1" gives "12|ann|1";
            // without an id the first part is empty.
            while (rows.next())
                history.rows << itemId(rows.value(0)) + QLatin1Char('|') +
                                    rows.value(1).toString() + QLatin1Char('|') +
                                    rows.value(2).toString();
            QSqlQuery entries(db);
            entries.exec(
                QStringLiteral("select murl, moutcome, mreason from tbJournal order by mid"));
            // Same form as the rows, with outcome and reason, in ascending order of mid.
            while (entries.next())
                history.journal << itemId(entries.value(0)) + QLatin1Char('|') +
                                       entries.value(1).toString() + QLatin1Char('|') +
                                       entries.value(2).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("history"));
    return history;
}

void closeRecordsDatabase(const QString &home)
{
    CAppState::ms_db.close();
    // The static handle still refers to the default connection after close(), so it is replaced by
    // an empty one before the connection is removed.
    CAppState::ms_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    // The folder goes only after the database in use is closed; an empty home leaves the files
    // alone.
    if (!home.isEmpty())
        QDir(home + QStringLiteral("/appdata/KelmoraS")).removeRecursively();
}

void prepareBrowserEngine()
{
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // Qt needs this attribute set before the application object is created, so call this function
    // first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void isolateUserFolders(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/appdata"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    // A runtime folder must be open to its owner only; Qt complains about wider permissions.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Programs started from here on inherit these variables, so call this before starting any or
    // looking up a standard path.
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("APPDATA", (root + QStringLiteral("/appdata")).toLocal8Bit());
}

namespace {
QStringList g_collectedLog;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages are kept here instead of being printed, as this handler replaces Qt's own.
    g_collectedLog.append(message);
}
} // namespace

void collectLog()
{
    // Starting again empties the list, so a test sees only messages logged since its last call.
    g_collectedLog.clear();
    qInstallMessageHandler(keepMessage);
}

const QStringList &collectedLog()
{
    return g_collectedLog;
}

bool logHas(const QString &start)
{
    return std::any_of(g_collectedLog.cbegin(), g_collectedLog.cend(),
                       [&start](const QString &line) { return line.startsWith(start); });
}

} // namespace TestSupport
