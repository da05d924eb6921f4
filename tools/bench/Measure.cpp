/*
 * Waits while Qt keeps handling events, and measures a process with its descendants from Linux's
 * /proc. processTree() finds the pids anew for each memory or CPU reading, so a total covers what
 * runs at that moment, and a process that ends meanwhile is skipped. summarise() reduces repeated
 * measurements to a median and a range.
 */
#include "Measure.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace Measure {

// The condition is tested before the deadline, so a true one wins even after the time is up. With
// a 1000 ms limit and 300 ms steps the tests fall near 0, 300, 600, 900 and 1200 ms, and failing
// the last returns false.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int stepMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {
// The parent of a process from /proc/<pid>/stat: the fourth field, after the name in
// parentheses (which may itself hold spaces and parentheses).
qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    // For "42 (a) b) S 7" the rest is "S 7", so index 1 holds the parent, 7.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}
} // namespace

QList<qint64> processTree(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            children[parentOf(entry)].append(pid);
    }
    QList<qint64> tree{root};
    // The list serves as its own queue: children are appended while it is walked, and its size is
    // read anew each turn.
    for (int i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

Memory treeMemory(qint64 root)
{
    Memory memory;
    for (const qint64 pid : processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            // Pss splits each shared page among its users, so summing over the tree does not count
            // it twice.
            if (fields.first() == "Pss:")
                memory.pssKb += fields.at(1).toLongLong();
            else if (fields.first() == "Private_Clean:" || fields.first() == "Private_Dirty:")
                memory.privateKb += fields.at(1).toLongLong();
        }
    }
    return memory;
}

// An ended process takes its ticks with it, so the total can fall between two readings.
double treeCpuMs(qint64 root)
{
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const qint64 pid : processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // utime and stime: fields 14 and 15, the 12th and 13th after the name's ")".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * msPerTick;
    }
    return total;
}

// Takes pids gathered earlier, because the children of an ended parent get a new one and drop out
// of processTree().
bool treeAlive(const QList<qint64> &pids)
{
    // A zombie has ended; only its parent has not collected it yet.
    return std::any_of(pids.begin(), pids.end(), [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close >= 0 && text.mid(close + 2, 1) != "Z";
    });
}

// Sorts its own copy, so the caller's order stays intact. The values 4, 1, 3, 2 give a median of
// (2 + 3) / 2 = 2.5; an empty list returns with runs at 0.
Summary summarise(QList<double> values)
{
    Summary summary;
    summary.runs = int(values.size());
    if (values.isEmpty())
        return summary;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    summary.median = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    summary.low = values.first();
    summary.high = values.last();
    return summary;
}

} // namespace Measure
