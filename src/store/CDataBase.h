#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QSqlQuery;

// Opens the records file once, creates the missing tables, prepares today's counter row and
// removes aged records. Everything else runs its own statements on the shared connection.
class CDataBase : public QObject
{
    Q_OBJECT

public:
    CDataBase() = delete;

    // False, with why the records file cannot be used, when no file opens or its tables
    // and today's row cannot be made.
    static bool initDataBase(QString *why = nullptr);
    static bool openAppDataFile(const QString &appDataFolder);
    static bool openProgramDirFile(const QString &programFolder);
    static void clearOldRecords();

    // The application-data folder: APPDATA where it is set, else the user's data folder.
    static QString appDataFolder();
    // Runs a write unless its statement was refused already when prepared (a table gone).
    // A refused write is told on the tip line and in the log once for a spell of refusals: a
    // full disk or a file gone read-only refuses every later write too, and the tip line
    // would say nothing else all night. The next write that goes through ends the spell, so
    // a new trouble later is told again. The run goes on either way.
    static bool runWrite(QSqlQuery &query, bool prepared, QLabel *tipLabel);

    // The "create table" statement of a table, with its column list.
    static QString createStatement(const QString &table);
};
