/*
 * Keeps a byte offset for each log file name and, on each call, reads from there up to the last
 * line break.
 */
#include "LogFollower.h"

#include "ProgramPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QFileInfoList logFiles(const ProgramPlace &place)
{
    // By name, which holds the day: a new day's file comes after the one before.
    return QDir(place.dataFolder())
        .entryInfoList({QStringLiteral("*.log*")}, QDir::Files, QDir::Name);
}
} // namespace

LogFollower::LogFollower(const ProgramPlace &place) : m_place(place)
{
    for (const QFileInfo &file : logFiles(m_place))
        m_read.insert(file.fileName(), file.size());
}

QStringList LogFollower::newLines()
{
    QStringList lines;
    for (const QFileInfo &info : logFiles(m_place)) {
        // A file that appeared after construction gets offset 0 here and is read from its start.
        qint64 &read = m_read[info.fileName()];
        if (info.size() <= read)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(read))
            continue;
        const QByteArray data = file.readAll();
        const qsizetype end = data.lastIndexOf('\n');
        if (end < 0)
            continue;
        // Only bytes up to the last line break count as read. With 20 new bytes and that break at
        // index 14, the offset moves by 15 and the other 5 wait for a later call.
        read += end + 1;
        for (const QByteArray &line : data.left(end).split('\n'))
            lines << QString::fromUtf8(line);
    }
    return lines;
}
