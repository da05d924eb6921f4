#pragma once

#include <QDateTime>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The program's clock, moved through libfaketime: the program alone runs on it, from the time
// set and on, and it can be moved forward while the program runs (as a computer's clock is
// after a sleep). Monotonic clocks (timers) stay true.
class ProgramClock
{
public:
    ProgramClock();

    // libfaketime as the system finds it (found at build time); empty when not installed.
    static QString library();
    bool isValid() const;
    // Sets the program's clock to `time` now; a program started after reads it at once, a
    // running one within a second.
    bool set(const QDateTime &time);
    // The program's clock now.
    QDateTime now() const;
    // The environment that starts the program on this clock.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
    qint64 m_offsetSeconds = 0;
};
