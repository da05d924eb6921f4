#pragma once

#include "CDesktopServices.h"

#include <QObject>

#include <atomic>

class QThread;

// Picks one point anywhere on the screen: the next left press, which reaches no window. The
// desktop services hold the pointer on a thread of their own; the outcome comes back here, on
// the thread that started the pick. Esc in any of the program's windows cancels.
class CPointPicker : public QObject
{
    Q_OBJECT

public:
    explicit CPointPicker(QObject *parent = nullptr);
    // Cancels a running pick and waits for its end.
    ~CPointPicker() override;

    // Starts a pick that gives up after timeoutMs; false when one runs already.
    bool start(int timeoutMs);
    void cancel();
    bool isPicking() const { return m_thread != nullptr; }

signals:
    // The pointer is held: the next press is the pick.
    void sigGrabbed();
    void sigFinished(const CDesktopServices::PointPick &pick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(const CDesktopServices::PointPick &pick);

    std::atomic<bool> m_cancel{false};
    QThread *m_thread = nullptr;
};
