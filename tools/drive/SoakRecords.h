#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The shop's receipts set against the successes the program recorded, both by
// "item|account": each application received must be recorded as a success once, and no
// success recorded that the shop did not receive.
namespace SoakRecords {

struct Disagreements
{
    // Received but never recorded, with the time received (to be found in the program's log).
    QStringList unrecorded;
    // Recorded but never received.
    QStringList unreceived;
    // Recorded more often than received.
    QStringList recordedTooOften;
    bool isEmpty() const
    {
        return unrecorded.isEmpty() && unreceived.isEmpty() && recordedTooOften.isEmpty();
    }
};

Disagreements compare(const QHash<QString, QList<QDateTime>> &received,
                      const QStringList &recorded);

// The journal's failed sequences ("failed", and "result_never_shown": the result never came)
// whose pictures are missing, as "item|account". Entries come as
// "item|account|page|outcome|pictures", the pictures' names separated by line breaks;
// `kept` tells whether a picture of that name is in the journal's folder.
QStringList failedWithoutPictures(const QStringList &journal,
                                  const std::function<bool(const QString &)> &kept);
// The journal's failed sequences per page ("random", "replay"), entries as above.
QHash<QString, int> failedSequences(const QStringList &journal);

// The longest a part may go without an item reaching an outcome: two minutes, and a third of
// a shorter part, so that a part that stands still fails its bound whatever its length.
qint64 quietBoundMs(qint64 partMs);

// Resident memory of the program and of each of the engine's processes (by process id) at a
// time of a part, in KiB.
struct MemorySample
{
    qint64 atMs = 0;
    qint64 programKib = 0;
    QHash<qint64, qint64> engineKib;
    qint64 engineTotal() const;
    qint64 total() const { return programKib + engineTotal(); }
};

// A part's memory: its first sample, and the lowest samples of a minute from the reference
// time and of its last minute; a page that lives for a moment (a check of the shop's record)
// brings a renderer process of its own and only a peak, which a single sample at the end could
// catch. A leak shows as growth of what lives through both minutes (the program and the
// engine's processes present in both), or as processes that pile up; a page the program opens
// once after the reference (its hidden page, on the first answer that needs it) adds one
// process and is no leak. Not valid when either minute has fewer than two samples or the two
// minutes overlap.
struct MemoryFigures
{
    MemorySample first;
    MemorySample reference;
    MemorySample last;
    bool valid = false;
    // End over reference, of the program and the engine's processes present at both.
    double growth() const;
    // Engine processes at the end beyond their number at the reference (a renderer that
    // took another's place is none).
    int moreProcesses() const;
};

MemoryFigures memoryFigures(const QList<MemorySample> &samples, qint64 referenceMs);

} // namespace SoakRecords
