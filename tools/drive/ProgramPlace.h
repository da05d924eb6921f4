#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program to drive from outside: the folder it writes in (settings, markers, logs), its
// records database, and how it is started.
class ProgramPlace
{
public:
    virtual ~ProgramPlace() = default;

    // The folder the program writes in, and a file there.
    virtual QString dataFolder() const = 0;
    QString dataFilePath(const QString &name) const
    {
        return dataFolder() + QLatin1Char('/') + name;
    }
    virtual QString databasePath() const = 0;
    // Starts the program; the caller owns the process.
    virtual QProcess *start(QObject *parent = nullptr, const QStringList &args = {}) const = 0;

    // Everything the program has logged so far.
    QString logText() const;

    // How a program's process ended, for a report: with its exit code and whether it crashed.
    static QString howItEnded(const QProcess *process);
};
