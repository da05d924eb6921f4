#pragma once

#include <QList>
#include <QString>

// The run log over a year of nights: a journal of 365 nights of 500 entries made in a folder
// of its own, the window opened, each chart and a run's view, each beside the same counts run
// by the sqlite3 program on the same file; and the memory after ten openings.
namespace JournalBench {

struct Result
{
    QString name;
    QList<double> ratios;
    QString target;
    QString note;
};

// `runs` pairs of each measure.
QList<Result> run(int runs);

} // namespace JournalBench
