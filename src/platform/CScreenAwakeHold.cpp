/*
 * Keeps at most one hold with the desktop services, its number in m_hold, where 0 means none.
 */
#include "CScreenAwakeHold.h"

#include "CDesktopServices.h"

#include <utility>

void CScreenAwakeHold::hold()
{
    if (m_hold == 0)
        m_hold = CDesktopServices::instance()->holdScreenAwake(m_reason);
}

void CScreenAwakeHold::release()
{
    // Cleared first, so repeating it does nothing.
    if (const quint64 hold = std::exchange(m_hold, 0))
        CDesktopServices::instance()->releaseScreenAwake(hold);
}
