#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// A wait in a local event loop with a deadline: the program keeps running (timers, input,
// page loads) while it waits. It ends when finish() is called, when the deadline passes, or
// when the application quits, which ends every local wait at once (and every wait begun
// after that, until the main loop runs again).
class CLocalWait : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Finished,
        TimedOut,
        Interrupted
    };

    // A deadline below 1 ms counts as 1 ms.
    explicit CLocalWait(int timeoutMs, QObject *parent = nullptr);

    // Runs the wait; returns at once when finish() came first.
    Outcome exec();

    // Tells whether the application's quitting has ended a wait since it was made. Work made
    // of several waits checks it, so that it stops instead of acting on what the cut-short
    // waits gave (nothing is recorded as missing because the program was closing).
    class QuitCheck
    {
    public:
        QuitCheck();
        bool quitting() const;

    private:
        int m_start;
    };

public slots:
    void finish();

private:
    QEventLoop m_loop;
    QTimer m_deadline;
    bool m_finished = false;
    bool m_timedOut = false;
};
