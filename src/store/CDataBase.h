#pragma once

#include <QObject>
#include <QString>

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

    // The "create table" statement of a table, with its column list.
    static QString createStatement(const QString &table);
};
