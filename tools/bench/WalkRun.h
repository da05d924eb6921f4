#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The random walk of the real program against a local shop of its own, timed from the
// program's log and set against the floor of its designed pauses over the same items.
namespace WalkRun {

struct Result
{
    QString name;
    QList<double> ratios;
    QString target;
    QString note;
};

// What one walk's log tells, all times in milliseconds.
struct Timing
{
    int clicks = 0;     // arrivals on a list page that clicked an item
    int sequences = 0;  // click sequences run
    double total = 0;   // first list page shown to the final page
    double floor = 0;   // 3 pauses per list click, 4 per successful application
    double loads = 0;   // from a click (after its pause) or a finished application to the next page
    double lookups = 0; // answer lookups
    double measures = 0; // click sequences above their designed pauses (a failed one whole)
};

// Reads a walk from the program's log lines ("yyyy-MM-dd hh:mm:ss.zzz [debug] text"), with
// the click driver's pause.
Timing analyse(const QStringList &logLines, int pauseMs);

// Walks one category to its end `runs` times, each with a fresh shop and program folder. A
// walk that stops short or whose program dies is a failed run: told, not measured, and
// counted in the walk line's note.
QList<Result> run(int runs);

} // namespace WalkRun
