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

} // namespace SoakRecords
