/*
 * Judges the records of a long run once it is over: receipts against recorded successes, failed
 * journal entries against their saved pictures, and late memory samples against earlier ones. The
 * functions keep no state and open no files; the caller passes in the lists, and `kept` answers
 * for the pictures. For memory, memoryFigures() picks the two samples to compare, and growth() and
 * moreProcesses() then work from that pair.
 */
#include "SoakRecords.h"

#include <QMap>

#include <algorithm>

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
        // A key of `received` must bring at least one time, as first() needs an element.
        if (!timesRecorded.contains(it.key()))
            found.unrecorded << QStringLiteral("%1 (received %2)")
                                    .arg(it.key(), it.value().first().toString(
                                                       QStringLiteral("hh:mm:ss.zzz")));
    }
    for (auto it = timesRecorded.cbegin(); it != timesRecorded.cend(); ++it) {
        // value() gives an empty list for an unknown key, hence 0. Two records against one receipt
        // read "(recorded 2 times, received 1)".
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

namespace {
bool isFailedSequence(const QStringList &parts)
{
    // value() gives an empty string past the end, so an entry of fewer than four parts counts as
    // not failed.
    const QString outcome = parts.value(3);
    return outcome == QLatin1String("failed") || outcome == QLatin1String("result_never_shown");
}
} // namespace

QStringList failedWithoutPictures(const QStringList &journal,
                                  const std::function<bool(const QString &)> &kept)
{
    QStringList missing;
    for (const QString &entry : journal) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (!isFailedSequence(parts))
            continue;
        const QStringList pictures = parts.value(4).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // all_of() is true for an empty list, so an entry that names no pictures needs its own
        // test.
        if (pictures.isEmpty() || !std::all_of(pictures.cbegin(), pictures.cend(), kept))
            missing << parts.value(0) + QLatin1Char('|') + parts.value(1);
    }
    return missing;
}

QHash<QString, int> failedSequences(const QStringList &journal)
{
    QHash<QString, int> counts;
    for (const QString &entry : journal) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (isFailedSequence(parts))
            ++counts[parts.value(2)];
    }
    return counts;
}

qint64 quietBoundMs(qint64 partMs)
{
    // A part of 180000 ms gets 60000; from 360000 ms on the cap of 120000 holds.
    return qMin<qint64>(120000, partMs / 3);
}

qint64 MemorySample::engineTotal() const
{
    qint64 sum = 0;
    for (const qint64 kib : engineKib)
        sum += kib;
    return sum;
}

double MemoryFigures::growth() const
{
    if (!valid)
        return 0.0;
    qint64 before = reference.programKib;
    qint64 after = last.programKib;
    for (auto it = last.engineKib.cbegin(); it != last.engineKib.cend(); ++it) {
        // A process that started after the reference would count as growth in full. One that ended
        // before the last sample is left out as well, since the loop runs over the last sample's
        // processes.
        if (!reference.engineKib.contains(it.key()))
            continue;
        before += reference.engineKib.value(it.key());
        after += it.value();
    }
    return double(after) / double(before);
}

int MemoryFigures::moreProcesses() const
{
    return valid ? qMax(0, int(last.engineKib.size() - reference.engineKib.size())) : 0;
}

MemoryFigures memoryFigures(const QList<MemorySample> &samples, qint64 referenceMs)
{
    constexpr qint64 kMinuteMs = 60000;
    MemoryFigures figures;
    if (samples.isEmpty())
        return figures;
    figures.first = samples.first();
    const qint64 lastMinute = samples.last().atMs - kMinuteMs;
    const auto lowest = [&samples](qint64 fromMs, qint64 toMs, MemorySample *found) {
        int count = 0;
        for (const MemorySample &sample : samples) {
            if (sample.atMs < fromMs || sample.atMs > toMs)
                continue;
            // The first sample in the window is taken unseen, because `found` holds nothing to
            // compare with yet.
            if (count++ == 0 || sample.total() < found->total())
                *found = sample;
        }
        return count;
    };
    // The window ends 1 ms before the last minute, so no sample serves both. With the reference at
    // 60000 and the last sample at 90000 it would run from 60000 to 29999, finds nothing, and the
    // figures stay invalid.
    const int atReference =
        lowest(referenceMs, qMin(referenceMs + kMinuteMs, lastMinute) - 1, &figures.reference);
    const int atEnd = lowest(lastMinute, samples.last().atMs, &figures.last);
    figures.valid = atReference >= 2 && atEnd >= 2;
    return figures;
}

} // namespace SoakRecords
