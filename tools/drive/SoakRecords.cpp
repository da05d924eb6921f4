#include "SoakRecords.h"

#include <QMap>

namespace SoakRecords {

Disagreements compare(const QHash<QString, QList<QDateTime>> &received, const QStringList &recorded)
{
    // Sorted, so that the report reads the same on every run.
    QMap<QString, int> timesRecorded;
    for (const QString &success : recorded)
        ++timesRecorded[success];
    QMap<QString, QList<QDateTime>> receipts;
    for (auto it = received.cbegin(); it != received.cend(); ++it)
        receipts.insert(it.key(), it.value());

    Disagreements found;
    for (auto it = receipts.cbegin(); it != receipts.cend(); ++it) {
        if (!timesRecorded.contains(it.key()))
            found.unrecorded << QStringLiteral("%1 (received %2)")
                                    .arg(it.key(), it.value().first().toString(
                                                       QStringLiteral("hh:mm:ss.zzz")));
    }
    for (auto it = timesRecorded.cbegin(); it != timesRecorded.cend(); ++it) {
        const qsizetype times = receipts.value(it.key()).size();
        if (times == 0)
            found.unreceived << it.key();
        else if (it.value() > times)
            found.recordedTooOften << QStringLiteral("%1 (recorded %2 times, received %3)")
                                          .arg(it.key())
                                          .arg(it.value())
                                          .arg(times);
    }
    return found;
}

} // namespace SoakRecords
