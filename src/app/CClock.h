#pragma once

#include <QDate>
#include <QDateTime>

// The program's one clock: every date and time the program records or names a file by is
// asked of it at the moment it is needed, so a run that goes past midnight follows the new
// day. Tests move it to a moment of their choice; it runs on from there.
class CClock
{
public:
    CClock() = delete;

    static QDateTime now();
    static QDate today() { return now().date(); }
    // Tests: the clock reads `when` now and runs on from it; an invalid moment gives the
    // system's clock back.
    static void shiftTo(const QDateTime &when);
};
