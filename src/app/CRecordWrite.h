#pragma once

#include <QString>

class QLabel;
class QSqlQuery;

// The writes of the records database that a run makes as it goes (history, day counts,
// journal): one place decides how a refused write is told.
namespace CRecordWrite {

// Runs a write unless its statement was refused already when prepared (a table gone).
// A refused write is told on the tip line and in the log once for a spell of refusals: a
// full disk or a file gone read-only refuses every later write too, and the tip line would
// say nothing else all night. The next write that goes through ends the spell, so a new
// trouble later is told again. The run goes on either way.
bool run(QSqlQuery &query, bool prepared, QLabel *tipLabel);

// A tip line's text, followed by the refusal while a spell of them lasts: the warning stays in
// sight, whatever the run says next, until a write goes through.
QString withWarning(const QString &html);

} // namespace CRecordWrite
