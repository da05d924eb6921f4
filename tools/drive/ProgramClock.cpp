/*
 * Keeps the program's time as an offset in seconds from this process's clock and passes it on
 * through a small file in a temporary directory. The environment names that file, so a later set()
 * reaches a program already started with it.
 */
#include "ProgramClock.h"

#include <QFile>
#include <QSaveFile>

namespace {
QString timeFile(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("faketime"));
}
} // namespace

ProgramClock::ProgramClock()
{
    set(QDateTime::currentDateTime());
}

QString ProgramClock::library()
{
    return QStringLiteral(KELMORA_FAKETIME_LIBRARY);
}

bool ProgramClock::isValid() const
{
    return m_dir.isValid() && !library().isEmpty() && QFile::exists(library());
}

bool ProgramClock::set(const QDateTime &time)
{
    // The offset is negative for a time in the past.
    m_offsetSeconds = QDateTime::currentDateTime().secsTo(time);
    // Written whole at once: the program reads the file while it runs.
    QSaveFile file(timeFile(m_dir));
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    // libfaketime takes a signed number as a relative offset. Negative numbers bring their own
    // sign, so only the others get one: "+3600" or "-60".
    file.write(QByteArray::number(m_offsetSeconds).prepend(m_offsetSeconds < 0 ? "" : "+"));
    return file.commit();
}

QDateTime ProgramClock::now() const
{
    return QDateTime::currentDateTime().addSecs(m_offsetSeconds);
}

QProcessEnvironment ProgramClock::environment() const
{
    // This holds only the clock's variables, not the system environment, so it is meant to be
    // added to a fuller one.
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_PRELOAD"), library());
    env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), timeFile(m_dir));
    // Read again every second, so that a move reaches the running program.
    env.insert(QStringLiteral("FAKETIME_CACHE_DURATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return env;
}
