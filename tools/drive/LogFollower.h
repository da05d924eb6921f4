#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class ProgramPlace;

// Follows the program's log files as they grow (one a day): each call gives the whole lines
// written since the one before, a line still being written only once it is complete.
class LogFollower
{
public:
    // From the log's present end: what was logged before is not read.
    explicit LogFollower(const ProgramPlace &place);

    QStringList newLines();

private:
    const ProgramPlace &m_place;
    QHash<QString, qint64> m_read;
};
