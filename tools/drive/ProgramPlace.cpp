/*
 * Joins a driven program's log files into one text, read afresh on each call, and words how its
 * process ended.
 */
#include "ProgramPlace.h"

#include <QDir>
#include <QFile>

QString ProgramPlace::logText() const
{
    QString text;
    const QDir folder(dataFolder());
    // Files are joined in name order, not by time; the pattern also takes names like run.log.1.
    for (const QString &name : folder.entryList({QStringLiteral("*.log*")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QString ProgramPlace::howItEnded(const QProcess *process)
{
    if (!process)
        return QStringLiteral("the program was not started");
    // Checked first: a process that never ran would otherwise read as exit 0, normal.
    if (process->error() == QProcess::FailedToStart)
        return QStringLiteral("the program could not be started");
    return QStringLiteral("the program ended (exit %1, %2)")
        .arg(process->exitCode())
        .arg(process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crash")
                                                          : QStringLiteral("normal"));
}
