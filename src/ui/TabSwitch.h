#pragma once

#include <QString>

class CShouSWdg;
class CZhiSWdg;

// A run clicks on its own page: while a walk or a replay runs, or a click request waits for
// its answer, the program shows no other page by itself.
namespace TabSwitch {

// Why the program may not show another page now, as the tip line says it; empty when it may.
// zhiPage may be null (no random page).
QString refusal(const CShouSWdg *shouPage, const CZhiSWdg *zhiPage);

} // namespace TabSwitch
