#pragma once

#include <QString>
#include <QtGlobal>

// One owner's hold on the screen through the desktop services: held while a long run goes on,
// released when it stops, pauses or ends, and at the latest when the owner goes.
class CScreenAwakeHold
{
public:
    explicit CScreenAwakeHold(const QString &reason) : m_reason(reason) {}
    ~CScreenAwakeHold() { release(); }
    CScreenAwakeHold(const CScreenAwakeHold &) = delete;
    CScreenAwakeHold &operator=(const CScreenAwakeHold &) = delete;

    // Both are safe to repeat: a second hold keeps the first.
    void hold();
    void release();
    bool isHeld() const { return m_hold != 0; }

private:
    QString m_reason;
    quint64 m_hold = 0;
};
