#pragma once

#include <QList>
#include <QString>

#include <functional>

// Small measuring helpers of the bench: waits that keep this process's event loop running
// (the shop answers from here), process-tree memory, and the statistics of repeated runs.
namespace Measure {

// Waits, running the event loop every few milliseconds, until the condition holds; false
// when the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int stepMs = 10);
// Runs the event loop for the given time.
void idle(int ms);

// The process and every process below it (the browser engine's helpers).
QList<qint64> processTree(qint64 root);
struct Memory
{
    qint64 pssKb = 0;     // proportional set size: shared pages split among their users
    qint64 privateKb = 0; // pages no other process maps, whatever else runs on the machine
};
// The memory of all those processes together; zeros when none is left.
Memory treeMemory(qint64 root);
// Processor time all those processes have used so far, in milliseconds.
double treeCpuMs(qint64 root);
// True while any process of the tree is alive.
bool treeAlive(const QList<qint64> &pids);

struct Summary
{
    int runs = 0;
    double median = 0;
    double low = 0;
    double high = 0;
};
Summary summarise(QList<double> values);

} // namespace Measure
