#pragma once

class CMouseMove;
class QThread;

// The click driver on a thread of its own, started when made. Stopping it (also by
// destruction) ends a running sequence at its next pause, then the thread's event loop, then
// deletes the driver and the thread, in this order, before anything the driver reads (the
// runtime state, the desktop services) can go away.
class CClickThread
{
public:
    CClickThread();
    ~CClickThread();
    CClickThread(const CClickThread &) = delete;
    CClickThread &operator=(const CClickThread &) = delete;

    CMouseMove *driver() const { return m_driver; }
    bool isRunning() const;
    // True when the thread ended within the time; otherwise it is left to the process's end.
    bool stop(int timeoutMs = 10000);

private:
    QThread *m_thread = nullptr;
    CMouseMove *m_driver = nullptr;
};
