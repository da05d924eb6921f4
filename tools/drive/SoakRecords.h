#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace SoakRecords
